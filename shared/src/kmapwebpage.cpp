/*
 * Opens a map page in a web view with the service settings already in place, and runs script calls
 * on it. load reads the settings, builds a page that carries them as an injected script, and only
 * then starts loading. Console output from the page goes to the log with the key taken out. Script
 * calls pass through runScript, where a sink, if set, receives them in place of the page.
 */
#include "kshared/kmapwebpage.h"

#include "kshared/kwebprofile.h"

#include <QLoggingCategory>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace KSHARED {

namespace {

Q_LOGGING_CATEGORY(lcMapPage, "vk.mappage")

KMapPage::ScriptSink &sink()
{
    // Created on first use, so it does not depend on the order in which static objects are set up.
    static KMapPage::ScriptSink s;
    return s;
}

} // namespace

KMapWebPage::KMapWebPage(const KMapSettings &settings, QObject *parent)
    : QWebEnginePage(parent)
    , m_settings(settings)
{
    // The map API's address carries the service key.
    RestrictWebProfile(profile());
}

KMapWebPage::~KMapWebPage() = default;

void KMapWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString &message, int lineNumber,
                                           const QString &sourceID)
{
    // The message and its source address may both hold the API address with
    // the key in its query.
    const QString text = QStringLiteral("%1 (%2:%3)")
                             .arg(m_settings.redact(message), m_settings.redact(sourceID))
                             .arg(lineNumber);
    switch (level) {
    case ErrorMessageLevel:
    case WarningMessageLevel:
        qCWarning(lcMapPage).noquote() << text;
        break;
    case InfoMessageLevel:
        qCInfo(lcMapPage).noquote() << text;
        break;
    }
}

namespace KMapPage {

bool load(QWebEngineView *view, const QUrl &page)
{
    const KMapSettings settings = KMapSettings::read();
    if (!settings.isUsable()) {
        qCWarning(lcMapPage, "map page %s: no map service key and API address in map.ini; the "
                             "map stays blank",
                  qPrintable(page.toString()));
        // The view keeps the page it had; nothing has been changed yet.
        return false;
    }
    // The view is the parent and deletes the page with itself.
    auto *mapPage = new KMapWebPage(settings, view);
    QWebEngineScript script;
    script.setName(QStringLiteral("vkMapSettings"));
    // Document creation comes before the page's own scripts run, and the main world is the one
    // they share, so they find the settings when they start.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(settings.pageScript());
    mapPage->scripts().insert(script);
    // The page comes from the resources; the API it loads is remote.
    mapPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // The page has to be set first, because the view loads into its current page.
    view->setPage(mapPage);
    view->load(page);
    return true;
}

void setScriptSink(ScriptSink s)
{
    sink() = std::move(s);
}

void runScript(QWebEnginePage *page, const QString &call)
{
    // The sink is asked before the null check, so it also receives calls made without a page.
    if (sink()) {
        sink()(page, call);
        return;
    }
    if (page != nullptr)
        page->runJavaScript(call);
}

RepeatedCall::RepeatedCall(QWebEngineView *view) : m_view(view)
{
    m_again.setSingleShot(true);
    // The timer is a member, so the connection ends with this object and the captured pointer does
    // not outlive it.
    QObject::connect(&m_again, &QTimer::timeout, [this] {
        if (m_view != nullptr)
            runScript(m_view->page(), m_call);
    });
}

// Runs the call now and once more after the delay. A new run restarts the timer: A at 0 ms and B
// at 200 ms, both with a delay of 500, give A, B, and B again at 700; A is not repeated.
void RepeatedCall::run(const QString &call, int againAfterMs)
{
    if (m_view != nullptr)
        runScript(m_view->page(), call);
    m_call = call;
    m_again.start(againAfterMs);
}

} // namespace KMapPage

} // namespace KSHARED

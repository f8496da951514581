#ifndef KSHARED_KMAPWEBPAGE_H
#define KSHARED_KMAPWEBPAGE_H

// The embedded map pages of the bus pages (bus supervision, bus location):
// how a page is handed the map settings as it loads, how its console reaches
// the log without the service key, and the one road by which the pages run
// calls in it.

#include "kshared/kmapsettings.h"
#include "kshared/kshared_global.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class QUrl;

namespace KSHARED {

// A map page whose console messages are logged with the key taken out.
class KSHARED_EXPORT KMapWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    KMapWebPage(const KMapSettings &settings, QObject *parent);
    ~KMapWebPage() override;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    KMapSettings m_settings;
};

namespace KMapPage {

// Gives the view a map page with the settings of "map.ini" injected at
// document creation and loads the page. Without usable settings the view
// stays blank, one warning is logged and false is returned.
KSHARED_EXPORT bool load(QWebEngineView *view, const QUrl &page);

// Every call the pages hand a map page goes through here; the default
// runs it in the page (no result expected). Tests put their own sink in; an
// empty function restores the default.
using ScriptSink = std::function<void(QWebEnginePage *page, const QString &call)>;
KSHARED_EXPORT void setScriptSink(ScriptSink sink);
KSHARED_EXPORT void runScript(QWebEnginePage *page, const QString &call);

// A call run at once and once more after a delay, for pages whose markers
// may still be loading the first time. A newer call replaces the one still
// waiting, so an older reply's positions never come back; the repeat dies
// with its owner.
class KSHARED_EXPORT RepeatedCall
{
public:
    explicit RepeatedCall(QWebEngineView *view);
    void run(const QString &call, int againAfterMs);

private:
    QPointer<QWebEngineView> m_view;
    QString m_call;
    QTimer m_again;
};

} // namespace KMapPage

} // namespace KSHARED

#endif

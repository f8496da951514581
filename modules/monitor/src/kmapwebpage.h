#ifndef KMODMONITOR_KMAPWEBPAGE_H
#define KMODMONITOR_KMAPWEBPAGE_H

// The embedded map pages of the bus supervision tab: how a page is handed
// the map settings as it loads, how its console reaches the log without the
// service key, and the one road by which the bus pages run calls in it.

#include "kmodmonitor/kmodmonitor_global.h"

#include "kshared/kmapsettings.h"

#include <QWebEnginePage>

#include <functional>

class QUrl;
class QWebEngineView;

namespace KMODMONITOR {

// A map page whose console messages are logged with the key taken out.
class KMODMONITOR_EXPORT KMapWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    KMapWebPage(const KSHARED::KMapSettings &settings, QObject *parent);
    ~KMapWebPage() override;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    KSHARED::KMapSettings m_settings;
};

namespace KMapPage {

// Gives the view a map page with the settings of "map.ini" injected at
// document creation and loads the page. Without usable settings the view
// stays blank, one warning is logged and false is returned.
KMODMONITOR_EXPORT bool load(QWebEngineView *view, const QUrl &page);

// Every call the bus pages hand a map page goes through here; the default
// runs it in the page (no result expected). Tests put their own sink in; an
// empty function restores the default.
using ScriptSink = std::function<void(QWebEnginePage *page, const QString &call)>;
KMODMONITOR_EXPORT void setScriptSink(ScriptSink sink);
KMODMONITOR_EXPORT void runScript(QWebEnginePage *page, const QString &call);

} // namespace KMapPage

} // namespace KMODMONITOR

#endif

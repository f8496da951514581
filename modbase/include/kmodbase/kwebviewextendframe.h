#ifndef KMODBASE_KWEBVIEWEXTENDFRAME_H
#define KMODBASE_KWEBVIEWEXTENDFRAME_H

#include "kmodbase/kmodbase_global.h"

#include "kshared/kvtabbaseframe.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class QWebEngineView;

namespace KMODBASE {

namespace Ui {
class KWebViewExtendFrame;
}

// Pages of server-made web pages, told apart by the int value of the
// dynamic property "type" (0 when unset).
enum KWebPageType {
    KWebPage_BodyTemperature = 1,
    KWebPage_DisinfectHygiene = 2,
    KWebPage_BodyTemperatureStatis = 3,
    KWebPage_DisinfectStatis = 4,
    KWebPage_HotViewDetail = 5
};

// A tab page that shows a page the platform server makes. The first entry
// asks "index/getWebUrl" for the page's address and loads it with the
// sign-in token as its only query item; every entry reloads the view.
// Downloads offered by any web page go through one save dialog.
class KMODBASE_EXPORT KWebViewExtendFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KWebViewExtendFrame(QWidget *parent = nullptr);
    ~KWebViewExtendFrame() override;

    // The address to load for a page address: parsed tolerantly, its query
    // replaced by the single item "token". Empty when there is no page
    // address, since an address made of the token alone leads nowhere.
    static QUrl pageUrlWithToken(const QString &pageAddress, const QString &token);

    // What a reply of "index/getWebUrl" means for the page.
    enum ReplyKind {
        ReplyNotJson,   // empty or not JSON (network failure): keep the address
        ReplyAddress,   // status 0: "result" is the page address (maybe empty)
        ReplyRefused    // any other status: show "message", load nothing
    };
    static ReplyKind readPageReply(const QByteArray &content, QString *address, QString *message);

    QString pageAddress() const { return m_pageAddress; }
    QWebEngineView *webView() const;

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private slots:
    void slotRequestBack(const QByteArray &content);

private:
    void init();
    void connectSignalsAndSlots();

    QString m_pageAddress;
    Ui::KWebViewExtendFrame *ui;
};

} // namespace KMODBASE

#endif

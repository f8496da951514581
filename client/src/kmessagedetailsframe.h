#ifndef KCLIENT_KMESSAGEDETAILSFRAME_H
#define KCLIENT_KMESSAGEDETAILSFRAME_H

#include "kshared/krequestguard.h"

#include <QByteArray>
#include <QFrame>
#include <QString>

class QWebEngineView;

namespace KCLIENT {

namespace Ui {
class KMessageDetailsFrame;
}

// The details page of the upgrade log: the entry's HTML text in a web view.
class KMessageDetailsFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KMessageDetailsFrame(QWidget *parent = nullptr);
    ~KMessageDetailsFrame() override;

    // Remembers the entry and asks the server for its text.
    void loadDetail(int upgradeId, const QString &title);
    // The navigation label of the page: the entry's title.
    QString title() const;
    int upgradeId() const { return m_upgradeId; }
    QWebEngineView *webView() const;

    // What an entry reply means for the page shown for an entry.
    enum ReplyKind {
        ReplyIgnored,  // not JSON, or an answer for another entry
        ReplyContent,  // show the HTML text
        ReplyRefused   // negative or missing status: logged only
    };
    static ReplyKind readDetailReply(const QByteArray &content, int shownId, QString *html);

private slots:
    void slotRequestDetailBack(const QByteArray &content);

private:
    int m_upgradeId = -1;
    QString m_title;
    Ui::KMessageDetailsFrame *ui;
    // The entry opened last; what was asked for one opened before is stale.
    KSHARED::KRequestGuard m_detailRequests;
};

} // namespace KCLIENT

#endif

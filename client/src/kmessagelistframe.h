#ifndef KCLIENT_KMESSAGELISTFRAME_H
#define KCLIENT_KMESSAGELISTFRAME_H

#include "kupgradeinfo.h"

#include "kshared/krequestguard.h"

#include <QByteArray>
#include <QFrame>
#include <QList>
#include <QString>

class QListWidgetItem;

namespace KCLIENT {

namespace Ui {
class KMessageListFrame;
}

// The list page of the upgrade log: one row per entry of the requested page
// and the pager below. Asks for page 1 when it is built.
class KMessageListFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KMessageListFrame(QWidget *parent = nullptr);
    ~KMessageListFrame() override;

    // The navigation label of the page.
    QString title() const;

    // The entries of a list reply, in reply order; empty for a reply that
    // is not a successful list.
    static QList<KUpgradeInfo> parseList(const QByteArray &content);

signals:
    void signalRequestDetail(int id, const QString &title);

private slots:
    void slotRequestMessageListBack(const QByteArray &content);
    void slotItemClicked(QListWidgetItem *item);
    void slotItemClicked(int id, const QString &title);
    void slotPageChanged(int page);

private:
    void requestMessageList(int page);

    Ui::KMessageListFrame *ui;
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace KCLIENT

#endif

#ifndef KCLIENT_KMESSAGEITEMFRAME_H
#define KCLIENT_KMESSAGEITEMFRAME_H

#include <QFrame>
#include <QString>

namespace KCLIENT {

// One row of the upgrade log list: the title as a link-like button and the
// release time.
class KMessageItemFrame : public QFrame
{
    Q_OBJECT

public:
    KMessageItemFrame(const QString &title, const QString &releaseTime, int upgradeId,
                      QWidget *parent = nullptr);
    ~KMessageItemFrame() override;

    int upgradeId() const { return m_upgradeId; }
    QString title() const { return m_title; }

signals:
    void signalRequestShowDetail(int id, const QString &title);

private slots:
    void slotButtonClicked();

private:
    QString m_title;
    QString m_releaseTime;
    int m_upgradeId;
};

} // namespace KCLIENT

#endif

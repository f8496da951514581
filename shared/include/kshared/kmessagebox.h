#ifndef KSHARED_KMESSAGEBOX_H
#define KSHARED_KMESSAGEBOX_H

#include "kshared/kdialog.h"
#include "kshared/kmessageboxrole.h"
#include "kshared/kshared_global.h"
#include "kshared/ksingleton.h"

#include <QMessageBox>
#include <QString>
#include <QTimer>

namespace KSHARED {

namespace Ui {
class KMessageBox;
}

// A one-line notice with a role icon and no buttons that closes itself.
// Either a fresh notice per call (MessageBox below, closes after the notice
// interval) or the one shared notice, KSingleton<KMessageBox>, whose
// infomation() slot shows a role and a text for a given time.
class KSHARED_EXPORT KMessageBox : public KDialog, public KSingleton<KMessageBox>
{
    Q_OBJECT
    friend class KSingleton<KMessageBox>;

public:
    // Starts the close timer at once, not at exec().
    KMessageBox(_K_Messagebox_Role role, const QString &message, QWidget *parent);
    ~KMessageBox() override;

    // Life of a per-call notice: 2000 ms. Tests lower it.
    static constexpr int kNoticeIntervalMs = 2000;
    static int noticeInterval();
    static void setNoticeInterval(int milliseconds);

public slots:
    // Shows the role and text on the shared notice for the given time and
    // returns the exec() result: 1 when the time-out closes it, 0 after
    // Escape, -1 when called while the notice is already up (its role, text
    // and time-out are replaced then).
    int infomation(KMessageBoxRole role, const QString &message, int milliSecend = 3000);

private:
    KMessageBox();
    void init();
    void connectSignalsAndSlots();
    void showRole();

    Ui::KMessageBox *ui;
    _K_Messagebox_Role m_role;
    QString m_message;
    QTimer m_timer;
};

// A fresh notice; 1 when it closes by itself, 0 after Escape.
KSHARED_EXPORT int MessageBox(_K_Messagebox_Role role, const QString &message,
                              QWidget *parent = nullptr);
// A yes/no question; 1 for "确定", 0 for "取消", the close button or Escape.
KSHARED_EXPORT int MessageQuestionBox(const QString &title, const QString &message,
                                      QWidget *parent = nullptr);
// The toolkit's message box with "确定" (Ok) and "取消" (No, the default).
KSHARED_EXPORT int MessageBox(QMessageBox::Icon icon, const QString &title,
                              const QString &text, QWidget *parent = nullptr);

} // namespace KSHARED

extern template class KSHARED::KSingleton<KSHARED::KMessageBox>;

#endif

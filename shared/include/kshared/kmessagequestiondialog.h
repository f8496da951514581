#ifndef KSHARED_KMESSAGEQUESTIONDIALOG_H
#define KSHARED_KMESSAGEQUESTIONDIALOG_H

#include "kshared/kdialog.h"
#include "kshared/kshared_global.h"

#include <QString>

namespace KSHARED {

namespace Ui {
class KMessageQuestionDialog;
}

// A question with a title bar, a warning icon and the buttons "取消" and "确定".
class KSHARED_EXPORT KMessageQuestionDialog : public KDialog
{
    Q_OBJECT

public:
    KMessageQuestionDialog(const QString &message, const QString &title, QWidget *parent = nullptr);
    ~KMessageQuestionDialog() override;

private:
    void init();
    void connectSignalsAndSlots();

    Ui::KMessageQuestionDialog *ui;
    QString m_message;
    QString m_title;
};

} // namespace KSHARED

#endif

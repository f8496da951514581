#ifndef KCLIENT_KMESSAGEDIALOG_H
#define KCLIENT_KMESSAGEDIALOG_H

#include "kshared/kdialog.h"

#include <QString>

namespace KCLIENT {

namespace Ui {
class KMessageDialog;
}

// The upgrade log: the list page and the details page in a stack, under a
// navigation row with the page path, a back button and a close button.
class KMessageDialog : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KMessageDialog(QWidget *parent = nullptr);
    ~KMessageDialog() override;

    int currentPage() const;

private slots:
    void slotShowDetail(int id, const QString &title);
    void slotButtonBack();

private:
    void switchToPage(int index);

    Ui::KMessageDialog *ui;
};

} // namespace KCLIENT

#endif

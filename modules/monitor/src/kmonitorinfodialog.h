#ifndef KMODMONITOR_KMONITORINFODIALOG_H
#define KMODMONITOR_KMONITORINFODIALOG_H

#include "kshared/kdialog.h"

class QTextEdit;

namespace KMODMONITOR {

namespace Ui {
class KMonitorInfoDialog;
}

// The campus wall's help pop-up: how to add a camera to, or take it off,
// the important cameras.
class KMonitorInfoDialog : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KMonitorInfoDialog(QWidget *parent = nullptr);
    ~KMonitorInfoDialog() override;

    QTextEdit *textEdit() const;

private:
    void init();

    Ui::KMonitorInfoDialog *ui;
};

} // namespace KMODMONITOR

#endif

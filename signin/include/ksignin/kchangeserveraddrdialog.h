#ifndef KSIGNIN_KCHANGESERVERADDRDIALOG_H
#define KSIGNIN_KCHANGESERVERADDRDIALOG_H

#include "ksignin/ksignin_global.h"

#include "kshared/kdialog.h"

namespace KSIGNIN {

namespace Ui {
class KChangeServerAddrDialog;
}

// Where the user sets the platform server's address (the text after
// "http://" of every request). Saves the trimmed entry; refuses an empty one.
class KSIGNIN_EXPORT KChangeServerAddrDialog : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KChangeServerAddrDialog(QWidget *parent = nullptr);
    ~KChangeServerAddrDialog() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void slotButtonSave();

private:
    void init();
    void connectSignalsAndSlots();

    Ui::KChangeServerAddrDialog *ui;
};

} // namespace KSIGNIN

#endif

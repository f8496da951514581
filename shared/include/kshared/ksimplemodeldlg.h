#ifndef KSHARED_KSIMPLEMODELDLG_H
#define KSHARED_KSIMPLEMODELDLG_H

#include "kshared/kshared_global.h"
#include "kshared/moveabledialog.h"

#include <QString>

namespace KSHARED {

namespace Ui {
class KSimpleModelDlg;
}

// A bare modal dialog to build simple dialogs on: a title row, an empty
// content frame ("frame", with an empty vertical layout) and the buttons
// "关闭" and "提交", which a subclass connects as it needs.
class KSHARED_EXPORT KSimpleModelDlg : public MoveableDialog
{
    Q_OBJECT

public:
    explicit KSimpleModelDlg(QWidget *parent = nullptr);
    ~KSimpleModelDlg() override;

protected:
    void setTitle(const QString &title);

private:
    void init();
    void connectSignalsAndSlots();

    Ui::KSimpleModelDlg *ui;
};

} // namespace KSHARED

#endif

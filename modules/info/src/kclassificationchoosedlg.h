#ifndef KMODINFO_KCLASSIFICATIONCHOOSEDLG_H
#define KMODINFO_KCLASSIFICATIONCHOOSEDLG_H

#include "kshared/kdialog.h"
#include "kshared/kgartenrecord.h"

#include <QList>
#include <QStringList>

namespace KMODINFO {

namespace Ui {
class KClassificationChooseDlg;
}

// Ticks the kindergartens that belong to a kindergarten type.
class KClassificationChooseDlg : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KClassificationChooseDlg(QWidget *parent = nullptr);
    ~KClassificationChooseDlg() override;

    // One item per kindergarten, ticked when its "type" is not 0 (it belongs
    // to the type).
    void setKindergartens(const QList<KGartenRecord> &records);
    // The ids of the ticked kindergartens in list order, as decimal integers.
    QStringList checkedKindergartenIds() const;

private:
    Ui::KClassificationChooseDlg *ui;
};

} // namespace KMODINFO

#endif

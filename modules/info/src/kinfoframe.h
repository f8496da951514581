#ifndef KMODINFO_KINFOFRAME_H
#define KMODINFO_KINFOFRAME_H

#include "kshared/kvtabbaseframe.h"

#include <QString>

namespace KMODINFO {

class KInfoKidGartenFrame;

namespace Ui {
class KInfoFrame;
}

// The information tab: a drill-down stack whose root is the kindergarten
// list; a kindergarten's details and a class's details are pushed on it.
class KInfoFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KInfoFrame(QWidget *parent = nullptr);
    ~KInfoFrame() override;

    KInfoKidGartenFrame *rootFrame() const { return m_root; }

public slots:
    void slotShowGartenDetail(int kid, const QString &name);
    void slotShowClassDetail(int kid, int classId, const QString &className);

protected:
    // Every entry re-enters the root page, whichever page is on top.
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    KInfoKidGartenFrame *m_root;
    Ui::KInfoFrame *ui;
};

} // namespace KMODINFO

#endif

#ifndef KMODINFO_KINFOCLASSFRAME_H
#define KMODINFO_KINFOCLASSFRAME_H

#include "kinfotabspageframe.h"

namespace KMODINFO {

// One class of a kindergarten: its teachers and its children as tabs, and
// the export of its children. The teachers tab is entered while the page
// is built.
class KInfoClassFrame : public KInfoTabsPageFrame
{
    Q_OBJECT

public:
    KInfoClassFrame(int kid, int classId, const QString &title, QWidget *parent = nullptr);
    ~KInfoClassFrame() override;

public slots:
    void slotExport();
    void slotExportBack(const QString &path);

private:
    int m_kid;
    int m_classId;
};

} // namespace KMODINFO

#endif

#ifndef KMODINFO_KINFOGARTENFRAME_H
#define KMODINFO_KINFOGARTENFRAME_H

#include "kinfotabspageframe.h"

namespace KMODINFO {

// One kindergarten: its leaders, teachers and classes as tabs, and the
// export of its details. The leaders tab is entered while the page is
// built, so its first page is asked for at once.
class KInfoGartenFrame : public KInfoTabsPageFrame
{
    Q_OBJECT

public:
    KInfoGartenFrame(int kid, const QString &name, QWidget *parent = nullptr);
    ~KInfoGartenFrame() override;

signals:
    void signalShowClassDetail(int kid, int classId, const QString &className);

public slots:
    void slotExport();
    void slotExportBack(const QString &path);

private:
    int m_kid;
};

} // namespace KMODINFO

#endif

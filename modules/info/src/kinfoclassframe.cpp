/*
 * Builds a page with a teachers tab and a children tab for one class and runs the Excel export of
 * the children. slotExport() starts the request, and slotExportBack() later receives a path and
 * finishes with the save-as ending.
 */
#include "kinfoclassframe.h"

#include "kinfoclassbabiesframe.h"
#include "kinfoclassteachersframe.h"
#include "kinfoform.h"

#include "kshared/kexportflow.h"
#include "kshared/ktabwidget.h"

namespace KMODINFO {

KInfoClassFrame::KInfoClassFrame(int kid, int classId, const QString &title, QWidget *parent)
    : KInfoTabsPageFrame(title, parent)
    , m_kid(kid)
    , m_classId(classId)
{
    tabWidget()->addTabWidget(QStringLiteral("teachersFrame"), QStringLiteral("班级老师"),
                              new KInfoClassTeachersFrame(kid, classId, nullptr));
    tabWidget()->addTabWidget(QStringLiteral("babiesFrame"), QStringLiteral("班级宝宝"),
                              new KInfoClassBabiesFrame(kid, classId, nullptr));
    // Tabs are addressed by the key given when they were added, so this has to follow the
    // addTabWidget() calls and use the same text.
    tabWidget()->switchToTab(QStringLiteral("teachersFrame"));
    addExportButton(QStringLiteral("导出班级宝宝Excel表格"), 240);
}

KInfoClassFrame::~KInfoClassFrame() = default;

void KInfoClassFrame::slotExport()
{
    // The page keeps both ids for this request; the tabs were handed theirs separately in the
    // constructor.
    KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QStringLiteral("education/export/babyExcel")),
                                        {{QStringLiteral("kid"), Num(m_kid)},
                                         {QStringLiteral("cid"), Num(m_classId)}},
                                        KSHARED::KExportFlow::PasswordLast, this,
                                        SLOT(slotExportBack(QString)));
}

void KInfoClassFrame::slotExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::SaveAs);
}

} // namespace KMODINFO

/*
 * Builds the page of one kindergarten from three list tabs and passes a class click on to whoever
 * holds the page. The kid given to the constructor is handed to each tab and is also the one field
 * of the export form. An export starts in slotExport, and its path comes back through
 * slotExportBack.
 */
#include "kinfogartenframe.h"

#include "kinfogartenclassesframe.h"
#include "kinfogartenleadersframe.h"
#include "kinfogartenteachersframe.h"
#include "kinfoform.h"

#include "kshared/kexportflow.h"
#include "kshared/ktabwidget.h"

namespace KMODINFO {

KInfoGartenFrame::KInfoGartenFrame(int kid, const QString &name, QWidget *parent)
    : KInfoTabsPageFrame(name, parent)
    , m_kid(kid)
{
    auto *leaders = new KInfoGartenLeadersFrame(nullptr);
    auto *teachers = new KInfoGartenTeachersFrame(nullptr);
    auto *classes = new KInfoGartenClassesFrame(nullptr);
    // The id has to be set before switchToTab below enters the leaders tab, since that first entry
    // requests page 1 at once and would otherwise send kid -1. The casts give the braced list a
    // single element type.
    for (KInfoListTabFrame *tab : {static_cast<KInfoListTabFrame *>(leaders),
                                   static_cast<KInfoListTabFrame *>(teachers),
                                   static_cast<KInfoListTabFrame *>(classes)})
        tab->setKid(kid);
    tabWidget()->addTabWidget(QStringLiteral("leaderFrame"), QStringLiteral("园长信息"), leaders);
    tabWidget()->addTabWidget(QStringLiteral("teacherFrame"), QStringLiteral("老师信息"), teachers);
    tabWidget()->addTabWidget(QStringLiteral("classesFrame"), QStringLiteral("班级信息"), classes);
    tabWidget()->switchToTab(QStringLiteral("leaderFrame"));
    addExportButton(QStringLiteral("导出Excel表格"), 180);
    // Signal to signal: the kid in it is the one the tab got from setKid above.
    connect(classes, SIGNAL(signalShowClassDetail(int, int, QString)), this,
            SIGNAL(signalShowClassDetail(int, int, QString)));
}

KInfoGartenFrame::~KInfoGartenFrame() = default;

void KInfoGartenFrame::slotExport()
{
    KSHARED::KExportFlow::requestExport(this, KSHARED::ServerUrl(QStringLiteral("education/export/kindergartenDetailExcel")),
                                        {{QStringLiteral("kid"), Num(m_kid)}},
                                        KSHARED::KExportFlow::PasswordLast, this,
                                        SLOT(slotExportBack(QString)));
}

void KInfoGartenFrame::slotExportBack(const QString &path)
{
    KSHARED::KExportFlow::endExport(this, path, KSHARED::KExportEnding::SaveAs);
}

} // namespace KMODINFO

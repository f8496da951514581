/*
 * Leads from the list of kindergartens to one kindergarten and on to one of its classes. The list
 * is the default frame; a signal from each of the first two levels makes this class build the next
 * page and push it with goDeepFrame().
 */
#include "kinfoframe.h"

#include "kinfoclassframe.h"
#include "kinfogartenframe.h"
#include "kinfokidgartenframe.h"

#include "ui_kinfoframe.h"

namespace KMODINFO {

KInfoFrame::KInfoFrame(QWidget *parent)
    : KVTabBaseFrame(parent)
    , m_root(new KInfoKidGartenFrame(this))
    , ui(new Ui::KInfoFrame)
{
    ui->setupUi(this);
    ui->frame->setDefaultFrame(m_root);
    connect(m_root, SIGNAL(signalShowGartenDetail(int, QString)), this,
            SLOT(slotShowGartenDetail(int, QString)));
}

KInfoFrame::~KInfoFrame()
{
    delete ui;
}

void KInfoFrame::enterIntoFrame()
{
    // Entering is passed on to the root list, even if a deeper page was opened before.
    m_root->enterFrame();
}

void KInfoFrame::leaveFromFrame()
{
}

void KInfoFrame::firstEnterIntoFrame()
{
}

void KInfoFrame::slotShowGartenDetail(int kid, const QString &name)
{
    auto *page = new KInfoGartenFrame(kid, name, nullptr);
    page->setObjectName(QStringLiteral("gartenFrame"));
    // The page is entered here, before it is pushed onto the frame stack.
    page->enterFrame();
    connect(page, SIGNAL(signalShowClassDetail(int, int, QString)), this,
            SLOT(slotShowClassDetail(int, int, QString)));
    ui->frame->goDeepFrame(page);
}

void KInfoFrame::slotShowClassDetail(int kid, int classId, const QString &className)
{
    auto *page = new KInfoClassFrame(kid, classId, className, nullptr);
    page->setObjectName(QStringLiteral("classFrame"));
    page->enterFrame();
    ui->frame->goDeepFrame(page);
}

} // namespace KMODINFO

/*
 * Turns a tab press or a return to the module into one selection path. Both roads end in
 * slotTabClicked(), which remembers the key, marks the buttons and then announces the key through
 * the shared hub; showing the page is left to whoever listens there.
 */
#include "kmodbase/ktabitemmgrframe.h"

#include "kmodbase/kmodmgrsignals.h"
#include "kmodbase/ktabitem.h"
#include "ui_ktabitemmgrframe.h"

#include <QVariant>

namespace KMODBASE {

KTabItemMgrFrame::KTabItemMgrFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KTabItemMgrFrame)
{
    ui->setupUi(this);
    setProperty("KTabItemMgrFrame", true);
    init();
}

KTabItemMgrFrame::~KTabItemMgrFrame()
{
    delete ui;
}

void KTabItemMgrFrame::init()
{
    // During this constructor the virtual call reaches only the empty version here, not a
    // subclass's override.
    createTabItems();
}

void KTabItemMgrFrame::createTabItems()
{
}

QVBoxLayout *KTabItemMgrFrame::vLayout() const
{
    return ui->verticalLayout;
}

QMap<QString, KSHARED::KVTabBaseFrame *> KTabItemMgrFrame::tabContentFrame() const
{
    return m_tabFrames;
}

void KTabItemMgrFrame::updateDefaultTab()
{
    if (!m_currentTabName.isEmpty())
        slotTabClicked(m_currentTabName);
    else if (!m_defaultTabName.isEmpty())
        slotTabClicked(m_defaultTabName);
}

void KTabItemMgrFrame::slotTabClicked(const QString &tabName)
{
    m_currentTabName = tabName;
    selectTabItem(tabName);
}

void KTabItemMgrFrame::selectTabItem(const QString &tabName)
{
    // Each button compares the key with its own, so the old tab is cleared in the same pass.
    for (auto it = m_tabItems.cbegin(); it != m_tabItems.cend(); ++it) {
        if (KTabItem *item = qobject_cast<KTabItem *>(it.value()))
            item->setSelectedTab(tabName);
    }
    emit KModMgrSignals::_instance().signalTabSelectedChanged(tabName);
}

} // namespace KMODBASE

/*
 * Builds the row of module buttons from a list of entries and links each button to the shared
 * signal hub. The list is either the built-in one or a replacement set for the whole process, and
 * it is read when a bar creates its buttons. After that, updateDefaultModelItem() picks the key to
 * announce from the selection shared by the buttons and the bar's own first key. It has to run
 * after createModuleItems(), since without buttons there is nothing to select.
 */
#include "kmodmgr/kmoduleitemmgrframe.h"

#include "kmodbase/kmodelitem.h"
#include "kmodbase/kmodmgrsignals.h"

#include "kmodattendance/kattendancemodelitem.h"
#include "kmoddata/kdatamodelitem.h"
#include "kmodhealth/khealthmodelitem.h"
#include "kmodinfo/kinfomodelitem.h"
#include "kmodmonitor/kmonitormodelitem.h"
#include "kmodschoolbus/kschoolbusmodelitem.h"

#include <QHBoxLayout>

namespace KMODMGR {

namespace {

// One list shared by all bars, built on first use; empty means that the default modules apply.
QList<KModuleItemMgrFrame::ModuleEntry> &configuredModules()
{
    static QList<KModuleItemMgrFrame::ModuleEntry> modules;
    return modules;
}

// Gives each button class a plain function of the same signature, which fits ModuleEntry::create.
template <class Item>
KMODBASE::KModelItem *make(QWidget *parent)
{
    return new Item(parent);
}

} // namespace

KModuleItemMgrFrame::KModuleItemMgrFrame(QWidget *parent)
    : QFrame(parent)
{
}

KModuleItemMgrFrame::~KModuleItemMgrFrame() = default;

QList<KModuleItemMgrFrame::ModuleEntry> KModuleItemMgrFrame::defaultModules()
{
    return {
        {QStringLiteral("monitor"), QStringLiteral("视频监控"),
         QStringLiteral(":/modmgr/images/module_monitor.png"), make<KMODMONITOR::KMonitorModelItem>},
        {QStringLiteral("schoolbus"), QStringLiteral("校车管理"),
         QStringLiteral(":/modmgr/images/module_schoolbus.png"),
         make<KMODSCHOOLBUS::KSchoolBusModelItem>},
        {QStringLiteral("info"), QStringLiteral("园所信息"),
         QStringLiteral(":/modmgr/images/module_info.png"), make<KMODINFO::KInfoModelItem>},
        {QStringLiteral("attendance"), QStringLiteral("考勤管理"),
         QStringLiteral(":/modmgr/images/module_attendance.png"),
         make<MODATTENDANCE::KAttendanceModelItem>},
        {QStringLiteral("health"), QStringLiteral("健康管理"),
         QStringLiteral(":/modmgr/images/module_health.png"), make<KMODHEALTH::KHealthModelItem>},
        {QStringLiteral("data"), QStringLiteral("数据统计"),
         QStringLiteral(":/modmgr/images/module_data.png"), make<KMODDATA::KDataModelItem>},
    };
}

// Bars that have already created their buttons keep them; only a later createModuleItems() sees
// the new list.
void KModuleItemMgrFrame::setModules(const QList<ModuleEntry> &modules)
{
    configuredModules() = modules;
}

void KModuleItemMgrFrame::createModuleItems()
{
    if (m_created)
        return;
    m_created = true;

    // A box layout already on the frame is used as it is. With a layout of another kind row stays
    // null, and the buttons are created as children but not placed in it.
    QBoxLayout *row = qobject_cast<QBoxLayout *>(layout());
    if (row == nullptr && layout() == nullptr) {
        row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
    }

    const QList<ModuleEntry> modules =
        configuredModules().isEmpty() ? defaultModules() : configuredModules();
    KMODBASE::KModMgrSignals *hub = &KMODBASE::KModMgrSignals::_instance();
    for (const ModuleEntry &entry : modules) {
        // Entries without a constructor or key are skipped, and so is a repeated key: the first
        // entry with it wins.
        if (!entry.create || entry.key.isEmpty() || m_items.contains(entry.key))
            continue;
        KMODBASE::KModelItem *item = entry.create(this);
        if (item == nullptr)
            continue;
        item->setObjectName(entry.key);
        item->setIconTitle(entry.icon, entry.title);
        // Signal to signal: the hub emits its own signal with the same arguments, so listeners
        // need not know the single buttons.
        connect(item, &KMODBASE::KModelItem::signalItemSelectedChanged, hub,
                &KMODBASE::KModMgrSignals::signalItemSelectedChanged);
        if (row != nullptr)
            row->addWidget(item);
        m_items.insert(entry.key, item);
        // The first button really created becomes the default, so skipped entries do not count.
        if (m_defaultKey.isEmpty())
            m_defaultKey = entry.key;
    }
    // The stretch at the end takes the spare width and keeps the buttons together at the start.
    if (row != nullptr)
        row->addStretch(1);
}

QMap<QString, KMODBASE::KModelItem *> KModuleItemMgrFrame::getModelItems() const
{
    // QMap sorts by key, so this does not give the bar order; that is why the default key is
    // stored separately.
    return m_items;
}

// With buttons "one" and "two" and nothing selected it announces ("one", ""); with "two" selected
// it announces ("two", "two"). A selected name that is not in this bar falls back to the default
// key.
void KModuleItemMgrFrame::updateDefaultModelItem()
{
    // Read before the selection changes, as the signal also carries the old name.
    const QString previous = KMODBASE::KModelItem::currentItemName();
    const QString key = m_items.contains(previous) ? previous : m_defaultKey;
    if (key.isEmpty())
        return;
    // Set before the signal goes out, so that listeners asking for the current item already get
    // the new key.
    KMODBASE::KModelItem::setSelectedName(key);
    emit KMODBASE::KModMgrSignals::_instance().signalItemSelectedChanged(key, previous);
}

} // namespace KMODMGR

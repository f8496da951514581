#ifndef KMODMGR_KMODULEITEMMGRFRAME_H
#define KMODMGR_KMODULEITEMMGRFRAME_H

#include "kmodmgr/kmodmgr_global.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace KMODBASE {
class KModelItem;
}

namespace KMODMGR {

// The bar of module buttons in the main window's top band. It creates one
// button per feature module with the module key as object name, forwards
// every button's selection to KModMgrSignals and selects the default module.
class KMODMGR_EXPORT KModuleItemMgrFrame : public QFrame
{
    Q_OBJECT

public:
    // One module of the bar: its key (the button's object name), title,
    // icon and the module's exported button constructor.
    struct ModuleEntry {
        QString key;
        QString title;
        QString icon;
        std::function<KMODBASE::KModelItem *(QWidget *parent)> create;
    };

    explicit KModuleItemMgrFrame(QWidget *parent = nullptr);
    ~KModuleItemMgrFrame() override;

    // Creates the buttons, in bar order, into the frame's layout (one is
    // made when the frame has none). Later calls do nothing.
    void createModuleItems();
    // The buttons by object name.
    QMap<QString, KMODBASE::KModelItem *> getModelItems() const;
    // Re-announces the selected module, or selects the first module of the
    // bar when none of this bar's buttons is selected.
    void updateDefaultModelItem();

    // The six feature modules: "monitor", "schoolbus", "info",
    // "attendance", "health", "data", in this order.
    static QList<ModuleEntry> defaultModules();
    // The modules that bars created from now on build; an empty list
    // restores the default. Tests stand in their own modules here.
    static void setModules(const QList<ModuleEntry> &modules);

private:
    QMap<QString, KMODBASE::KModelItem *> m_items;
    QString m_defaultKey;
    bool m_created = false;
};

} // namespace KMODMGR

#endif

#ifndef KMODBASE_KTABITEMMGRFRAME_H
#define KMODBASE_KTABITEMMGRFRAME_H

#include "kmodbase/kmodbase_global.h"

#include <QFrame>
#include <QMap>
#include <QString>

class QVBoxLayout;

namespace KSHARED {
class KVTabBaseFrame;
}

namespace KMODBASE {

class KTabItem;

namespace Ui {
class KTabItemMgrFrame;
}

// A module's vertical tab bar: its tab buttons and pages keyed by tab key,
// the current and the default tab. Every selection marks the buttons and
// goes out through KModMgrSignals::signalTabSelectedChanged.
//
// A module's subclass calls its own createTabItems() from its constructor;
// for each tab i in display order that creates a KTabItem (setTitleData
// with title and key), connects its signalTabItemClicked to
// SLOT(slotTabClicked(const QString&)), creates the page with no parent and
// the key as object name, puts both into the maps, inserts the button into
// vLayout() at i, and makes the first tab's key the default.
class KMODBASE_EXPORT KTabItemMgrFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KTabItemMgrFrame(QWidget *parent = nullptr);
    ~KTabItemMgrFrame() override;

    QVBoxLayout *vLayout() const;
    QMap<QString, KSHARED::KVTabBaseFrame *> tabContentFrame() const;
    // Re-selects the tab last chosen here, or the default (first) tab.
    void updateDefaultTab();

    QString currentTabName() const { return m_currentTabName; }
    QString defaultTabName() const { return m_defaultTabName; }

protected:
    virtual void createTabItems();

    QMap<QString, KTabItem *> m_tabItems;
    QMap<QString, KSHARED::KVTabBaseFrame *> m_tabFrames;
    QString m_currentTabName;
    QString m_defaultTabName;

private slots:
    void slotTabClicked(const QString &tabName);

private:
    void init();
    void selectTabItem(const QString &tabName);

    Ui::KTabItemMgrFrame *ui;
};

} // namespace KMODBASE

#endif

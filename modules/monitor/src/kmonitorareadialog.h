#ifndef KMODMONITOR_KMONITORAREADIALOG_H
#define KMODMONITOR_KMONITORAREADIALOG_H

#include "kshared/kdialog.h"

#include <QMultiMap>
#include <QSet>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

namespace KSHARED {
class KPushButton;
}

namespace KMODMONITOR {

namespace Ui {
class KMonitorAreaDialog;
}

// A node of the education video tree: kindergartens and areas group the
// camera channels, whose ids begin with "c".
struct _K_Edu_Video_Tree_Item
{
    QString id;
    QString parentId;
    QString name;
    int nocheck = -1;
    int checked = -1;
    QString guid;
    int kid = -1;
};

// Lets the user choose the important camera channels: loads the education
// video tree, shows it with tri-state check boxes and saves the checked
// channels. Ends accepted only when the server confirmed the save.
class KMonitorAreaDialog : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KMonitorAreaDialog(QWidget *parent = nullptr);
    ~KMonitorAreaDialog() override;

    // Items are built at most this many, so a malformed tree stays bounded.
    static constexpr int kMaxTreeItems = 20000;

    QTreeWidget *treeWidget() const { return m_tree; }
    KSHARED::KPushButton *buttonOk() const { return m_buttonOk; }
    KSHARED::KPushButton *buttonCancel() const { return m_buttonCancel; }
    // The keys the save would post, in tree order.
    QStringList getCheckedItemKeys() const;
    static QString getKeyFromItem(const _K_Edu_Video_Tree_Item &item);

public slots:
    void slotRequestMonitroTreeBack(const QByteArray &content);
    void slotRequestSaveMonitorTreeBack(const QByteArray &content);
    void slotButtonSave();
    void slotTreeItemCheckStateChanged(QTreeWidgetItem *item, int column);
    void UpdateParent(QTreeWidgetItem *item);
    void UpdateChild(QTreeWidgetItem *item);
    void SetParentPartiallyChecked(QTreeWidgetItem *item);

private:
    void init();
    void connectSignalsAndSlots();
    void requestMonitorTree();
    void requestSaveMonitorTree(const QStringList &keys);
    // Builds the tree from m_nodes, under the root id "0".
    void createTreeItems();
    // Empties the tree without deleting items by recursion.
    void clearTree();
    void setTreeSignalConnected(bool connected);

    Ui::KMonitorAreaDialog *ui;
    // The form's widgets the tree and save logic work on.
    QTreeWidget *m_tree = nullptr;
    KSHARED::KPushButton *m_buttonCancel = nullptr;
    KSHARED::KPushButton *m_buttonOk = nullptr;
    QMultiMap<QString, _K_Edu_Video_Tree_Item> m_nodes;
    bool m_treeConnected = false;
    // The save is offered only once a tree reply has been read: saving an
    // unloaded tree would clear the user's whole important list.
    bool m_treeLoaded = false;
};

} // namespace KMODMONITOR

#endif

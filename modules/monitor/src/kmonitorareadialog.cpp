/*
 * Shows a server-supplied tree with check boxes and posts the keys of the checked nodes back. The
 * constructor requests the tree; the reply fills m_nodes, grouped by parent id, and
 * createTreeItems() turns that into items carrying their key and nocheck value. An edit spreads
 * down through UpdateChild() and up through UpdateParent(). Building and spreading both set check
 * states, so the itemChanged connection is taken away meanwhile. Saving needs a tree reply that
 * was read successfully.
 */
#include "kmonitorareadialog.h"
#include "ui_kmonitorareadialog.h"

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/kpushbutton.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/krequestpostrannable.h"

#include <cJSON.h>
#include <jsonutil/cjson_getters.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QThreadPool>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVector>

namespace KMODMONITOR {

namespace {

// Both roles are stored in column 0, so edits and saving work from the items without going back to
// m_nodes.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kNocheckRole = Qt::UserRole + 1;

bool hasCheckBox(const QTreeWidgetItem *item)
{
    // An item without this data reads as 0 and so counts as having a check box.
    return item->data(0, kNocheckRole).toInt() == 0;
}

// A node without a check box reads as Unchecked.
Qt::CheckState stateOf(const QTreeWidgetItem *item)
{
    return hasCheckBox(item) ? item->checkState(0) : Qt::Unchecked;
}

// A group's state as its children give it: all checked is Checked, some
// checked or partly checked is PartiallyChecked, else Unchecked. Children
// without a check box count toward the whole but are never checked.
Qt::CheckState stateFromChildren(const QTreeWidgetItem *parent)
{
    // Counts children without a box too: with three children, two checked and one boxless, 2 < 3
    // gives PartiallyChecked. With no children at all, 0 == 0 would give Checked, so callers pass
    // only items that have children.
    const int n = parent->childCount();
    int checked = 0;
    int partial = 0;
    for (int i = 0; i < n; ++i) {
        const QTreeWidgetItem *child = parent->child(i);
        if (!hasCheckBox(child))
            continue;
        if (child->checkState(0) == Qt::Checked)
            ++checked;
        else if (child->checkState(0) == Qt::PartiallyChecked)
            ++partial;
    }
    if ((checked > 0 && checked < n) || (checked == 0 && partial > 0))
        return Qt::PartiallyChecked;
    return checked == n ? Qt::Checked : Qt::Unchecked;
}

// Guards the group step in createTreeItems(): without it a leaf would turn Checked, and a group
// with only boxless children would lose the server's mark.
bool hasCheckableChild(const QTreeWidgetItem *item)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (hasCheckBox(item->child(i)))
            return true;
    }
    return false;
}

// Deletes a detached item and everything below it, deepest first: deleting
// an item deletes its children by recursion, as deep as the server's tree.
void deleteDetached(QTreeWidgetItem *top)
{
    // The list grows while it is walked, which puts each item before its descendants.
    QVector<QTreeWidgetItem *> order{top};
    for (int i = 0; i < order.size(); ++i) {
        for (int c = 0; c < order.at(i)->childCount(); ++c)
            order.append(order.at(i)->child(c));
    }
    // Going backwards, the children deleted here have already given up their own children, so no
    // delete recurses further.
    for (int i = order.size() - 1; i >= 0; --i)
        qDeleteAll(order.at(i)->takeChildren());
    delete top;
}

} // namespace

KMonitorAreaDialog::KMonitorAreaDialog(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KMonitorAreaDialog)
{
    init();
    requestMonitorTree();
    connectSignalsAndSlots();
}

KMonitorAreaDialog::~KMonitorAreaDialog()
{
    // Empties the tree without recursion, before the tree widget's destructor would delete the
    // items recursively.
    clearTree();
    delete ui;
}

void KMonitorAreaDialog::clearTree()
{
    // Taken out of the view first, so the view hears of one removal only.
    const QList<QTreeWidgetItem *> top = m_tree->invisibleRootItem()->takeChildren();
    for (QTreeWidgetItem *item : top)
        deleteDetached(item);
    m_tree->clear();
}

void KMonitorAreaDialog::init()
{
    ui->setupUi(this);
    m_tree = ui->treeWidget;
    m_buttonCancel = ui->buttonCancel;
    m_buttonOk = ui->buttonOk;
    // Enabled once a tree reply has been read.
    m_buttonOk->setEnabled(false);
    createTitleFrame(QStringLiteral("重点监控区域设置"), ui->verticalLayout, 0);
}

void KMonitorAreaDialog::connectSignalsAndSlots()
{
    connect(m_buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_buttonOk, &QPushButton::clicked, this, &KMonitorAreaDialog::slotButtonSave);
    setTreeSignalConnected(true);
}

void KMonitorAreaDialog::setTreeSignalConnected(bool connected)
{
    // Makes repeated calls harmless: a second connect would run the slot twice for each change.
    if (connected == m_treeConnected)
        return;
    if (connected)
        connect(m_tree, &QTreeWidget::itemChanged, this,
                &KMonitorAreaDialog::slotTreeItemCheckStateChanged);
    else
        disconnect(m_tree, &QTreeWidget::itemChanged, this,
                   &KMonitorAreaDialog::slotTreeItemCheckStateChanged);
    m_treeConnected = connected;
}

void KMonitorAreaDialog::requestMonitorTree()
{
    auto *job = new KSHARED::KRequestPostRannable(
        QStringLiteral("http://%1/video/getEducationVideoTree").arg(KSHARED::GetServerAddr()),
        QString());
    connect(job, &KSHARED::KRequestPostRannable::signalFinished, this,
            &KMonitorAreaDialog::slotRequestMonitroTreeBack);
    QThreadPool::globalInstance()->start(job);
}

void KMonitorAreaDialog::requestSaveMonitorTree(const QStringList &keys)
{
    KSHARED::KFormFields form;
    // Each key becomes a field of the same name, so two keys give two "kidAreaChannel" fields.
    for (const QString &key : keys)
        form.append({QStringLiteral("kidAreaChannel"), key});
    const QString body = KSHARED::FormText(form);
    qDebug().noquote() << body;
    auto *job = new KSHARED::KRequestPostRannable(
        QStringLiteral("http://%1/video/saveListVideo").arg(KSHARED::GetServerAddr()), body);
    connect(job, &KSHARED::KRequestPostRannable::signalFinished, this,
            &KMonitorAreaDialog::slotRequestSaveMonitorTreeBack);
    QThreadPool::globalInstance()->start(job);
}

QString KMonitorAreaDialog::getKeyFromItem(const _K_Edu_Video_Tree_Item &item)
{
    QString key;
    // Only ids starting with "c" get a key: id "c12", parentId "a7", kid 3 and guid "g" give
    // "3:12:7:g". Other nodes keep an empty key, which getCheckedItemKeys() leaves out.
    if (item.id.startsWith(QLatin1Char('c'))) {
        const QString parent = item.parentId.startsWith(QLatin1Char('a')) ? item.parentId.mid(1)
                                                                          : item.parentId;
        key = QStringLiteral("%1:%2:%3:%4")
                  .arg(QString::number(item.kid), item.id.mid(1), parent, item.guid);
    }
    qDebug().noquote() << key << item.checked << item.name;
    return key;
}

void KMonitorAreaDialog::slotRequestMonitroTreeBack(const QByteArray &content)
{
    m_nodes.clear();
    // Setting check states on new items emits itemChanged, which would start the edit logic on a
    // half-built tree.
    setTreeSignalConnected(false);
    clearTree();

    KSHARED::KReplyEnvelope envelope(content);
    const cJSON *root = envelope.root();
    const cJSON *result = envelope.result();
    // An empty array is still a good reply: the tree is empty, but saving is enabled.
    const bool good = cJSON_IsObject(root) && envelope.status() == 0 && cJSON_IsArray(result);
    if (good) {
        const cJSON *element = nullptr;
        cJSON_ArrayForEach(element, result) {
            if (!cJSON_IsObject(element))
                continue;
            _K_Edu_Video_Tree_Item node;
            node.id = KSHARED::JsonString(element, "id");
            node.parentId = KSHARED::JsonString(element, "parentId");
            node.name = KSHARED::JsonString(element, "name");
            node.nocheck = cJSON_GetIntItem(element, "nocheck");
            node.checked = cJSON_GetIntItem(element, "checked");
            node.guid = KSHARED::JsonString(element, "guid");
            node.kid = cJSON_GetIntItem(element, "kid");
            // Filed under the parent's id, which is how createTreeItems() looks up a node's
            // children.
            m_nodes.insert(node.parentId, node);
        }
    }
    if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }

    // Also runs after a bad reply; m_nodes is then empty and so is the tree.
    createTreeItems();

    m_treeLoaded = good;
    m_buttonOk->setEnabled(good);
    setTreeSignalConnected(true);
}

void KMonitorAreaDialog::createTreeItems()
{
    // Depth first with a stack of our own: the server's tree may be as deep
    // as it is large. Each level is the node whose children are being made.
    struct Level
    {
        QString id;
        QTreeWidgetItem *item;
        int nocheck;
        QList<_K_Edu_Video_Tree_Item> children;
        int next;
    };
    QVector<Level> levels;
    // Ids on the path being built: a node under its own id or under one of
    // its descendants would make the build endless, so such a link is cut
    // where it closes the loop.
    QSet<QString> path;
    // Opens a node as a new level, unless its id is already on the path. With 0, a1, c5 on the
    // path, a child of c5 with id a1 still gets its item, but no children. The same id in a
    // separate branch is allowed.
    const auto enter = [&](const QString &id, QTreeWidgetItem *item, int nocheck) {
        if (path.contains(id)) {
            qWarning().noquote() << "education video tree: loop through node" << id;
            return;
        }
        path.insert(id);
        levels.append(Level{id, item, nocheck, m_nodes.values(id), 0});
    };

    // Top-level nodes have parent id "0"; the null item makes them children of the tree widget
    // itself.
    enter(QStringLiteral("0"), nullptr, -1);
    int built = 0;
    bool cut = false;
    while (!levels.isEmpty()) {
        Level &level = levels.last();
        // After a cut no level makes more items, but the loop goes on closing levels, so groups
        // already built still get their state.
        if (!cut && level.next < level.children.size()) {
            if (built >= kMaxTreeItems) {
                qWarning() << "education video tree cut at" << kMaxTreeItems << "items";
                cut = true;
                continue;
            }
            // Copied, and the parent item fetched, before enter() runs: it appends to levels,
            // which may move the storage and leave `level` dangling.
            const _K_Edu_Video_Tree_Item node = level.children.at(level.next++);
            QTreeWidgetItem *parentItem = level.item;
            ++built;
            auto *item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(m_tree);
            item->setText(0, node.name);
            item->setData(0, kKeyRole, getKeyFromItem(node));
            item->setData(0, kNocheckRole, node.nocheck);
            // Without a check state Qt draws no box, so nodes with a nonzero nocheck show only
            // their text.
            if (node.nocheck == 0)
                item->setCheckState(0, node.checked != 0 ? Qt::Checked : Qt::Unchecked);
            enter(node.id, item, node.nocheck);
            continue;
        }
        // Levels close deepest first, so a group's children have their final states when its own
        // is derived from them.
        const Level done = levels.takeLast();
        path.remove(done.id);
        // The server marks channels; a group opens showing what its
        // channels hold, as it would after an edit.
        if (done.item && done.nocheck == 0 && hasCheckableChild(done.item))
            done.item->setCheckState(0, stateFromChildren(done.item));
    }
}

void KMonitorAreaDialog::slotTreeItemCheckStateChanged(QTreeWidgetItem *item, int column)
{
    Q_UNUSED(column);
    // The updates below emit itemChanged themselves and would otherwise re-enter this slot.
    setTreeSignalConnected(false);
    UpdateChild(item);
    UpdateParent(item);
    setTreeSignalConnected(true);
}

void KMonitorAreaDialog::UpdateChild(QTreeWidgetItem *item)
{
    // Each child takes its parent's state, set before the child is reached;
    // a child without a check box passes Unchecked on. A stack of our own,
    // as the tree may be as deep as it is large.
    QVector<QTreeWidgetItem *> pending{item};
    while (!pending.isEmpty()) {
        QTreeWidgetItem *parent = pending.takeLast();
        const Qt::CheckState state = stateOf(parent);
        for (int i = parent->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem *child = parent->child(i);
            if (hasCheckBox(child))
                child->setCheckState(0, state);
            pending.append(child);
        }
    }
}

void KMonitorAreaDialog::UpdateParent(QTreeWidgetItem *item)
{
    for (QTreeWidgetItem *parent = item->parent(); parent; parent = parent->parent()) {
        const Qt::CheckState state = stateFromChildren(parent);
        const bool parentBox = hasCheckBox(parent);
        // A partly checked group makes its ancestors partly checked too, so counting stops here.
        // SetParentPartiallyChecked() also carries this past boxless groups, which
        // stateFromChildren() would not count.
        if (state == Qt::PartiallyChecked) {
            if (parentBox)
                parent->setCheckState(0, Qt::PartiallyChecked);
            SetParentPartiallyChecked(parent);
            return;
        }
        // A boxless group stores no state; the next level up counts it as not checked.
        if (parentBox)
            parent->setCheckState(0, state);
    }
}

void KMonitorAreaDialog::SetParentPartiallyChecked(QTreeWidgetItem *item)
{
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) {
        if (hasCheckBox(p))
            p->setCheckState(0, Qt::PartiallyChecked);
    }
}

QStringList KMonitorAreaDialog::getCheckedItemKeys() const
{
    // The iterator walks the tree in order without recursion.
    QStringList keys;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const QTreeWidgetItem *item = *it;
        const QString key = item->data(0, kKeyRole).toString();
        // Checked groups pass the first two tests but have an empty key, so what is sent are the
        // "c" nodes; partly checked items are not sent.
        if (hasCheckBox(item) && item->checkState(0) == Qt::Checked && !key.isEmpty())
            keys.append(key);
    }
    return keys;
}

void KMonitorAreaDialog::slotButtonSave()
{
    // Without a loaded tree the key list would be empty and would be posted as an empty selection.
    if (!m_treeLoaded)
        return;
    const QStringList keys = getCheckedItemKeys();
    qDebug() << keys;
    qDebug().noquote() << QJsonDocument(QJsonArray::fromStringList(keys)).toJson();
    requestSaveMonitorTree(keys);
}

void KMonitorAreaDialog::slotRequestSaveMonitorTreeBack(const QByteArray &content)
{
    KSHARED::KReplyEnvelope envelope(content);
    if (cJSON_IsObject(envelope.root()) && envelope.status() == 0) {
        // Closes the dialog on success only; after a failure it stays open with the check marks
        // kept.
        accept();
        return;
    }
    // The server's own result text is shown when there is one, the fixed text otherwise.
    QString failure = envelope.resultString();
    if (failure.isEmpty())
        failure = QStringLiteral("保存失败");
    // A reply that is not JSON, or has a positive status, still brings up the box but is not
    // logged.
    if (envelope.isJson() && envelope.status() < 0) {
        qCritical().noquote() << envelope.message();
        qDebug().noquote() << envelope.debugMessage();
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), failure, QMessageBox::Ok, this);
    KSHARED::ExecModal(&box);
}

} // namespace KMODMONITOR

// The important-area dialog: the tree as the reply describes it (reversed
// child order, check boxes, keys, loops), tri-state propagation and the
// save with its answers. The tests run on a thread with a small stack, so
// work that grows with the tree's depth shows here as a crash.
#include "monitortest.h"

#include "kmonitorareadialog.h"

#include "kshared/kmodalseam.h"
#include "kshared/kpushbutton.h"

#include <QApplication>
#include <QMessageBox>
#include <QTreeWidget>
#include <QtTest>

#include <pthread.h>

using namespace KMODMONITOR;
using vktest::PlatformServer;

namespace {

// JSON written with single quotes, so the test data reads without escapes.
QByteArray J(const char *text)
{
    QByteArray b(text);
    b.replace('\'', '"');
    return b;
}

// Kindergarten k1 with area a17 holding channels c305 (checked) and c306,
// a channel c307 without "checked", and children A, B, C of group g.
const char *kTree =
    "[{'id':'k1','parentId':'0','name':'Garten','nocheck':0,'checked':0,'kid':12},"
    "{'id':'a17','parentId':'k1','name':'Hall','nocheck':0,'checked':0,'kid':12},"
    "{'id':'c305','parentId':'a17','name':'Gate','nocheck':0,'checked':1,'guid':'G1','kid':12},"
    "{'id':'c306','parentId':'a17','name':'Yard','nocheck':0,'checked':0,'guid':'G2','kid':12},"
    "{'id':'c307','parentId':'k1','name':'Kitchen','nocheck':0,'guid':'G3','kid':12},"
    "{'id':'g','parentId':'0','name':'Group'},"
    "{'id':'A','parentId':'g','name':'A','nocheck':0,'checked':0},"
    "{'id':'B','parentId':'g','name':'B','nocheck':0,'checked':0},"
    "{'id':'C','parentId':'g','name':'C','nocheck':0,'checked':0},"
    "{'id':'lost','parentId':'nowhere','name':'Lost','nocheck':0},"
    "7]";

// A chain of channels, each the only child of the one before; only the
// deepest is checked.
QByteArray chainTree(int depth)
{
    QByteArray out("[");
    for (int i = 1; i <= depth; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray parent = i == 1 ? QByteArray("0") : "c" + QByteArray::number(i - 1);
        out += (i > 1 ? "," : "") + J("{'id':'c") + n + J("','parentId':'") + parent
               + J("','name':'N") + n + J("','nocheck':0,'checked':") + (i == depth ? "1" : "0")
               + J(",'guid':'G") + n + J("','kid':7}");
    }
    return out + "]";
}

QString chainKey(int i)
{
    return QStringLiteral("7:%1:%2:G%1").arg(i).arg(i == 1 ? QStringLiteral("0")
                                                           : QStringLiteral("c%1").arg(i - 1));
}

// Keeps the per-item debug lines of a large tree out of the test's output.
QtMessageHandler g_previousHandler = nullptr;
void dropDebug(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && g_previousHandler)
        g_previousHandler(type, context, text);
}

QTreeWidgetItem *find(QTreeWidget *tree, const QString &name)
{
    const auto items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

class TestMonitorAreaDialog : public QObject
{
    Q_OBJECT

    PlatformServer server;

    void serveTree(const QByteArray &result)
    {
        server.setReply("/video/getEducationVideoTree", envelope(result));
    }

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        serveTree(J(kTree));
        server.setReply("/video/saveListVideo", envelope("null"));
    }
    void cleanup()
    {
        QTRY_VERIFY(requestsDone());
        KSHARED::SetModalAnswerer(nullptr);
        server.clearRequests();
        serveTree(J(kTree));
    }

    void treeAsReplied()
    {
        KMonitorAreaDialog dialog;
        QTreeWidget *tree = dialog.treeWidget();
        QTRY_COMPARE(tree->topLevelItemCount(), 2);
        // Top level and children come in reverse reply order.
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Group"));
        QTreeWidgetItem *group = tree->topLevelItem(0);
        QCOMPARE(group->child(0)->text(0), QStringLiteral("C"));
        QCOMPARE(group->child(1)->text(0), QStringLiteral("B"));
        QCOMPARE(group->child(2)->text(0), QStringLiteral("A"));
        // A node without "nocheck" has no check box.
        QCOMPARE(group->data(0, Qt::CheckStateRole), QVariant());
        // A checkable node without "checked" starts checked.
        QCOMPARE(find(tree, "Kitchen")->checkState(0), Qt::Checked);
        QCOMPARE(find(tree, "Yard")->checkState(0), Qt::Unchecked);
        // A node whose parents never reach "0" is not shown.
        QVERIFY(!find(tree, "Lost"));
        QCOMPARE(find(tree, "Gate")->data(0, Qt::UserRole).toString(),
                 QStringLiteral("12:305:17:G1"));
        QCOMPARE(find(tree, "Kitchen")->data(0, Qt::UserRole).toString(),
                 QStringLiteral("12:307:k1:G3"));
        QCOMPARE(find(tree, "Hall")->data(0, Qt::UserRole).toString(), QString());
    }

    // At open a group shows what its channels hold: some chosen is
    // partially checked, all chosen checked, as after an edit.
    void groupStatesAtOpen()
    {
        serveTree(J("[{'id':'k1','parentId':'0','name':'Garten','nocheck':0,'checked':0,'kid':12},"
                    "{'id':'a1','parentId':'k1','name':'Some','nocheck':0,'checked':0,'kid':12},"
                    "{'id':'c1','parentId':'a1','name':'S1','nocheck':0,'checked':1,'guid':'G','kid':12},"
                    "{'id':'c2','parentId':'a1','name':'S2','nocheck':0,'checked':0,'guid':'G','kid':12},"
                    "{'id':'a2','parentId':'k1','name':'All','nocheck':0,'checked':0,'kid':12},"
                    "{'id':'c3','parentId':'a2','name':'A1','nocheck':0,'checked':1,'guid':'G','kid':12},"
                    "{'id':'c4','parentId':'a2','name':'A2','nocheck':0,'checked':1,'guid':'G','kid':12},"
                    "{'id':'a3','parentId':'k1','name':'None','nocheck':0,'checked':1,'kid':12},"
                    "{'id':'c5','parentId':'a3','name':'N1','nocheck':0,'checked':0,'guid':'G','kid':12},"
                    "{'id':'k2','parentId':'0','name':'Full','nocheck':0,'checked':0,'kid':13},"
                    "{'id':'a4','parentId':'k2','name':'Full area','nocheck':0,'checked':0,'kid':13},"
                    "{'id':'c6','parentId':'a4','name':'F1','nocheck':0,'checked':1,'guid':'G','kid':13},"
                    "{'id':'g','parentId':'0','name':'No box'},"
                    "{'id':'c7','parentId':'g','name':'B1','nocheck':0,'checked':1,'guid':'G','kid':14},"
                    "{'id':'e','parentId':'0','name':'Empty','nocheck':0,'checked':1}]"));
        KMonitorAreaDialog dialog;
        QTRY_VERIFY(dialog.buttonOk()->isEnabled());
        QTreeWidget *tree = dialog.treeWidget();
        QCOMPARE(find(tree, "Some")->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(find(tree, "All")->checkState(0), Qt::Checked);
        QCOMPARE(find(tree, "None")->checkState(0), Qt::Unchecked);
        QCOMPARE(find(tree, "Garten")->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(find(tree, "Full area")->checkState(0), Qt::Checked);
        QCOMPARE(find(tree, "Full")->checkState(0), Qt::Checked);
        // A node without children keeps its own flag; one without a box
        // gets none.
        QCOMPARE(find(tree, "Empty")->checkState(0), Qt::Checked);
        QCOMPARE(find(tree, "No box")->data(0, Qt::CheckStateRole), QVariant());
        // The chosen channels are what they were.
        QCOMPARE(dialog.getCheckedItemKeys().size(), 5);
        // Unchecking the one chosen channel of "Some" after open: as an edit
        // would have left it.
        find(tree, "S1")->setCheckState(0, Qt::Unchecked);
        QCOMPARE(find(tree, "Some")->checkState(0), Qt::Unchecked);
        QCOMPARE(find(tree, "Garten")->checkState(0), Qt::PartiallyChecked);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("parentId");
        QTest::addColumn<QString>("key");
        QTest::newRow("channel under an area") << "c305" << "a17" << "12:305:17:G1";
        QTest::newRow("parent without the a goes in whole") << "c305" << "b17" << "12:305:b17:G1";
        QTest::newRow("not a channel: no key") << "a305" << "a17" << "";
        QTest::newRow("upper-case C is no channel") << "C305" << "a17" << "";
    }
    void keys()
    {
        QFETCH(QString, id);
        QFETCH(QString, parentId);
        _K_Edu_Video_Tree_Item item;
        item.id = id;
        item.parentId = parentId;
        item.kid = 12;
        item.guid = QStringLiteral("G1");
        QTEST(KMonitorAreaDialog::getKeyFromItem(item), "key");
    }

    void loopsAreCut()
    {
        // x is listed under its own id and under its child y.
        serveTree(J("[{'id':'x','parentId':'0','name':'X','nocheck':0},"
                    "{'id':'y','parentId':'x','name':'Y','nocheck':0},"
                    "{'id':'x','parentId':'y','name':'X again','nocheck':0},"
                    "{'id':'x','parentId':'x','name':'X self','nocheck':0}]"));
        KMonitorAreaDialog dialog;
        QTRY_VERIFY(dialog.buttonOk()->isEnabled());
        QTreeWidget *tree = dialog.treeWidget();
        QCOMPARE(tree->topLevelItemCount(), 1);
        // X holds "X self" (whose own children would close the loop) and Y,
        // which holds "X again" without going further.
        QTreeWidgetItemIterator it(tree);
        int count = 0;
        while (*it) {
            ++count;
            ++it;
        }
        QVERIFY(count <= 4);
    }

    void propagation()
    {
        KMonitorAreaDialog dialog;
        QTreeWidget *tree = dialog.treeWidget();
        QTRY_COMPARE(tree->topLevelItemCount(), 2);
        QTreeWidgetItem *garten = find(tree, "Garten");
        QTreeWidgetItem *hall = find(tree, "Hall");
        QTreeWidgetItem *yard = find(tree, "Yard");
        QTreeWidgetItem *gate = find(tree, "Gate");

        // Checking the second child of Hall: Hall Checked, Garten
        // re-evaluated (Kitchen checked too): Checked.
        yard->setCheckState(0, Qt::Checked);
        QCOMPARE(hall->checkState(0), Qt::Checked);
        QCOMPARE(garten->checkState(0), Qt::Checked);

        // One of two: Hall and every ancestor partially checked.
        gate->setCheckState(0, Qt::Unchecked);
        QCOMPARE(hall->checkState(0), Qt::PartiallyChecked);
        QCOMPARE(garten->checkState(0), Qt::PartiallyChecked);

        // Checking a grouping node checks its checkable descendants.
        garten->setCheckState(0, Qt::Checked);
        QCOMPARE(gate->checkState(0), Qt::Checked);
        QCOMPARE(yard->checkState(0), Qt::Checked);
        QCOMPARE(find(tree, "Kitchen")->checkState(0), Qt::Checked);

        // Under a node without a check box children take Unchecked, and it
        // never takes a state itself.
        QTreeWidgetItem *a = find(tree, "A");
        a->setCheckState(0, Qt::Checked);
        QCOMPARE(find(tree, "Group")->data(0, Qt::CheckStateRole), QVariant());
    }

    void save()
    {
        KMonitorAreaDialog dialog;
        QTRY_VERIFY(dialog.buttonOk()->isEnabled());
        find(dialog.treeWidget(), "Yard")->setCheckState(0, Qt::Checked);
        QCOMPARE(dialog.getCheckedItemKeys(),
                 (QStringList{"12:307:k1:G3", "12:306:17:G2", "12:305:17:G1"}));
        dialog.buttonOk()->click();
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        const auto forms = formsTo(server, "/video/saveListVideo");
        QCOMPARE(forms.size(), 1);
        QCOMPARE(forms.first(), (QStringList{"kidAreaChannel=12:307:k1:G3",
                                             "kidAreaChannel=12:306:17:G2",
                                             "kidAreaChannel=12:305:17:G1"}));
    }

    // Saving before the tree is there would clear the whole important list.
    void noSaveBeforeTheTree()
    {
        server.setReply("/video/getEducationVideoTree",
                        PlatformServer::Reply::envelope(-1, "null", "down", "debug"));
        KMonitorAreaDialog dialog;
        QVERIFY(!dialog.buttonOk()->isEnabled());
        QTRY_COMPARE(server.requestCount(), 1);
        QTRY_VERIFY(requestsDone());
        QCoreApplication::processEvents();
        QVERIFY(!dialog.buttonOk()->isEnabled());
        dialog.slotButtonSave();
        QCOMPARE(dialog.treeWidget()->topLevelItemCount(), 0);

        // An empty tree that loaded can be saved empty on purpose. Its tree
        // request goes out after the refused save would have: once its
        // reply is read and every job has ended, a stray save is recorded.
        serveTree("[]");
        KMonitorAreaDialog empty;
        QTRY_VERIFY(empty.buttonOk()->isEnabled());
        QTRY_VERIFY(requestsDone());
        QCOMPARE(formsTo(server, "/video/getEducationVideoTree").size(), 2);
        QCOMPARE(formsTo(server, "/video/saveListVideo").size(), 0);
        empty.buttonOk()->click();
        QTRY_COMPARE(empty.result(), int(QDialog::Accepted));
        QCOMPARE(formsTo(server, "/video/saveListVideo").value(0), QStringList());
    }

    // A tree as deep as the item cap is built, edited, saved, replaced and
    // closed without any of it growing the stack with the depth.
    void deepTreeOnASmallStack()
    {
        const int depth = KMonitorAreaDialog::kMaxTreeItems;
        serveTree(chainTree(depth));
        g_previousHandler = qInstallMessageHandler(dropDebug);
        {
            KMonitorAreaDialog dialog;
            QTRY_VERIFY_WITH_TIMEOUT(dialog.buttonOk()->isEnabled(), 120000);
            QTreeWidget *tree = dialog.treeWidget();
            QCOMPARE(tree->topLevelItemCount(), 1);
            // Every level holds its one child with its own data, and took
            // the state of the checked channel at the bottom.
            QTreeWidgetItem *item = tree->topLevelItem(0);
            QTreeWidgetItem *deepest = nullptr;
            for (int i = 1; i <= depth; ++i) {
                QVERIFY2(item, qPrintable(QStringLiteral("level %1 missing").arg(i)));
                const bool good = item->text(0) == QStringLiteral("N%1").arg(i)
                                  && item->data(0, Qt::UserRole).toString() == chainKey(i)
                                  && item->checkState(0) == Qt::Checked
                                  && item->childCount() == (i < depth ? 1 : 0);
                QVERIFY2(good, qPrintable(QStringLiteral("level %1: %2").arg(i).arg(item->text(0))));
                deepest = item;
                item = item->childCount() > 0 ? item->child(0) : nullptr;
            }
            const QStringList keys = dialog.getCheckedItemKeys();
            QCOMPARE(keys.size(), depth);
            QCOMPARE(keys.first(), chainKey(1));
            QCOMPARE(keys.last(), chainKey(depth));

            // Unchecking the bottom clears every level above it; checking
            // the top checks every level below it.
            deepest->setCheckState(0, Qt::Unchecked);
            QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
            QVERIFY(dialog.getCheckedItemKeys().isEmpty());
            tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
            QCOMPARE(deepest->checkState(0), Qt::Checked);
            QCOMPARE(dialog.getCheckedItemKeys().size(), depth);

            dialog.buttonOk()->click();
            QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 120000);
            const auto forms = formsTo(server, "/video/saveListVideo");
            QCOMPARE(forms.size(), 1);
            QCOMPARE(forms.first().size(), depth);
            QCOMPARE(forms.first().first(), "kidAreaChannel=" + chainKey(1));
            QCOMPARE(forms.first().last(), "kidAreaChannel=" + chainKey(depth));

            // A later reply replaces the deep tree.
            dialog.slotRequestMonitroTreeBack(J("{'status':0,'result':") + J(kTree) + "}");
            QCOMPARE(tree->topLevelItemCount(), 2);
            QVERIFY(find(tree, "Gate"));

            // And the deep tree goes with the dialog.
            dialog.slotRequestMonitroTreeBack(J("{'status':0,'result':") + chainTree(depth) + "}");
            QCOMPARE(dialog.getCheckedItemKeys().size(), depth);
        }
        qInstallMessageHandler(g_previousHandler);
    }

    void saveRefused_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("text");
        QTest::newRow("status 1 with a text result")
            << J("{'status':1,'result':'too many'}") << "too many";
        QTest::newRow("empty result") << J("{'status':1,'result':''}") << "保存失败";
        QTest::newRow("result no text") << J("{'status':-1,'result':3,'message':'m'}")
                                        << "保存失败";
        QTest::newRow("not JSON") << QByteArray("<html>") << "保存失败";
    }
    void saveRefused()
    {
        QFETCH(QByteArray, reply);
        server.setReply("/video/saveListVideo", PlatformServer::Reply::json(reply));
        QString shown;
        KSHARED::SetModalAnswerer([&shown](QDialog *d) -> std::optional<int> {
            if (auto *box = qobject_cast<QMessageBox *>(d))
                shown = box->windowTitle() + QLatin1Char('|') + box->text();
            return QMessageBox::Ok;
        });
        KMonitorAreaDialog dialog;
        QTRY_VERIFY(dialog.buttonOk()->isEnabled());
        dialog.buttonOk()->click();
        QTRY_VERIFY(!shown.isEmpty());
        QFETCH(QString, text);
        QCOMPARE(shown, QStringLiteral("错误|") + text);
        QCOMPARE(dialog.result(), 0);
        server.setReply("/video/saveListVideo", envelope("null"));
    }
};

namespace {

struct TestRun
{
    int argc;
    char **argv;
    int result = 1;
};

void *runTests(void *arg)
{
    auto *run = static_cast<TestRun *>(arg);
    QApplication app(run->argc, run->argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMonitorAreaDialog test;
    run->result = QTest::qExec(&test, run->argc, run->argv);
    return nullptr;
}

} // namespace

// The whole test, application included, runs on a thread with half a
// megabyte of stack: half what the client's first platform gives its
// main thread.
int main(int argc, char *argv[])
{
    TestRun run{argc, argv};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 512 * 1024);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &runTests, &run) != 0) {
        fprintf(stderr, "cannot start the test thread\n");
        return 1;
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    return run.result;
}
#include "tst_monitorareadialog.moc"

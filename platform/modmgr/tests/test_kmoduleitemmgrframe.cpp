// The module bar stand-in: module keys and order, buttons made from a module
// list, selections forwarded to the hub, and the default selection.
#include "kmodmgr/kmoduleitemmgrframe.h"

#include "kmodbase/kmodelitem.h"
#include "kmodbase/kmodmgrsignals.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

using KMODMGR::KModuleItemMgrFrame;

class TestKModuleItemMgrFrame : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        KModuleItemMgrFrame::setModules({});
        KMODBASE::KModelItem::setSelectedName(QString());
    }

    void sixModulesInOrder()
    {
        QStringList keys;
        for (const KModuleItemMgrFrame::ModuleEntry &entry : KModuleItemMgrFrame::defaultModules()) {
            keys << entry.key;
            QVERIFY(entry.create);
            QVERIFY2(!QPixmap(entry.icon).isNull(), qPrintable(entry.icon));
        }
        QCOMPARE(keys, (QStringList{"monitor", "schoolbus", "info", "attendance", "health", "data"}));
        QVERIFY(!QPixmap(QLatin1String(KMODBASE::KModelItem::kHighlightImage)).isNull());
    }

    void buttonsSelectionsAndDefault()
    {
        auto plain = [](QWidget *parent) { return new KMODBASE::KModelItem(parent); };
        KModuleItemMgrFrame::setModules({{"one", "One", QString(), plain}, {"two", "Two", QString(), plain}});
        QWidget top;
        auto *bar = new KModuleItemMgrFrame(&top);
        auto *row = new QHBoxLayout(bar);
        bar->createModuleItems();
        bar->createModuleItems();  // once only

        const QMap<QString, KMODBASE::KModelItem *> items = bar->getModelItems();
        QCOMPARE(items.keys(), (QStringList{"one", "two"}));
        QCOMPARE(items.value("two")->objectName(), QStringLiteral("two"));
        QCOMPARE(items.value("two")->getTitle(), QStringLiteral("Two"));
        QCOMPARE(row->indexOf(items.value("one")), 0);
        QCOMPARE(row->indexOf(items.value("two")), 1);

        QSignalSpy hub(&KMODBASE::KModMgrSignals::_instance(),
                       &KMODBASE::KModMgrSignals::signalItemSelectedChanged);
        // Nothing selected: the first module of the bar becomes the default.
        bar->updateDefaultModelItem();
        QCOMPARE(hub.count(), 1);
        QCOMPARE(hub.last().at(0).toString(), QStringLiteral("one"));
        QCOMPARE(KMODBASE::KModelItem::currentItemName(), QStringLiteral("one"));

        // A press on a button reaches the hub with the old selection.
        QTest::mouseClick(items.value("two"), Qt::LeftButton);
        QCOMPARE(hub.count(), 2);
        QCOMPARE(hub.last().at(0).toString(), QStringLiteral("two"));
        QCOMPARE(hub.last().at(1).toString(), QStringLiteral("one"));

        // Announcing again keeps the user's choice.
        bar->updateDefaultModelItem();
        QCOMPARE(hub.last().at(0).toString(), QStringLiteral("two"));
    }
};

QTEST_MAIN(TestKModuleItemMgrFrame)
#include "test_kmoduleitemmgrframe.moc"

// Module buttons: the one selection of the client and its signal, the
// highlight of the selected and the hovered button, icon and title
// geometry, the content frame's entry hooks and the selection hub.
#include "kmodbase/kmodelitem.h"
#include "kmodbase/kmodelitemcontentframe.h"
#include "kmodbase/kmodmgrsignals.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace KMODBASE;

namespace {

// Counts repaints so a test sees which buttons were drawn again.
class CountingItem : public KModelItem
{
public:
    // The name is set here because selection and hover compare object names; an unnamed button
    // could never be highlighted.
    explicit CountingItem(const QString &name, QWidget *parent = nullptr)
        : KModelItem(parent)
    {
        setObjectName(name);
    }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        KModelItem::paintEvent(event);
    }
};

class RecordingContentFrame : public KModelItemContentFrame
{
public:
    QStringList calls;

protected:
    void enterIntoFrame() override { calls << QStringLiteral("enter"); }
    void leaveFromFrame() override { calls << QStringLiteral("leave"); }
    void firstEnterIntoFrame() override { calls << QStringLiteral("first"); }
};

// Two plain colours that differ from each other, so one pixel tells the highlight from the icon.
const QColor kHighlight(255, 0, 0);  // the test's stand-in highlight image
const QColor kIcon(0, 0, 255);

} // namespace

class TestKModelItem : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test runs init() before each test function and data row. The names are static and
        // outlive the buttons, so a name left by the last row would change the old name reported
        // next or suppress a signal.
        KModelItem::ms_selectedItemName.clear();
        KModelItem::ms_hoverItemName.clear();
    }

    void buttonShape()
    {
        KModelItem item;
        QCOMPARE(item.size(), QSize(98, 84));
        QVERIFY(item.isFlat());
        QCOMPARE(item.property("KModelItem"), QVariant(true));
        QVERIFY(item.tabMgrFrame() == nullptr);
        QVERIFY(item.contentFrame() == nullptr);
    }

    void selectionSignals_data()
    {
        QTest::addColumn<QString>("preselected");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QStringList>("expected");  // "new|old" per signal

        QTest::newRow("first press after start-up has an empty old name")
            << QString() << QStringList{"monitor"} << QStringList{"monitor|"};
        QTest::newRow("switch from one module to another")
            << QString() << QStringList{"monitor", "info"}
            << QStringList{"monitor|", "info|monitor"};
        // A repeated press finds its own name already selected, so three presses give one signal.
        QTest::newRow("pressing the selected button again emits nothing")
            << QString() << QStringList{"monitor", "monitor", "monitor"}
            << QStringList{"monitor|"};
        QTest::newRow("switch back and forth")
            << QString() << QStringList{"monitor", "info", "monitor"}
            << QStringList{"monitor|", "info|monitor", "monitor|info"};
        QTest::newRow("preselected button pressed emits nothing")
            << QStringLiteral("info") << QStringList{"info"} << QStringList{};
        QTest::newRow("other button after a preselection")
            << QStringLiteral("info") << QStringList{"monitor"} << QStringList{"monitor|info"};
    }

    void selectionSignals()
    {
        QFETCH(QString, preselected);
        QFETCH(QStringList, presses);
        QFETCH(QStringList, expected);

        CountingItem monitor(QStringLiteral("monitor"));
        CountingItem info(QStringLiteral("info"));
        QStringList seen;
        // Joins both arguments, so "info|monitor" means that info was selected after monitor; an
        // empty old name leaves nothing behind the bar.
        auto record = [&seen](const QString &now, const QString &old) { seen << now + '|' + old; };
        connect(&monitor, &KModelItem::signalItemSelectedChanged, this, record);
        connect(&info, &KModelItem::signalItemSelectedChanged, this, record);

        QSignalSpy hubSpy(&KModMgrSignals::_instance(), &KModMgrSignals::signalItemSelectedChanged);
        if (!preselected.isEmpty())
            KModelItem::setSelectedName(preselected);
        // Setting the name from code must not emit, or the row's list would start with an extra
        // entry.
        QVERIFY(seen.isEmpty());

        // Names other than monitor press the info button, so rows may use only these two.
        for (const QString &name : presses)
            QTest::mousePress(name == "monitor" ? &monitor : &info, Qt::LeftButton);

        QCOMPARE(seen, expected);
        // The last pressed button is selected in each row, even when its press emitted nothing;
        // this needs at least one press per row.
        QCOMPARE(KModelItem::currentItemName(), presses.last());
        // Only the module manager forwards to the hub.
        QCOMPARE(hubSpy.count(), 0);
    }

    // A changed selection must not leave the old button highlighted, however
    // it was changed.
    void selectionChangeRepaintsEveryButton_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("press") << QStringLiteral("press");
        QTest::newRow("setSelectedName") << QStringLiteral("set");
        QTest::newRow("pointer enters") << QStringLiteral("enter");
        QTest::newRow("pointer leaves") << QStringLiteral("leave");
    }

    void selectionChangeRepaintsEveryButton()
    {
        QFETCH(QString, how);
        QWidget bar;
        auto *layout = new QHBoxLayout(&bar);
        auto *monitor = new CountingItem(QStringLiteral("monitor"), &bar);
        auto *info = new CountingItem(QStringLiteral("info"), &bar);
        layout->addWidget(monitor);
        layout->addWidget(info);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The first show paints both buttons by itself; the test waits for that before it starts
        // counting.
        QTRY_VERIFY(monitor->paints > 0 && info->paints > 0);
        KModelItem::setSelectedName(QStringLiteral("monitor"));
        // Lets the repaint queued by setSelectedName() happen now, so the counters reset below see
        // only the change under test.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        monitor->paints = 0;
        info->paints = 0;

        if (how == "press") {
            QTest::mousePress(info, Qt::LeftButton);
        } else if (how == "set") {
            KModelItem::setSelectedName(QStringLiteral("info"));
        } else if (how == "enter") {
            // Sent directly, so the result does not depend on where the real pointer is. Only the
            // hover name changes, yet both buttons must repaint.
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(info, &enter);
            QCOMPARE(KModelItem::ms_hoverItemName, QStringLiteral("info"));
        } else {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(info, &enter);
            QCoreApplication::processEvents();
            // The enter event has caused repaints of its own; clearing the counts leaves only
            // those from the leave event.
            monitor->paints = 0;
            info->paints = 0;
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(info, &leave);
            QVERIFY(KModelItem::ms_hoverItemName.isEmpty());
        }
        // update() only queues a paint event, so the counts are polled rather than read at once.
        QTRY_VERIFY(monitor->paints > 0);
        QTRY_VERIFY(info->paints > 0);
    }

    void highlight_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("hovered");
        QTest::addColumn<bool>("highlighted");

        QTest::newRow("selected") << "monitor" << "monitor" << "" << true;
        // Info stays selected while monitor is hovered, so two buttons can be highlighted at once.
        QTest::newRow("hovered") << "monitor" << "info" << "monitor" << true;
        QTest::newRow("neither") << "monitor" << "info" << "" << false;
        // Here the button's name equals both shared names, and only the check for an empty name in
        // paintEvent() keeps it plain.
        QTest::newRow("empty name while nothing is selected or hovered")
            << "" << "" << "" << false;
    }

    void highlight()
    {
        QFETCH(QString, name);
        QFETCH(QString, selected);
        QFETCH(QString, hovered);
        QFETCH(bool, highlighted);

        KModelItem item;
        item.setObjectName(name);
        // Written straight to the statics: grab() paints the button afresh, so no repaint has to
        // be requested.
        KModelItem::ms_selectedItemName = selected;
        KModelItem::ms_hoverItemName = hovered;
        // A corner away from icon and title: only the highlight reaches it.
        const QColor corner = item.grab().toImage().pixelColor(2, 80);
        QCOMPARE(corner == kHighlight, highlighted);
    }

    void iconAndTitle()
    {
        KModelItem item;
        item.setIconTitle(QStringLiteral(":/images/moduleicon.png"), QStringLiteral("视频监控"));
        QCOMPARE(item.getTitle(), QStringLiteral("视频监控"));
        QCOMPARE(item.text(), QStringLiteral("视频监控"));
        QVERIFY(!item.icon().isNull());
        // The 40 x 30 icon is centred horizontally, 9 pixels from the top.
        const QImage drawn = item.grab().toImage();
        // Columns 29 to 68 and rows 9 to 38 hold the icon, so these are its first and last pixels;
        // the two checks after them look one pixel to the left and one above.
        QCOMPARE(drawn.pixelColor((98 - 40) / 2, 9), kIcon);
        QCOMPARE(drawn.pixelColor((98 - 40) / 2 + 39, 9 + 29), kIcon);
        QVERIFY(drawn.pixelColor((98 - 40) / 2 - 1, 9) != kIcon);
        QVERIFY(drawn.pixelColor((98 - 40) / 2, 8) != kIcon);
    }

    void iconThatCannotLoad()
    {
        KModelItem item;
        item.setIconTitle(QStringLiteral(":/images/moduleicon.png"), QStringLiteral("old"));
        // The failed load keeps the old icon area, but paintEvent() skips a null pixmap. Pixel
        // (49, 20) checked below lies in that area and would still show the old icon if m_icon had
        // been kept.
        item.setIconTitle(QStringLiteral(":/images/missing.png"), QStringLiteral("新标题"));
        QCOMPARE(item.getTitle(), QStringLiteral("新标题"));
        QVERIFY(item.icon().isNull());
        QVERIFY(item.grab().toImage().pixelColor(49, 20) != kIcon);
    }

    void contentFrameEntries()
    {
        RecordingContentFrame frame;
        frame.enterFrame();
        QCOMPARE(frame.calls, (QStringList{"first", "enter"}));
        frame.calls.clear();
        frame.leaveFrame();
        // The first-entry hook does not run again after a leave, and a second entry without a
        // leave between still calls the enter hook.
        frame.enterFrame();
        frame.enterFrame();
        QCOMPARE(frame.calls, (QStringList{"leave", "enter", "enter"}));
    }

    void hubIsOneObject()
    {
        QCOMPARE(&KModMgrSignals::_instance(), &KModMgrSignals::_instance());
        // Without a parent, no other QObject deletes the hub along with its children.
        QVERIFY(KModMgrSignals::_instance().parent() == nullptr);
    }
};

QTEST_MAIN(TestKModelItem)
#include "test_kmodelitem.moc"

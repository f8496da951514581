// The school-bus location page shows the answer to its latest question: the
// plates of the kindergarten chosen last, the positions of the last refresh
// and the alarms asked last, with two requests answered in reverse order.
// Map calls go to a recording sink.
#include "monitortest.h"
#include "replyrace.h"

#include "kschoolbuslocationframe.h"

#include "kshared/kmapwebpage.h"
#include "kshared/kmodalseam.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWebEnginePage>

using namespace KMODSCHOOLBUS;
using vktest::PlatformServer;
using vktest::ReplyRace;

namespace {

// The static list is made on first use and shared by the sink, which adds to it, and the rows,
// which read it.
QStringList &mapCalls()
{
    static QStringList calls;
    return calls;
}

// Entering the page makes it ask for the kindergartens, which the steps of a race then choose by
// name.
std::unique_ptr<QWidget> locationPage()
{
    auto page = std::make_unique<KSchoolBusLocationFrame>();
    page->resize(900, 600);
    page->enterFrame();
    return page;
}

// A button pressed with the kindergarten set quietly, so only that
// button's request goes out.
std::function<void(QWidget *)> press(const char *button, const char *garten)
{
    // Only the pointers are captured, so both names must outlive the returned function, as string
    // literals do.
    return [button, garten](QWidget *page) {
        {
            // The block ends the silence before the click. Without the blocker, the new choice
            // would also ask for that kindergarten's plates.
            const QSignalBlocker quiet(vktest::gartenCombo(page));
            vktest::gartenCombo(page)->setCurrentIndex(vktest::gartenCombo(page)->findText(QString::fromUtf8(garten)));
        }
        page->findChild<QPushButton *>(QLatin1String(button))->click();
    };
}

} // namespace

// QtTest stores a race in its data table as a QVariant, which needs the type declared as a
// metatype before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(ReplyRace)

class TestSchoolBusLatest : public QObject
{
    Q_OBJECT

    PlatformServer server;

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        vktest::LogCapture::install();
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        // Both requests of a race must be under way together, or the second could not be answered
        // first. A pool that already allows more than 8 threads keeps its number.
        QThreadPool::globalInstance()->setMaxThreadCount(qMax(8, QThreadPool::globalInstance()->maxThreadCount()));
        KSHARED::KMapPage::setScriptSink([](QWebEnginePage *, const QString &call) { mapCalls() << call; });
        // Answers each dialog with 1, the accepted result, so that no message box holds up the
        // test.
        KSHARED::SetModalAnswerer([](QDialog *) -> std::optional<int> { return 1; });
    }
    void cleanupTestCase()
    {
        // Replies still on their way could call the map or open a box, so the hooks stay until the
        // requests are done.
        QTRY_VERIFY(requestsDone());
        KSHARED::KMapPage::setScriptSink(nullptr);
        KSHARED::SetModalAnswerer(nullptr);
    }

    void latestAnswerShown_data()
    {
        QTest::addColumn<ReplyRace>("race");
        QTest::newRow("plates: 星星, then 阳光")
            << ReplyRace{locationPage, "/busVideo/getPlatenumberByKid", vktest::chooseGarten("星星幼儿园"), vktest::chooseGarten("阳光幼儿园"),
                         [](QWidget *page) { return vktest::comboText(page, "cbBus"); }};
        // The newest map call counts as what the page shows; until there is one, the text is
        // empty.
        QTest::newRow("positions: 刷新 for 星星, then for 阳光")
            << ReplyRace{locationPage, "/busVideo/getBusLocationByKid", press("buttonRefresh", "星星幼儿园"),
                         press("buttonRefresh", "阳光幼儿园"),
                         [](QWidget *) { return mapCalls().isEmpty() ? QString() : mapCalls().last(); }};
        QTest::newRow("alarms: 星星, then 阳光")
            << ReplyRace{locationPage, "/busVideo/driverAlarm", press("buttonAlarmRecord", "星星幼儿园"),
                         press("buttonAlarmRecord", "阳光幼儿园"),
                         [](QWidget *page) { return vktest::tableText(page); }};
    }
    void latestAnswerShown()
    {
        QFETCH(ReplyRace, race);
        // The list outlives a row, so calls from an earlier row would otherwise pass for this
        // one's answer.
        mapCalls().clear();
        vktest::runReplyRace(server, race);
    }
};

QTEST_MAIN(TestSchoolBusLatest)
#include "tst_schoolbuslatest.moc"

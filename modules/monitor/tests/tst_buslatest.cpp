// The bus supervision list shows the answer to its latest question: the
// bus choices of the kindergarten chosen last and the list of the last
// search, with two requests answered in reverse order.
#include "monitortest.h"
#include "replyrace.h"

#include "ksbsuperviselistframe.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

using namespace KMODMONITOR;
using vktest::PlatformServer;
using vktest::ReplyRace;

namespace {

std::unique_ptr<QWidget> busList()
{
    auto page = std::make_unique<KSBSuperviseListFrame>();
    page->enterFrame();
    return page;
}

// 查询 with the kindergarten set quietly, so only the list is asked.
std::function<void(QWidget *)> search(const char *garten)
{
    return [garten](QWidget *page) {
        {
            const QSignalBlocker quiet(vktest::gartenCombo(page));
            vktest::gartenCombo(page)->setCurrentIndex(vktest::gartenCombo(page)->findText(QString::fromUtf8(garten)));
        }
        page->findChild<QPushButton *>(QStringLiteral("buttonSearch"))->click();
    };
}

} // namespace

Q_DECLARE_METATYPE(ReplyRace)

class TestBusLatest : public QObject
{
    Q_OBJECT

    PlatformServer server;

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        vktest::LogCapture::install();
        QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QThreadPool::globalInstance()->setMaxThreadCount(qMax(8, QThreadPool::globalInstance()->maxThreadCount()));
    }
    void cleanupTestCase() { QTRY_VERIFY(requestsDone()); }

    void latestAnswerShown_data()
    {
        QTest::addColumn<ReplyRace>("race");
        QTest::newRow("bus choices: 星星, then 阳光")
            << ReplyRace{busList, "/bus/list", vktest::chooseGarten("星星幼儿园"), vktest::chooseGarten("阳光幼儿园"),
                         [](QWidget *page) { return vktest::comboText(page, "cbBus"); }};
        QTest::newRow("bus list: 星星, then 阳光")
            << ReplyRace{busList, "/bus/list", search("星星幼儿园"), search("阳光幼儿园"),
                         [](QWidget *page) { return vktest::tableText(page); }};
    }
    void latestAnswerShown()
    {
        QFETCH(ReplyRace, race);
        vktest::runReplyRace(server, race);
    }
};

QTEST_MAIN(TestBusLatest)
#include "tst_buslatest.moc"

// Every attendance page that can replace its request shows the answer to
// its latest question: two requests per page, answered in reverse order.
#include "attendtest.h"
#include "replyrace.h"

#include "kattendancebabydailyframe.h"
#include "kattendancebabylistframe.h"
#include "kattendancebabymonthlyframe.h"
#include "kattendanceequipmentdetailframe.h"
#include "kattendanceequipmentlistframe.h"
#include "kattendanceteacherdailyframe.h"
#include "kattendanceteacherlistframe.h"
#include "kattendanceteachermonthlyframe.h"

#include "kshared/kdateedit.h"

#include <QComboBox>
#include <QPushButton>

using namespace MODATTENDANCE;
using vktest::PlatformServer;
using vktest::ReplyRace;

namespace {

// A kindergarten list page: the date and kindergarten chosen, then 查询.
std::function<void(QWidget *)> searchList(const QDate &day, int gartenIndex)
{
    // The fields are set before the click, so the search is made with them. The children are found
    // by object name; a renamed one would give a null pointer here.
    return [day, gartenIndex](QWidget *page) {
        page->findChild<KSHARED::KDateEdit *>(QStringLiteral("dateEdit"))->setDate(day);
        page->findChild<QComboBox *>(QStringLiteral("cbGarten"))->setCurrentIndex(gartenIndex);
        page->findChild<QPushButton *>(QStringLiteral("buttonSearch"))->click();
    };
}

// A report page: the day or month chosen, then 查询.
std::function<void(QWidget *)> searchReport(const QDate &day)
{
    // Report pages are opened for one kindergarten through setData, so only the date differs
    // between the two questions.
    return [day](QWidget *page) {
        page->findChild<KSHARED::KDateEdit *>(QStringLiteral("dateEdit"))->setDate(day);
        page->findChild<QPushButton *>(QStringLiteral("buttonSearch"))->click();
    };
}

// Returns a factory, not a page: the data function builds the rows before the cases run, and a
// page made there would already start sending requests. The optional setUp runs before enterFrame,
// so what it sets is in place at the first entry.
template <class Page>
std::function<std::unique_ptr<QWidget>()> entered(std::function<void(Page *)> setUp = {})
{
    return [setUp] {
        auto page = std::make_unique<Page>();
        // An empty std::function must not be called, and pages without set-up pass none.
        if (setUp)
            setUp(page.get());
        page->enterFrame();
        return std::unique_ptr<QWidget>(std::move(page));
    };
}

// The date pointer is kept in the factory until the case runs, so it has to be a string literal or
// live as long.
template <class Page>
std::function<std::unique_ptr<QWidget>()> report(const char *date)
{
    return entered<Page>([date](Page *page) { page->setData(1000001, QStringLiteral("t"), QLatin1String(date)); });
}

} // namespace

// Needed for ReplyRace to be a test data column, and it has to stand at global scope before the
// first use.
Q_DECLARE_METATYPE(ReplyRace)

class TestAttendLatest : public QObject
{
    Q_OBJECT

    PlatformServer server;
    // The reveal hook keeps a pointer to this list, so it is a member; endAttendTest removes the
    // hook before the object goes.
    QStringList revealed;

private slots:
    void initTestCase()
    {
        LogCapture::install();
        startAttendServer(server, &revealed);
    }
    void init()
    {
        // A request left over from the row before must finish first, or it could mix with the new
        // row's.
        QTRY_VERIFY(requestsDone());
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }
    void cleanupTestCase() { endAttendTest(); }

    void latestAnswerShown_data()
    {
        // A race holds the page factory, the path to watch, the first and second question, and the
        // check of what the page shows.
        QTest::addColumn<ReplyRace>("race");
        QTest::addColumn<QString>("field");  // the first question's answer is the sample's,
        QTest::addColumn<QString>("value");  // the second's has empty lists
        const QDate jan(2026, 1, 31);
        const QDate mar(2026, 3, 15);
        // Field and value must match the first question and not the second: recordDate is
        // 2026-01-31 in the first and 2026-03-15 in the second.
        QTest::newRow("children's list: 2026-01-31 星星, then 2026-03-15 阳光")
            << ReplyRace{entered<KAttendanceBabyListFrame>(), "/attend/findBabyAttend", searchList(jan, 2),
                         searchList(mar, 1), vktest::showsTable()}
            << "recordDate" << "2026-01-31";
        QTest::newRow("teachers' list")
            << ReplyRace{entered<KAttendanceTeacherListFrame>(), "/attend/listTeacherAttend", searchList(jan, 2),
                         searchList(mar, 1), vktest::showsTable()}
            << "recordDate" << "2026-01-31";
        // This search is told apart by kindergarten, so it has its own steps that leave the date
        // alone.
        QTest::newRow("kindergartens with devices: 星星, then 阳光")
            << ReplyRace{entered<KAttendanceEquipmentListFrame>(), "/attend/listKindergarten",
                         [](QWidget *page) {
                             page->findChild<QComboBox *>(QStringLiteral("cbGarten"))->setCurrentIndex(2);
                             page->findChild<QPushButton *>(QStringLiteral("buttonSearch"))->click();
                         },
                         [](QWidget *page) {
                             page->findChild<QComboBox *>(QStringLiteral("cbGarten"))->setCurrentIndex(1);
                             page->findChild<QPushButton *>(QStringLiteral("buttonSearch"))->click();
                         },
                         vktest::showsTable()}
            << "kid" << "12";
        // The questions differ only in the page number, so the slot is called directly. The cast
        // holds because this row's factory makes that very class.
        QTest::newRow("a kindergarten's devices: page 2, then page 3")
            << ReplyRace{entered<KAttendanceEquipmentDetailFrame>(
                             [](KAttendanceEquipmentDetailFrame *p) { p->setData(1000001, QStringLiteral("t")); }),
                         "/attend/listKindergartenDevice",
                         [](QWidget *page) { static_cast<KAttendanceEquipmentDetailFrame *>(page)->slotPageChanged(2); },
                         [](QWidget *page) { static_cast<KAttendanceEquipmentDetailFrame *>(page)->slotPageChanged(3); },
                         vktest::showsTable()}
            << "pageNum" << "2";
        QTest::newRow("children's day")
            << ReplyRace{report<KAttendanceBabyDailyFrame>("2026-03-04"), "/attend/findBabyAttendByDay",
                         searchReport(jan), searchReport(mar), vktest::showsTable()}
            << "recordDate" << "2026-01-31";
        // The teachers' day posts its date as curdate, where the children's day uses recordDate.
        QTest::newRow("teachers' day")
            << ReplyRace{report<KAttendanceTeacherDailyFrame>("2026-03-04"), "/attend/findTeacherAttendByDay",
                         searchReport(jan), searchReport(mar), vktest::showsTable()}
            << "curdate" << "2026-01-31";
        // The same January date goes in as for the day reports, but the month format cuts
        // 2026-01-31 to 2026-01. The page opens on 2026-03, so the first question really changes
        // the month.
        QTest::newRow("children's month")
            << ReplyRace{report<KAttendanceBabyMonthlyFrame>("2026-03"), "/attend/findBabyAttendByMonth",
                         searchReport(jan), searchReport(mar), vktest::showsTable()}
            << "month" << "2026-01";
        QTest::newRow("teachers' month")
            << ReplyRace{report<KAttendanceTeacherMonthlyFrame>("2026-03"), "/attend/findTeacherAttendMonth",
                         searchReport(jan), searchReport(mar), vktest::showsTable()}
            << "month" << "2026-01";
    }
    void latestAnswerShown()
    {
        QFETCH(ReplyRace, race);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // Only the first question gets the sample's rows. If its late answer were shown, the table
        // would hold rows where the latest answer has none.
        server.setHandler(race.path, vktest::onlyAnswering(server, race.path, field, value));
        vktest::runReplyRace(server, race);
    }
};

QTEST_MAIN(TestAttendLatest)
#include "tst_attendlatest.moc"

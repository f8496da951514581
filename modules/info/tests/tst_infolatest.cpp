// Every information page that can replace its request shows the answer to
// its latest question: two requests per page, answered in reverse order.
#include "infotest.h"
#include "replyrace.h"

#include "kclassificationframe.h"
#include "kinfogartenteachersframe.h"
#include "kinfokidgartenframe.h"

#include <QComboBox>
#include <QPushButton>

using namespace KMODINFO;
using vktest::PlatformServer;
using vktest::ReplyRace;

namespace {

// Returns a factory rather than a page, so the page is built only when the race runs. setUp comes
// before enterFrame(), so that a value such as the teachers tab's kid is in place on entry.
template <class Page>
std::function<std::unique_ptr<QWidget>()> entered(std::function<void(Page *)> setUp = {})
{
    return [setUp] {
        auto page = std::make_unique<Page>();
        if (setUp)
            setUp(page.get());
        page->enterFrame();
        return std::unique_ptr<QWidget>(std::move(page));
    };
}

// Calls the slot by name, so one helper serves pages whose slots are named differently. Only the
// pointer to the name is captured: pass a literal.
std::function<void(QWidget *)> pageAsked(const char *slot, int pageNum)
{
    return [slot, pageNum](QWidget *page) { QMetaObject::invokeMethod(page, slot, Q_ARG(int, pageNum)); };
}

// The kindergarten list: a type chosen, then 查询.
std::function<void(QWidget *)> searchType(int typeIndex)
{
    // The types must have arrived before this runs, since an index beyond the combo's entries
    // leaves no type chosen.
    return [typeIndex](QWidget *page) {
        page->findChild<QComboBox *>(QStringLiteral("cbType"))->setCurrentIndex(typeIndex);
        page->findChild<QPushButton *>(QStringLiteral("buttonSearch"))->click();
    };
}

} // namespace

// addColumn() and QFETCH carry the race inside a QVariant, which needs this declaration at global
// scope before its first use.
Q_DECLARE_METATYPE(ReplyRace)

class TestInfoLatest : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;

private slots:
    void initTestCase()
    {
        vktest::LogCapture::install();
        startInfoServer(server, &revealed);
    }
    void init()
    {
        // Wait first: a job left from the previous row could otherwise still be asking while the
        // replies are reloaded.
        QTRY_VERIFY(requestsDone());
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }
    void cleanupTestCase() { endInfoTest(); }

    void latestAnswerShown_data()
    {
        QTest::addColumn<ReplyRace>("race");
        QTest::addColumn<QString>("field"); // empty: the sample answers each as it is
        QTest::addColumn<QString>("value");
        // The two types list different kindergartens in the sample, so the table itself tells
        // which answer it shows.
        QTest::newRow("kindergarten list: 公办, then 乡镇园")
            << ReplyRace{entered<KInfoKidGartenFrame>(), "/education/listKindergarten", searchType(1), searchType(9),
                         vktest::showsTable()}
            << QString() << QString();
        QTest::newRow("kindergarten types: page 2, then page 1")
            << ReplyRace{entered<KClassificationFrame>(), "/education/getKindergartenByTypes",
                         pageAsked("slotCurrentPageChanged", 2), pageAsked("slotCurrentPageChanged", 1), vktest::showsTable()}
            << QString() << QString();
        QTest::newRow("a kindergarten's teachers tab: page 2, then page 1")
            << ReplyRace{entered<KInfoGartenTeachersFrame>([](KInfoGartenTeachersFrame *p) { p->setKid(1000001); }),
                         "/education/listKindergartenTeachers", pageAsked("slotPageChanged", 2),
                         pageAsked("slotPageChanged", 1), vktest::showsTable()}
            << "pageNum" << "2";
    }
    void latestAnswerShown()
    {
        QFETCH(ReplyRace, race);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // Set before the race builds its page, so that even the page's first request meets this
        // handler.
        if (!field.isEmpty())
            server.setHandler(race.path, vktest::onlyAnswering(server, race.path, field, value));
        vktest::runReplyRace(server, race);
    }
};

QTEST_MAIN(TestInfoLatest)
#include "tst_infolatest.moc"

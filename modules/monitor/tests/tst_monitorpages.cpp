// The camera wall pages: the city -> county -> kindergarten flow, replies to
// superseded choices, the kindergarten id as sent, streams started on show
// and stopped on hide, the split count, "确定" and the important page.
#include "monitortest.h"

#include "kbrightkitchenstoveallframe.h"
#include "kmonitorallframe.h"
#include "kmonitorareadialog.h"
#include "kmonitorimportentframe.h"
#include "kmonitorvediosframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/kpushbutton.h"
#include "kshared/kvideocellframe.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace KMODMONITOR;
using vktest::PlatformServer;

namespace {

// Swaps every apostrophe for a double quote, so the literals need no escapes; a text value in them
// therefore cannot hold an apostrophe of its own.
QByteArray J(const char *text)
{
    QByteArray b(text);
    b.replace('\'', '"');
    return b;
}

QByteArray cameras(int count, const QString &prefix)
{
    QByteArray list;
    for (int i = 1; i <= count; ++i) {
        // The comma goes in front of each entry but the first, which keeps the array valid JSON.
        // Both values go into one arg() call, so a "%1" inside the prefix would not be replaced
        // again.
        list += (i > 1 ? "," : "")
                + QString::fromUtf8(J("{'kindergartenId':1000000,'kindergartenName':'Big',"
                                      "'channelNo':%1,'channelName':'c%1','rtmpType':2,"
                                      "'videoUrl':'%2%1'}"))
                      .arg(QString::number(i), prefix)
                      .toUtf8();
    }
    return "{\"total\":" + QByteArray::number(count) + ",\"pageNum\":1,\"pages\":1,\"list\":["
           + list + "]}";
}

} // namespace

// The tests share one server, but each builds its own page on the stack. Effects that depend on a
// reply are awaited with QTRY_ macros, which run the event loop; plain QCOMPARE is kept for what
// must already hold when the call returns.
class TestMonitorPages : public QObject
{
    Q_OBJECT

    PlatformServer server;

    // Sets the default replies. initTestCase() calls it once and cleanup() calls it again, so a
    // reply that one test overrides does not reach the next. The county and kindergarten replies
    // depend on the request, which lets a test tell from the combos which question was answered.
    void answerAll()
    {
        server.setReply("/index/findCityByProvince",
                        envelope(J("[{'code':'3301','name':'Hangzhou'},{'code':'3302','name':'Ningbo'}]")));
        // Echoes the city code into the county: city=3301 is answered with code "3301-01" and name
        // "County 3301".
        server.setHandler("/index/findCountyByCity", [](const PlatformServer::Request &r) {
            return envelope(QStringLiteral("[{\"code\":\"%1-01\",\"name\":\"County %1\"}]")
                                .arg(r.formValue("city"))
                                .toUtf8());
        });
        // Without a county two kindergartens come back, with one exactly one, so the entry count
        // of the combo already shows which kind of reply has arrived.
        server.setHandler("/education/getAllKindergartens", [](const PlatformServer::Request &r) {
            const QString county = r.formValue("county");
            if (county.isEmpty())
                return envelope(J("[{'kindergartenId':1000000,'kindergartenName':'Big'},"
                                  "{'kindergartenId':7,'kindergartenName':'Small'}]"));
            return envelope(QStringLiteral("[{\"kindergartenId\":9,\"kindergartenName\":\"In %1\"}]")
                                .arg(county)
                                .toUtf8());
        });
        for (const char *path : {"/video/listV2", "/video/listFollowV2", "/video/kitchenListV2"})
            server.setReply(path, envelope(cameras(3, QStringLiteral("qbmp://h/") + path + "/")));
    }

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        answerAll();
    }
    void cleanup()
    {
        // Requests of the finished test must end before the record is cleared; a late one would
        // otherwise be counted in the next test.
        QTRY_VERIFY(requestsDone());
        // The answerers capture local variables of their test by reference, and those are gone by
        // now, so no later dialog may reach them.
        KSHARED::SetModalAnswerer(nullptr);
        server.clearRequests();
        answerAll();
        RecordingFacade::reset();
    }

    void regionFlow()
    {
        KMonitorAllFrame page;
        // Building this page must send nothing; its region requests wait for the first entry. The
        // important page further down differs in this.
        QCOMPARE(server.requestCount(), 0);
        page.enterFrame(); // first entry: cities, then kindergartens of no county
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        // The placeholder and the two cities make three entries.
        QTRY_COMPARE(page.cityCombo()->count(), 3);
        // The expected value is a list holding one empty field list: exactly one request, sent
        // without fields.
        QCOMPARE(formsTo(server, "/index/findCityByProvince"), QList<QStringList>{QStringList()});
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"),
                 QList<QStringList>{QStringList()});
        QCOMPARE(page.gartenCombo()->currentText(), QStringLiteral("Big"));

        // A city asks for its counties; on their arrival the county combo
        // still shows the placeholder, so kindergartens of no county again.
        server.clearRequests();
        page.cityCombo()->setCurrentIndex(1);
        QTRY_COMPARE(page.countyCombo()->count(), 2);
        QTRY_COMPARE(formsTo(server, "/index/findCountyByCity"),
                     QList<QStringList>{QStringList{"city=3301"}});
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        QTRY_VERIFY(requestsDone());
        QCOMPARE(formsTo(server, "/education/getAllKindergartens").last(), QStringList());

        // A county asks for its kindergartens.
        server.clearRequests();
        page.countyCombo()->setCurrentIndex(1);
        // The name proves the whole chain: city 3301 gave county code "3301-01", and that code
        // came back inside the kindergarten's name.
        QTRY_COMPARE(page.gartenCombo()->currentText(), QStringLiteral("In 3301-01"));
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"),
                 QList<QStringList>{QStringList{"county=3301-01"}});
        QCOMPARE(page.gartenCombo()->count(), 1);

        // "选择区县" again: kindergartens of no county.
        server.clearRequests();
        page.countyCombo()->setCurrentIndex(0);
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"),
                 QList<QStringList>{QStringList()});

        // "选择市" again leaves counties and kindergartens alone. A county
        // chosen afterwards does ask; once its request has come and every
        // job has ended, a stray one would have been recorded before it.
        QTRY_VERIFY(requestsDone());
        server.clearRequests();
        page.cityCombo()->setCurrentIndex(0);
        QCOMPARE(page.countyCombo()->count(), 2);
        QCOMPARE(page.gartenCombo()->count(), 2);
        page.countyCombo()->setCurrentIndex(1);
        QTRY_COMPARE(page.gartenCombo()->currentText(), QStringLiteral("In 3301-01"));
        QTRY_VERIFY(requestsDone());
        // Counts requests to every path, so a stray county or kindergarten request caused by the
        // placeholder would make it 2.
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"),
                 QList<QStringList>{QStringList{"county=3301-01"}});
    }

    // The reply to an earlier choice arriving last neither wins nor adds
    // its kindergartens to the newer list.
    void supersededKindergartenReply()
    {
        server.setHandler("/education/getAllKindergartens", [](const PlatformServer::Request &r) {
            if (r.formValue("county").isEmpty()) {
                // The delay turns the order round: the request without a county is sent first, but
                // its reply comes after the fast one.
                auto reply = envelope(J("[{'kindergartenId':1,'kindergartenName':'Old'}]"));
                reply.delayMs = 300;
                return reply;
            }
            return envelope(J("[{'kindergartenId':2,'kindergartenName':'New'}]"));
        });
        KMonitorAllFrame page;
        // Entries added by hand sit behind the placeholder at index 1, so a county can be chosen
        // at once, without waiting for region replies.
        page.cityCombo()->addItem(QStringLiteral("X"), QStringLiteral("1"));
        page.countyCombo()->addItem(QStringLiteral("Y"), QStringLiteral("1-1"));
        // Watching starts before the first request. The log line is the sign that the slow reply
        // came in and was dropped.
        LogCounter::watch(QStringLiteral("reply to a replaced request dropped: http://127.0.0.1"));
        page.enterFrame();                     // no county: slow
        page.countyCombo()->setCurrentIndex(1); // county: fast
        // Without this wait the combo would be checked before the slow reply arrives, and the test
        // would pass without having tried anything.
        QTRY_COMPARE(LogCounter::count().loadRelaxed(), 1);
        // Puts Qt's default message handler back, so later log output is no longer counted.
        qInstallMessageHandler(nullptr);
        QCOMPARE(page.gartenCombo()->count(), 1);
        QCOMPARE(page.gartenCombo()->itemText(0), QStringLiteral("New"));
    }

    // Follows one page through show, hide, show again, a new split count and a page change. After
    // each step it compares the live streams, the cells and the requests sent so far.
    void showStartsHideStops()
    {
        KMonitorAllFrame page;
        page.enterFrame();
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        page.show();
        // The reply lists three cameras for eight cells, so three streams run and five cells stay
        // without one.
        QTRY_COMPARE(RecordingFacade::live().size(), 3);
        QCOMPARE(page.videosFrame()->videoFrames().size(), 8);
        // The kindergarten id goes out whole: 1000000, not 1e+06.
        QCOMPARE(formsTo(server, "/video/listV2").value(0),
                 (QStringList{"pageNum=1", "kid=1000000", "pageSize=8"}));
        page.hide();
        // Checked without waiting: the streams must have stopped by the time hide() returns.
        QCOMPARE(RecordingFacade::live().size(), 0);
        QCOMPARE(page.videosFrame()->videoFrames().size(), 0);

        // Back on page 1 when shown again.
        page.show();
        QTRY_COMPARE(RecordingFacade::live().size(), 3);
        QCOMPARE(formsTo(server, "/video/listV2").size(), 2);

        // Split count 18: 18 cells and page size 18.
        page.splitCombo()->setCurrentText(QStringLiteral("18"));
        // The cells change within the call, while the request is awaited on the next line.
        QCOMPARE(page.videosFrame()->videoFrames().size(), 18);
        QTRY_COMPARE(formsTo(server, "/video/listV2").size(), 3);
        QCOMPARE(formsTo(server, "/video/listV2").last(),
                 (QStringList{"pageNum=1", "kid=1000000", "pageSize=18"}));
        // Three and not six: the streams of the replaced cells must not go on beside the new ones.
        QTRY_COMPARE(RecordingFacade::live().size(), 3);

        // The pager rebuilds the cells before asking: old streams stop first.
        emit page.videosFrame()->signalPageChanged(3);
        QCOMPARE(RecordingFacade::live().size(), 0);
        QTRY_COMPARE(formsTo(server, "/video/listV2").size(), 4);
        QCOMPARE(formsTo(server, "/video/listV2").last().first(), QStringLiteral("pageNum=3"));
    }

    // Clicks "确定" first without a kindergarten, which warns, then with the second one chosen,
    // which asks for its cameras.
    void sureButton()
    {
        KMonitorAllFrame page;
        QString warned;
        // Answers the dialog in place of a user and collects its label texts; 1 equals
        // QDialog::Accepted. The "?" marks a dialog without labels, so that even such a dialog
        // would be noticed by the isEmpty() check at the end.
        KSHARED::SetModalAnswerer([&warned](QDialog *d) -> std::optional<int> {
            warned = d->findChildren<QLabel *>().isEmpty() ? QStringLiteral("?") : QString();
            for (QLabel *l : d->findChildren<QLabel *>())
                warned += l->text();
            return 1;
        });
        page.sureButton()->click();
        QVERIFY(warned.contains(QStringLiteral("请选择幼儿园")));
        // The cells are built although no kindergarten is chosen; 8 is the preset split count.
        QCOMPARE(page.videosFrame()->videoFrames().size(), 8);

        page.enterFrame();
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        page.gartenCombo()->setCurrentIndex(1);
        warned.clear();
        page.sureButton()->click();
        // The record has not been cleared since the test began, so a size of 1 also shows that the
        // click which only warned sent no list request.
        QTRY_COMPARE(formsTo(server, "/video/listV2").size(), 1);
        QCOMPARE(formsTo(server, "/video/listV2").first(),
                 (QStringList{"pageNum=1", "kid=7", "pageSize=8"}));
        QVERIFY(warned.isEmpty());
    }

    // The kitchen page runs the same flow against its own list, whose request carries one more
    // field, "streamStyle=1".
    void kitchenPage()
    {
        KBrightKitchenStoveAllFrame page;
        page.enterFrame();
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        page.show();
        QTRY_COMPARE(RecordingFacade::live().size(), 3);
        QCOMPARE(formsTo(server, "/video/kitchenListV2").value(0),
                 (QStringList{"pageNum=1", "kid=1000000", "pageSize=8", "streamStyle=1"}));
        QCOMPARE(page.videosFrame()->videoFrames().value(1)->videoFrame()->getMonitorLevel(),
                 KSHARED::KBaseVideoFrame::NoShowIcon);
    }

    void importentPage()
    {
        // Replaces the default reply: this page reads its list from "pageInfo" and its totals from
        // a "count" object beside it. Here videoNum 2 is what the area count label shows.
        server.setReply("/video/listFollowV2",
                        envelope("{\"pageInfo\":" + cameras(2, "qbmp://h/i") + ",\"count\":{\"videoNum\":2}}"));
        KMonitorImportentFrame page;
        // Its region requests leave at construction.
        QTRY_COMPARE(page.gartenCombo()->count(), 2);
        QCOMPARE(page.importentCountLabel()->text(), QString());
        page.show();
        QTRY_COMPARE(page.importentAreaCountLabel()->text(), QStringLiteral("2"));
        // No "kidNum" in the count: unknown, so nothing is shown.
        QCOMPARE(page.importentCountLabel()->text(), QString());
        QCOMPARE(page.videosFrame()->videoFrames().value(1)->videoFrame()->getMonitorLevel(),
                 KSHARED::KBaseVideoFrame::ShowInImportant);
        // The first load has to end before requests are counted, or a late one would be taken for
        // an effect of the dialog.
        QTRY_VERIFY(requestsDone());

        // Cancelling the dialog changes nothing; accepting reloads page 1.
        const int before = formsTo(server, "/video/listFollowV2").size();
        int answer = QDialog::Rejected;
        bool opened = false;
        // `answer` is captured by reference, so setting it later changes what the next dialog
        // returns. The cast tells the area dialog from another one, such as a message box.
        KSHARED::SetModalAnswerer([&](QDialog *d) -> std::optional<int> {
            opened = qobject_cast<KMonitorAreaDialog *>(d) != nullptr;
            return answer;
        });
        page.managerButton()->click();
        QVERIFY(opened);
        QTRY_VERIFY(requestsDone());
        // Compared only after the requests have ended, so a reload started by the cancelled dialog
        // would have been recorded by now.
        QCOMPARE(formsTo(server, "/video/listFollowV2").size(), before);
        answer = QDialog::Accepted;
        page.managerButton()->click();
        QTRY_COMPARE(formsTo(server, "/video/listFollowV2").size(), before + 1);
        QCOMPARE(formsTo(server, "/video/listFollowV2").last().first(), QStringLiteral("pageNum=1"));
    }
};

// The pages are widgets and need a QApplication, which this macro creates.
QTEST_MAIN(TestMonitorPages)
#include "tst_monitorpages.moc"

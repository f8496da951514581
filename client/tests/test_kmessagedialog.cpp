// The upgrade log: the first list request, the list and pager from a reply,
// opening an entry and going back, failures, and late entry replies.
#include "kmessagedetailsframe.h"
#include "kmessagedialog.h"
#include "kmessageitemframe.h"
#include "kmessagelistframe.h"

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/kpagewt.h"

#include "clienttest.h"
#include "platformserver.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThreadPool>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

using KCLIENT::KMessageDetailsFrame;
using vktest::PlatformServer;

namespace {

// Builds the inner result object of a list reply. The total, page number and page count are free
// values and need not fit the number of rows, so 25 entries on 3 pages can be claimed with only 3
// rows sent.
QByteArray listResult(int total, int pageNum, int pages, int rows)
{
    QByteArray list;
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            list += ',';
        // Row 0 gets id 7, title 版本7 and month 01, row 1 gets id 8 and month 02. Both %1 places
        // are filled by the first arg. The month has a fixed leading zero, so dates stay valid up
        // to 9 rows.
        list += QStringLiteral(R"({"upgradeId":%1,"owner":"o","title":"版本%1","content":"","releaseTime":"2026-0%2-01"})")
                    .arg(i + 7)
                    .arg(i + 1)
                    .toUtf8();
    }
    return QStringLiteral(R"({"total":%1,"pageNum":%2,"pages":%3,"list":[)").arg(total).arg(pageNum).arg(pages).toUtf8()
        + list + "]}";
}

// Page `page` of three, its rows titled after the page.
QByteArray pageOfThree(int page)
{
    // Ids are page * 10 + row, so row 3 of page 2 is 23 and no id occurs on two pages. Three rows
    // on each of three pages match the total of 9.
    QByteArray list;
    for (int i = 1; i <= 3; ++i)
        list += QStringLiteral(R"(%1{"upgradeId":%2,"owner":"o","title":"第%3页第%4条","content":"","releaseTime":"2026-01-01"})")
                    .arg(i > 1 ? "," : "")
                    .arg(page * 10 + i)
                    .arg(page)
                    .arg(i)
                    .toUtf8();
    return QStringLiteral(R"({"total":9,"pageNum":%1,"pages":3,"list":[)").arg(page).toUtf8() + list + "]}";
}

// An empty list or a row without its widget gives an empty string and no crash, so the tests can
// poll this while the list is being filled again.
QString firstTitle(QListWidget *list)
{
    if (list->count() == 0)
        return QString();
    auto *row = qobject_cast<KCLIENT::KMessageItemFrame *>(list->itemWidget(list->item(0)));
    return row ? row->title() : QString();
}

// Every request job has ended and what it sent back was delivered.
bool settled()
{
    // Waits for the pool first and handles events afterwards, because a job posts its result
    // before it ends. The second round takes what handling the first one led to.
    if (!QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 20000))
        return false;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return true;
}

// The HTML the view shows now.
QString shownHtml(QWebEngineView *view)
{
    QString html;
    bool done = false;
    // toHtml answers later through the callback, so the event loop must run until done is set.
    view->page()->toHtml([&](const QString &text) {
        html = text;
        done = true;
    });
    // The text returned on a timeout contains none of the entries looked for, so the caller's
    // check fails and can print the reason.
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return QStringLiteral("<no answer from the page>");
    return html;
}

// Walks the layout and not the child list, so the texts come in the order they are shown and a
// label no longer in the layout is not counted. Items that are not labels, such as spacers, are
// skipped.
QStringList navTexts(QWidget *dialog)
{
    QStringList texts;
    QWidget *nav = dialog->findChild<QWidget *>(QStringLiteral("navFrame"));
    auto *row = qobject_cast<QBoxLayout *>(nav->layout());
    for (int i = 0; i < row->count(); ++i)
        if (auto *l = qobject_cast<QLabel *>(row->itemAt(i)->widget()))
            texts << l->text();
    return texts;
}

} // namespace

// The dialogs are never shown. Each sends its first list request by being constructed, so the
// server's replies have to be set up before that.
class TestKMessageDialog : public QObject
{
    Q_OBJECT

private:
    PlatformServer m_server;

    // Compares the exact path and returns copies, so a result that was fetched earlier does not
    // grow when more requests arrive.
    QList<PlatformServer::Request> requestsTo(const QByteArray &path) const
    {
        QList<PlatformServer::Request> out;
        for (const PlatformServer::Request &r : m_server.requests())
            if (r.path == path)
                out << r;
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.start());
        KSHARED::SetServerAddr(m_server.address());
        KSHARED::SetToken(QStringLiteral("tok"));
        // Answers the dialogs that failures bring up, which would otherwise wait for a user.
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(1); });
    }

    void init()
    {
        // Clears only the recorded requests, which lets each test count from zero. Replies are set
        // by each test itself.
        m_server.clearRequests();
    }

    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        QCoreApplication::processEvents();
    }

    void listThenDetailThenBack()
    {
        m_server.setReply(QStringLiteral("/index/listUpgradeInfo"),
                          PlatformServer::Reply::envelope(0, listResult(25, 1, 3, 3)));
        m_server.setReply(QStringLiteral("/index/getUpgradeInfo"),
                          PlatformServer::Reply::envelope(0, R"({"upgradeId":8,"content":"<p>notes</p>"})"));
        KCLIENT::KMessageDialog dialog;
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidget"));
        auto *pager = dialog.findChild<KSHARED::KPageWt *>(QStringLiteral("pageFrame"));
        auto *back = dialog.findChild<QPushButton *>(QStringLiteral("buttonBack"));

        // Rows appear only after the reply was read, so once there are three, the request itself
        // is certain to be recorded.
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 5000);
        const QList<PlatformServer::Request> first = requestsTo("/index/listUpgradeInfo");
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().body, QByteArray("pageNum=1"));
        QCOMPARE(pager->currentPage(), 1);
        QCOMPARE(navTexts(&dialog), QStringList{QStringLiteral("日志列表")});
        // isVisible would be false for everything in a dialog that is not shown. isVisibleTo asks
        // whether the button would be seen if the dialog were.
        QVERIFY(!back->isVisibleTo(&dialog));

        // The second row's title button opens entry 8.
        auto *row = qobject_cast<KCLIENT::KMessageItemFrame *>(list->itemWidget(list->item(1)));
        QVERIFY(row != nullptr);
        // listResult numbers its rows from 7, so the row at index 1 is entry 8. This id must then
        // turn up in the request body.
        QCOMPARE(row->upgradeId(), 8);
        row->findChild<QPushButton *>()->click();
        // The page changes at the click, before the entry has arrived. Index 1 is the entry, 0 the
        // list.
        QCOMPARE(dialog.currentPage(), 1);
        QVERIFY(back->isVisibleTo(&dialog));
        // The title comes from the row that was pressed, since the reply set up above carries
        // none.
        QCOMPARE(navTexts(&dialog), (QStringList{QStringLiteral("日志列表"), "/", QStringLiteral("版本8")}));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/index/getUpgradeInfo").size(), 1, 5000);
        QCOMPARE(requestsTo("/index/getUpgradeInfo").first().body, QByteArray("upgradeId=8"));

        back->click();
        QCOMPARE(dialog.currentPage(), 0);
        QVERIFY(!back->isVisibleTo(&dialog));
        QCOMPARE(navTexts(&dialog), QStringList{QStringLiteral("日志列表")});
        // Still the one request from the start: going back shows the rows already there and does
        // not fetch them again.
        QCOMPARE(requestsTo("/index/listUpgradeInfo").size(), 1);
    }

    // Page 2 asked, then page 3 while page 2's reply is held back: the late
    // page 2 changes neither the rows nor the pager.
    void latePageReplyDropped()
    {
        const QString path = QStringLiteral("/index/listUpgradeInfo");
        // A handler and not a fixed reply, because the answer has to show which page was asked
        // for.
        m_server.setHandler(path, [](const PlatformServer::Request &r) {
            return PlatformServer::Reply::envelope(0, pageOfThree(r.formValue(QStringLiteral("pageNum")).toInt()));
        });
        vktest::LogCapture::install();
        // Drops lines from earlier tests, so the message looked for below can only come from this
        // one.
        vktest::LogCapture::clear();
        KCLIENT::KMessageDialog dialog;
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("listWidget"));
        auto *pager = dialog.findChild<KSHARED::KPageWt *>(QStringLiteral("pageFrame"));
        QTRY_COMPARE_WITH_TIMEOUT(firstTitle(list), QStringLiteral("第1页第1条"), 20000);

        // Holding starts before page 2 is asked for and ends only once its reply is known to be
        // held. Page 3 is then answered at once, while the reply for page 2 stays behind until it
        // is released.
        m_server.holdReplies(path, true);
        emit pager->signalPageChanged(2);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldReplyCount(path), 1, 20000);
        m_server.holdReplies(path, false);
        emit pager->signalPageChanged(3);
        QTRY_COMPARE_WITH_TIMEOUT(firstTitle(list), QStringLiteral("第3页第1条"), 20000);
        QCOMPARE(pager->currentPage(), 3);
        QCOMPARE(m_server.releaseHeldReplies(path), 1);
        // Without this wait the checks below could pass simply because the late reply had not
        // arrived yet.
        QVERIFY(settled());
        QCOMPARE(firstTitle(list), QStringLiteral("第3页第1条"));
        QCOMPARE(pager->currentPage(), 3);
        // Unchanged rows alone would not show that the reply came in at all. The log line does,
        // and it names the address of the request.
        QVERIFY(vktest::LogCapture::contains(
            QStringLiteral("reply to a replaced request dropped: http://%1%2").arg(m_server.address(), path)));
        // Gives Qt's own message output back to the tests that follow.
        qInstallMessageHandler(nullptr);
    }

    // An entry opened while the one before is still being fetched: the late
    // reply does not name its entry, and is dropped all the same.
    void lateDetailDropped()
    {
        const QString path = QStringLiteral("/index/getUpgradeInfo");
        // The reply carries no upgradeId, and readDetailReply takes such a reply as content.
        // Comparing ids cannot stop the late one here, so it has to be recognised by the request
        // it belongs to.
        m_server.setHandler(path, [](const PlatformServer::Request &r) {
            return PlatformServer::Reply::envelope(
                0, QStringLiteral(R"({"content":"<p>entry %1</p>"})").arg(r.formValue(QStringLiteral("upgradeId"))).toUtf8());
        });
        vktest::LogCapture::install();
        vktest::LogCapture::clear();
        // The frame is used on its own, without the dialog around it.
        KMessageDetailsFrame frame;
        m_server.holdReplies(path, true);
        frame.loadDetail(4, QStringLiteral("四"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldReplyCount(path), 1, 20000);
        m_server.holdReplies(path, false);
        frame.loadDetail(5, QStringLiteral("五"));
        // Setting the page is asynchronous too, so the HTML is read again and again until entry 5
        // is in it.
        QTRY_VERIFY_WITH_TIMEOUT(shownHtml(frame.webView()).contains(QStringLiteral("entry 5")), 20000);
        QCOMPARE(m_server.releaseHeldReplies(path), 1);
        QVERIFY(settled());
        QVERIFY(vktest::LogCapture::contains(
            QStringLiteral("reply to a replaced request dropped: http://%1%2").arg(m_server.address(), path)));
        // Read once, so both conditions look at the same state and a failure prints exactly the
        // text that was tested.
        const QString html = shownHtml(frame.webView());
        QVERIFY2(html.contains(QStringLiteral("entry 5")) && !html.contains(QStringLiteral("entry 4")), qPrintable(html));
        qInstallMessageHandler(nullptr);
    }

    void refusedListEmptiesTheList()
    {
        m_server.setReply(QStringLiteral("/index/listUpgradeInfo"),
                          PlatformServer::Reply::envelope(-3, "null", "no", "dbg"));
        KCLIENT::KMessageDialog dialog;
        // The list is empty from the start, so a count of 0 means something only after the request
        // was made, its job has ended and the refusal was delivered.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        QCoreApplication::processEvents();
        QCOMPARE(dialog.findChild<QListWidget *>(QStringLiteral("listWidget"))->count(), 0);
    }

    void parseList_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("entries");
        QTest::newRow("three") << QByteArray(R"({"status":0,"result":)" + listResult(3, 1, 1, 3) + "}") << 3;
        // Three elements, one of them an object, give one entry. The total of 2 in the reply has
        // no say in it.
        QTest::newRow("elements that are not objects are skipped")
            << QByteArray(R"({"status":0,"result":{"total":2,"list":[1,{"title":"t"},"x"]}})") << 1;
        QTest::newRow("list not an array") << QByteArray(R"({"status":0,"result":{"list":{}}})") << 0;
        // The list does hold an object, so 0 shows that the status is looked at before the list.
        QTest::newRow("negative status") << QByteArray(R"({"status":-1,"result":{"list":[{}]}})") << 0;
        QTest::newRow("not JSON") << QByteArray("<html>") << 0;
    }

    void parseList()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, entries);
        QCOMPARE(KCLIENT::KMessageListFrame::parseList(reply).size(), entries);
    }

    void detailReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("html");
        QTest::newRow("the entry shown")
            << QByteArray(R"({"status":0,"result":{"upgradeId":5,"content":"<b>x</b>"}})")
            << int(KMessageDetailsFrame::ReplyContent) << "<b>x</b>";
        // The reader is called for entry 5, so id 4 belongs to an entry no longer shown. It is
        // ignored and not reported as a failure.
        QTest::newRow("late reply for another entry is dropped")
            << QByteArray(R"({"status":0,"result":{"upgradeId":4,"content":"old"}})")
            << int(KMessageDetailsFrame::ReplyIgnored) << "";
        QTest::newRow("reply without an id is shown")
            << QByteArray(R"({"status":0,"result":{"content":"c"}})") << int(KMessageDetailsFrame::ReplyContent)
            << "c";
        QTest::newRow("no content gives an empty page")
            << QByteArray(R"({"status":0,"result":{"upgradeId":5}})") << int(KMessageDetailsFrame::ReplyContent)
            << "";
        QTest::newRow("refused") << QByteArray(R"({"status":-2,"message":"m"})")
                                 << int(KMessageDetailsFrame::ReplyRefused) << "";
        // Only a status that is present and good counts as success; an empty result with no status
        // is treated like a refusal.
        QTest::newRow("missing status counts as refused")
            << QByteArray(R"({"result":{}})") << int(KMessageDetailsFrame::ReplyRefused) << "";
        // Text that cannot be parsed is ignored, where a readable reply with a bad status is
        // refused.
        QTest::newRow("not JSON") << QByteArray("oops") << int(KMessageDetailsFrame::ReplyIgnored) << "";
    }

    void detailReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, kind);
        QFETCH(QString, html);
        QString shown;
        // The kind goes through int on both sides because the data column holds plain ints.
        QCOMPARE(int(KMessageDetailsFrame::readDetailReply(reply, 5, &shown)), kind);
        // Checked for every kind, so a reply that is ignored or refused must leave no text behind,
        // not even the "old" of the late one.
        QCOMPARE(shown, html);
    }
};

QTEST_MAIN(TestKMessageDialog)
#include "test_kmessagedialog.moc"

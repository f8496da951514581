// The upgrade log: the first list request, the list and pager from a reply,
// opening an entry and going back, failures, and late entry replies.
#include "kmessagedetailsframe.h"
#include "kmessagedialog.h"
#include "kmessageitemframe.h"
#include "kmessagelistframe.h"

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"
#include "kshared/kpagewt.h"

#include "platformserver.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThreadPool>
#include <QtTest>

using KCLIENT::KMessageDetailsFrame;
using vktest::PlatformServer;

namespace {

QByteArray listResult(int total, int pageNum, int pages, int rows)
{
    QByteArray list;
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            list += ',';
        list += QStringLiteral(R"({"upgradeId":%1,"owner":"o","title":"版本%1","content":"","releaseTime":"2026-0%2-01"})")
                    .arg(i + 7)
                    .arg(i + 1)
                    .toUtf8();
    }
    return QStringLiteral(R"({"total":%1,"pageNum":%2,"pages":%3,"list":[)").arg(total).arg(pageNum).arg(pages).toUtf8()
        + list + "]}";
}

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

class TestKMessageDialog : public QObject
{
    Q_OBJECT

private:
    PlatformServer m_server;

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
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(1); });
    }

    void init()
    {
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

        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 5000);
        const QList<PlatformServer::Request> first = requestsTo("/index/listUpgradeInfo");
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().body, QByteArray("pageNum=1"));
        QCOMPARE(pager->currentPage(), 1);
        QCOMPARE(navTexts(&dialog), QStringList{QStringLiteral("日志列表")});
        QVERIFY(!back->isVisibleTo(&dialog));

        // The second row's title button opens entry 8.
        auto *row = qobject_cast<KCLIENT::KMessageItemFrame *>(list->itemWidget(list->item(1)));
        QVERIFY(row != nullptr);
        QCOMPARE(row->upgradeId(), 8);
        row->findChild<QPushButton *>()->click();
        QCOMPARE(dialog.currentPage(), 1);
        QVERIFY(back->isVisibleTo(&dialog));
        QCOMPARE(navTexts(&dialog), (QStringList{QStringLiteral("日志列表"), "/", QStringLiteral("版本8")}));
        QTRY_COMPARE_WITH_TIMEOUT(requestsTo("/index/getUpgradeInfo").size(), 1, 5000);
        QCOMPARE(requestsTo("/index/getUpgradeInfo").first().body, QByteArray("upgradeId=8"));

        back->click();
        QCOMPARE(dialog.currentPage(), 0);
        QVERIFY(!back->isVisibleTo(&dialog));
        QCOMPARE(navTexts(&dialog), QStringList{QStringLiteral("日志列表")});
        QCOMPARE(requestsTo("/index/listUpgradeInfo").size(), 1);
    }

    void refusedListEmptiesTheList()
    {
        m_server.setReply(QStringLiteral("/index/listUpgradeInfo"),
                          PlatformServer::Reply::envelope(-3, "null", "no", "dbg"));
        KCLIENT::KMessageDialog dialog;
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
        QTest::newRow("elements that are not objects are skipped")
            << QByteArray(R"({"status":0,"result":{"total":2,"list":[1,{"title":"t"},"x"]}})") << 1;
        QTest::newRow("list not an array") << QByteArray(R"({"status":0,"result":{"list":{}}})") << 0;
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
        QTest::newRow("missing status counts as refused")
            << QByteArray(R"({"result":{}})") << int(KMessageDetailsFrame::ReplyRefused) << "";
        QTest::newRow("not JSON") << QByteArray("oops") << int(KMessageDetailsFrame::ReplyIgnored) << "";
    }

    void detailReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, kind);
        QFETCH(QString, html);
        QString shown;
        QCOMPARE(int(KMessageDetailsFrame::readDetailReply(reply, 5, &shown)), kind);
        QCOMPARE(shown, html);
    }
};

QTEST_MAIN(TestKMessageDialog)
#include "test_kmessagedialog.moc"

// The one request helper pages use: tickets handed out by a guard, and a
// reply applied only while its ticket is the guard's latest, whichever order
// the server answers in.
#include "kshared/kfun.h"
#include "kshared/kpostform.h"
#include "kshared/krequestguard.h"

#include "clienttest.h"
#include "platformserver.h"

#include <QThreadPool>
#include <QtTest>

#include <functional>
#include <memory>

using namespace KSHARED;
using vktest::PlatformServer;

namespace {

// A page with one slot by name, for the SLOT() form of PostForm.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<QByteArray> applied;
public slots:
    void slotBack(const QByteArray &bytes) { applied << bytes; }
};

// Answers each request with its own "n" field, so a reply names its request.
PlatformServer::Reply echoN(const PlatformServer::Request &request)
{
    return PlatformServer::Reply::json(request.formValue(QStringLiteral("n")).toUtf8());
}

} // namespace

class TestKPostForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        vktest::LogCapture::install();
        QVERIFY(m_server.start());
        SetServerAddr(m_server.address());
        m_server.setHandler(QStringLiteral("/echo"), echoN);
        // Held replies tie up a pool thread each.
        QThreadPool::globalInstance()->setMaxThreadCount(qMax(8, QThreadPool::globalInstance()->maxThreadCount()));
    }

    void cleanup()
    {
        m_server.holdReplies(QStringLiteral("/echo"), false);
        m_server.releaseHeldReplies(QStringLiteral("/echo"));
        QTRY_VERIFY_WITH_TIMEOUT(vktest::requestsDone(), 20000);
        vktest::LogCapture::clear();
    }

    void tickets_data()
    {
        QTest::addColumn<int>("issued");          // tickets taken from one guard
        QTest::addColumn<bool>("dropAfter");      // dropOutstanding after them
        QTest::addColumn<bool>("guardGone");      // the guard destroyed after them
        QTest::addColumn<QList<bool>>("current"); // each ticket's isCurrent()
        QTest::newRow("only the latest of three is current") << 3 << false << false << QList<bool>{false, false, true};
        QTest::newRow("one ticket stays current") << 1 << false << false << QList<bool>{true};
        QTest::newRow("dropping what is outstanding") << 2 << true << false << QList<bool>{false, false};
        QTest::newRow("a guard that is gone") << 1 << false << true << QList<bool>{false};
    }

    void tickets()
    {
        QFETCH(int, issued);
        QFETCH(bool, dropAfter);
        QFETCH(bool, guardGone);
        QFETCH(QList<bool>, current);
        auto guard = std::make_unique<KRequestGuard>();
        QList<KRequestTicket> tickets;
        for (int i = 0; i < issued; ++i)
            tickets << guard->issue();
        if (dropAfter)
            guard->dropOutstanding();
        if (guardGone)
            guard.reset();
        QList<bool> seen;
        for (const KRequestTicket &ticket : tickets)
            seen << ticket.isCurrent();
        QCOMPARE(seen, current);
        // A request made without a guard is never replaced.
        QVERIFY(KRequestTicket().isCurrent());
    }

    // Two requests through one guard answered in reverse order: only the
    // second reply is applied, the first is dropped with a log line; without
    // a guard both are applied as they come.
    void repliesInReverseOrder_data()
    {
        QTest::addColumn<bool>("guarded");
        QTest::addColumn<bool>("bySlotName");
        QTest::addColumn<QList<QByteArray>>("applied");
        QTest::newRow("guard, function") << true << false << QList<QByteArray>{"2"};
        QTest::newRow("guard, slot by name") << true << true << QList<QByteArray>{"2"};
        QTest::newRow("no guard, function") << false << false << QList<QByteArray>{"2", "1"};
        QTest::newRow("no guard, slot by name") << false << true << QList<QByteArray>{"2", "1"};
    }

    void repliesInReverseOrder()
    {
        QFETCH(bool, guarded);
        QFETCH(bool, bySlotName);
        QFETCH(QList<QByteArray>, applied);
        Receiver receiver;
        KRequestGuard guard;
        auto post = [&](const char *n) {
            const KFormFields form{{QStringLiteral("n"), QLatin1String(n)}};
            KRequestGuard *g = guarded ? &guard : nullptr;
            if (bySlotName)
                PostForm(&receiver, QStringLiteral("echo"), form, SLOT(slotBack(QByteArray)), g);
            else
                PostForm(&receiver, QStringLiteral("echo"), form,
                         [&receiver](const QByteArray &bytes) { receiver.slotBack(bytes); }, g);
        };
        m_server.holdReplies(QStringLiteral("/echo"), true);
        post("1");
        QTRY_COMPARE(m_server.heldReplyCount(QStringLiteral("/echo")), 1);
        m_server.holdReplies(QStringLiteral("/echo"), false);
        post("2");
        QTRY_COMPARE(receiver.applied, QList<QByteArray>{"2"});
        QCOMPARE(m_server.releaseHeldReplies(QStringLiteral("/echo")), 1);
        if (guarded)
            QTRY_VERIFY(vktest::LogCapture::contains(
                QStringLiteral("reply to a replaced request dropped: http://%1/echo").arg(m_server.address())));
        else
            QTRY_COMPARE(receiver.applied.size(), 2);
        QTRY_VERIFY(vktest::requestsDone());
        QCoreApplication::processEvents();
        QCOMPARE(receiver.applied, applied);
    }

    // A request that cannot start at once says so: its send line comes only
    // when a thread is free, and a log ending on a send is read with that.
    void waitForAThreadIsLogged()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        Receiver receiver;
        m_server.holdReplies(QStringLiteral("/echo"), true);
        PostForm(&receiver, QStringLiteral("echo"), {{QStringLiteral("n"), QStringLiteral("1")}},
                 SLOT(slotBack(QByteArray)));
        QTRY_COMPARE(m_server.heldReplyCount(QStringLiteral("/echo")), 1);
        QVERIFY(!vktest::LogCapture::contains(QStringLiteral("request waits")));
        PostForm(&receiver, QStringLiteral("echo"), {{QStringLiteral("n"), QStringLiteral("2")}},
                 SLOT(slotBack(QByteArray)));
        QVERIFY(vktest::LogCapture::contains(
            QStringLiteral("request waits for a free request thread ( 1 busy): /echo")));
        m_server.holdReplies(QStringLiteral("/echo"), false);
        m_server.releaseHeldReplies(QStringLiteral("/echo"));
        QTRY_COMPARE(receiver.applied.size(), 2);
        QTRY_VERIFY(vktest::requestsDone());
        pool->setMaxThreadCount(threads);
    }

    // The address of a dropped reply is logged as every request address is.
    void droppedReplyAddressMasked()
    {
        detail::LogDroppedReply(QStringLiteral("http://h/list?accessToken=tk-DROPPED&pageNum=2"));
        QVERIFY(vktest::LogCapture::contains(QStringLiteral("http://h/list?accessToken=&pageNum=2")));
        QVERIFY(!vktest::LogCapture::contains(QStringLiteral("tk-DROPPED")));
    }

    // The reply of a request whose receiver is gone reaches nothing.
    void receiverGoneGetsNothing()
    {
        auto receiver = std::make_unique<Receiver>();
        bool called = false;
        m_server.holdReplies(QStringLiteral("/echo"), true);
        PostForm(receiver.get(), QStringLiteral("echo"), {{QStringLiteral("n"), QStringLiteral("1")}},
                 [&called](const QByteArray &) { called = true; });
        QTRY_COMPARE(m_server.heldReplyCount(QStringLiteral("/echo")), 1);
        receiver.reset();
        // A later request with a live receiver must come back, so the first
        // reply would have arrived by then.
        Receiver later;
        m_server.holdReplies(QStringLiteral("/echo"), false);
        QCOMPARE(m_server.releaseHeldReplies(QStringLiteral("/echo")), 1);
        PostForm(&later, QStringLiteral("echo"), {{QStringLiteral("n"), QStringLiteral("2")}},
                 SLOT(slotBack(QByteArray)));
        QTRY_COMPARE(later.applied, QList<QByteArray>{"2"});
        QTRY_VERIFY(vktest::requestsDone());
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

private:
    PlatformServer m_server;
};

QTEST_MAIN(TestKPostForm)
#include "test_kpostform.moc"

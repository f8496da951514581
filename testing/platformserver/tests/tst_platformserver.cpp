#include "platformserver.h"

#include <QtTest>

using vktest::PlatformServer;

class TstPlatformServer : public QObject
{
    Q_OBJECT
private slots:
    void startsOnFreePort();
};

void TstPlatformServer::startsOnFreePort()
{
    PlatformServer server;
    QVERIFY(server.start());
    QVERIFY(server.port() != 0);
    QCOMPARE(server.address(), QStringLiteral("127.0.0.1:%1").arg(server.port()));
}

QTEST_GUILESS_MAIN(TstPlatformServer)
#include "tst_platformserver.moc"

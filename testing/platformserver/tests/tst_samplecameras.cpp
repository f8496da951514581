// The sample data served as a server keeps it: camera lists cut into pages,
// an important list that follow, unfollow and a saved tree change, and new
// passwords refused by their length.

#include "platformserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtTest>

using vktest::PlatformServer;

class TstSampleCameras : public QObject
{
    Q_OBJECT

    PlatformServer m_server;
    QNetworkAccessManager m_nam;

    QJsonObject post(const QString& path, const QByteArray& form)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(m_server.address(), path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply* reply = m_nam.post(request, form);
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000))
            return QJsonObject();
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return o;
    }
    // The page object of a list reply (the result or its "pageInfo").
    static QJsonObject pageOf(const QJsonObject& reply)
    {
        const QJsonObject result = reply.value("result").toObject();
        return result.contains("pageInfo") ? result.value("pageInfo").toObject() : result;
    }
    static QStringList names(const QJsonObject& page)
    {
        QStringList out;
        for (const QJsonValue& v : page.value("list").toArray())
            out << v.toObject().value("deviceGuid").toString();
        return out;
    }
    QMap<QString, int> evrIds()
    {
        QMap<QString, int> out;
        for (const QJsonValue& v : pageOf(post("/video/listV2", "pageNum=1&kid=1000001&pageSize=1000"))
                                       .value("list")
                                       .toArray())
            out.insert(v.toObject().value("deviceGuid").toString(), v.toObject().value("evrId").toInt());
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(m_server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(m_server.start());
    }
    void cleanup() { m_server.stop(); }

    void pagesOfTheWholeList_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<int>("pageNum");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("cameras");
        QTest::newRow("first page of 8") << QByteArray("pageNum=1&kid=1000001&pageSize=8") << 1 << 5
                                         << QStringList{"DEV0001", "DEV0002", "DEV0003", "DEV0004",
                                                        "DEV0005", "DEV0006", "DEV0007", "DEV0008"};
        QTest::newRow("second page of 8") << QByteArray("pageNum=2&kid=1000001&pageSize=8") << 2 << 5
                                          << QStringList{"DEV0009", "DEV0010", "DEV0011", "DEV0012",
                                                         "DEV0013", "DEV0014", "DEV0015", "DEV0016"};
        QTest::newRow("last page holds the rest")
            << QByteArray("pageNum=3&kid=1000001&pageSize=16") << 3 << 3
            << QStringList{"DEV0133", "DEV0134", "DEV0135", "DEV0136"};
        QTest::newRow("one camera per page, as the single view asks")
            << QByteArray("pageNum=7&kid=1000001&pageSize=1&streamStyle=1") << 7 << 36
            << QStringList{"DEV0007"};
        QTest::newRow("a page past the end is the last one")
            << QByteArray("pageNum=9&pageSize=8") << 5 << 5
            << QStringList{"DEV0133", "DEV0134", "DEV0135", "DEV0136"};
    }
    void pagesOfTheWholeList()
    {
        QFETCH(QByteArray, form);
        const QJsonObject page = pageOf(post("/video/listV2", form));
        QCOMPARE(page.value("total").toInt(), 36);
        QTEST(page.value("pageNum").toInt(), "pageNum");
        QTEST(page.value("pages").toInt(), "pages");
        QTEST(names(page), "cameras");
        QCOMPARE(page.value("hasNextPage").toBool(), page.value("pageNum").toInt() < page.value("pages").toInt());
    }

    void followUnfollowAndSaveChangeLaterLists()
    {
        QCOMPARE(names(pageOf(post("/video/listFollowV2", "pageNum=1&kid=1000001&pageSize=18"))),
                 (QStringList{"DEV0001", "DEV0002", "DEV0003", "DEV0004", "DEV0041", "DEV0042"}));

        // Follow: the camera carries an id in the whole list and joins the
        // important list.
        QCOMPARE(post("/video/addFollow", "kid=1000001&deviceGuid=DEV0009&areaId=103&channelNo=1")
                     .value("status")
                     .toInt(-9),
                 0);
        const int id = evrIds().value("DEV0009");
        QVERIFY(id > 0);
        QCOMPARE(names(pageOf(post("/video/listFollowV2", "pageNum=1&pageSize=18"))),
                 (QStringList{"DEV0001", "DEV0002", "DEV0003", "DEV0004", "DEV0041", "DEV0042",
                              "DEV0009"}));
        // Pages of the important list.
        QCOMPARE(names(pageOf(post("/video/listFollowV2", "pageNum=2&pageSize=4"))),
                 (QStringList{"DEV0041", "DEV0042", "DEV0009"}));
        QCOMPARE(post("/video/addFollow", "deviceGuid=NOPE").value("status").toInt(), -1);

        // Unfollow by that id.
        QCOMPARE(post("/video/deleteFollow", "evrId=" + QByteArray::number(id)).value("status").toInt(-9), 0);
        QCOMPARE(evrIds().value("DEV0009"), -1);
        QCOMPARE(post("/video/deleteFollow", "evrId=" + QByteArray::number(id)).value("status").toInt(), -1);

        // A saved tree is the new important list, and the tree shows it.
        QCOMPARE(post("/video/saveListVideo",
                      "kidAreaChannel=1000001%3A6%3A100%3ADEV0006&kidAreaChannel=1000001%3A2%3A102%3ADEV0002")
                     .value("status")
                     .toInt(-9),
                 0);
        QCOMPARE(names(pageOf(post("/video/listFollowV2", "pageNum=1&pageSize=18"))),
                 (QStringList{"DEV0006", "DEV0002"}));
        const QMap<QString, int> ids = evrIds();
        QVERIFY(ids.value("DEV0006") > 0);
        QCOMPARE(ids.value("DEV0001"), -1);
        QStringList checked;
        for (const QJsonValue& v : post("/video/getEducationVideoTree", QByteArray()).value("result").toArray())
            if (v.toObject().value("checked").toInt() == 1)
                checked << v.toObject().value("guid").toString();
        checked.sort();
        QCOMPARE(checked, (QStringList{"DEV0002", "DEV0006"}));
    }

    void newPasswordJudged_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::newRow("empty is refused") << QString() << -1;
        QTest::newRow("not a digest is refused") << QStringLiteral("plain") << -1;
        QTest::newRow("a digest of six characters is taken") << QStringLiteral("abc123") << 0;
    }
    void newPasswordJudged()
    {
        QFETCH(QString, password);
        QFETCH(int, status);
        const QString digest = password == QLatin1String("plain")
                                   ? password
                                   : vktest::passwordDigest(QString::fromLatin1(vktest::kDefaultPasswordSalt),
                                                            password);
        const QJsonObject reply =
            post("/index/changePwd", "opassword=x&npassword=" + digest.toLatin1());
        QCOMPARE(reply.value("status").toInt(-9), status);
        if (status != 0)
            QCOMPARE(reply.value("message").toString(), QStringLiteral("密码长度应为6-20位"));
    }
};

QTEST_GUILESS_MAIN(TstSampleCameras)
#include "tst_samplecameras.moc"

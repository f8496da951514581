// Sample routes that answer by form field, replies held back and released
// by a test, and the information module's sample data as the demo serves it.

#include "platformserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vktest::PlatformServer;

class TstPlatformSamples : public QObject
{
    Q_OBJECT

    PlatformServer m_server;
    QNetworkAccessManager m_nam;

    QNetworkReply *post(const QString &path, const QByteArray &form)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(m_server.address(), path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return m_nam.post(request, form);
    }

    QByteArray answer(const QString &path, const QByteArray &form, int *status = nullptr)
    {
        std::unique_ptr<QNetworkReply> reply(post(path, form));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !done.wait(10000))
            return "<no answer>";
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return reply->readAll();
    }

    QJsonObject result(const QString &path, const QByteArray &form)
    {
        return QJsonDocument::fromJson(answer(path, form)).object().value("result").toObject();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(m_server.start());
    }

    void conditionalRoutes_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no field: default") << QByteArray("x=1") << QByteArray("default");
        QTest::newRow("one field") << QByteArray("kid=7") << QByteArray("kid 7");
        QTest::newRow("most fields win") << QByteArray("classId=3&kid=7") << QByteArray("kid 7 class 3");
        QTest::newRow("other value") << QByteArray("kid=8") << QByteArray("default");
        QTest::newRow("encoded plus is a plus") << QByteArray("pwd=a%2Bb") << QByteArray("plus");
        QTest::newRow("raw plus is a space") << QByteArray("pwd=a+b") << QByteArray("default");
    }
    void conditionalRoutes()
    {
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        QFile file(dir.filePath("routes.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"routes":[
            {"path":"/c","when":{"kid":"7"},"body":"kid 7"},
            {"path":"/c","when":{"kid":7,"classId":"3"},"body":"kid 7 class 3"},
            {"path":"/c","when":{"pwd":"a+b"},"body":"plus"},
            {"path":"/c","body":"old default"},
            {"path":"/c","body":"default"}]})");
        file.close();
        PlatformServer server;
        QVERIFY(server.loadSampleData(dir.path()));
        QVERIFY(server.start());
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("http://%1/c").arg(server.address())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> reply(nam.post(request, form));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->readAll(), body);
    }

    // A filled reply echoes the asked field, escaped for its JSON string.
    void fillEchoesFormField_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("date");
        QTest::newRow("plain") << QByteArray("checkDate=2026-12-17") << QStringLiteral("2026-12-17");
        QTest::newRow("quote and backslash") << QByteArray("checkDate=a%22b%5Cc") << QStringLiteral("a\"b\\c");
        QTest::newRow("missing") << QByteArray("pageNum=1") << QString();
    }
    void fillEchoesFormField()
    {
        QFETCH(QByteArray, form);
        QFETCH(QString, date);
        QTemporaryDir dir;
        QFile file(dir.filePath("routes.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"path":"/f","fill":{"@d@":"checkDate"},
            "reply":{"status":0,"result":{"list":[{"checkDate":"@d@"},{"checkDate":"@d@"}]}}})");
        file.close();
        PlatformServer server;
        QVERIFY(server.loadSampleData(dir.path()));
        QVERIFY(server.start());
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("http://%1/f").arg(server.address())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> reply(nam.post(request, form));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        const QJsonArray list =
            QJsonDocument::fromJson(reply->readAll()).object().value("result").toObject().value("list").toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].toObject().value("checkDate").toString(), date);
        QCOMPARE(list[1].toObject().value("checkDate").toString(), date);
    }

    void routeWithoutDefaultAnswers404()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("routes.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"path":"/only","when":{"kid":"7"},"body":"seven"})");
        file.close();
        PlatformServer server;
        QVERIFY(server.loadSampleData(dir.path()));
        QVERIFY(server.start());
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("http://%1/only").arg(server.address())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> reply(nam.post(request, QByteArray("kid=8")));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    // A kindergarten the sample does not know has empty lists.
    void unknownKindergartenHasEmptyLists()
    {
        QCOMPARE(result("/education/listKindergartenLeaders", "pageNum=1&kid=999").value("total").toInt(-1), 0);
        QCOMPARE(result("/education/listKindergartenLeaders", "pageNum=1&kid=12").value("total").toInt(-1), 2);
    }

    // A held reply goes out only when released, after a later one.
    void heldReplyArrivesAfterLaterOne()
    {
        m_server.holdReplies("/education/getAllKindergartens", true);
        std::unique_ptr<QNetworkReply> first(post("/education/getAllKindergartens", "typeId=1"));
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldReplyCount("/education/getAllKindergartens"), 1, 10000);
        m_server.holdReplies("/education/getAllKindergartens", false);
        std::unique_ptr<QNetworkReply> second(post("/education/getAllKindergartens", "typeId=2"));
        QSignalSpy secondDone(second.get(), &QNetworkReply::finished);
        QVERIFY(secondDone.wait(10000));
        QVERIFY(!first->isFinished());
        QCOMPARE(m_server.releaseHeldReplies("/education/getAllKindergartens"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 10000);
        QCOMPARE(first->error(), QNetworkReply::NoError);
        QCOMPARE(QJsonDocument::fromJson(first->readAll()).object().value("status").toInt(-9), 0);
    }

    void sampleTypesArePaged()
    {
        const QJsonObject page1 = result("/education/getKindergartenByTypes", "pageNum=1");
        QCOMPARE(page1.value("size").toInt(), 12);
        QCOMPARE(page1.value("pages").toInt(), 2);
        QCOMPARE(page1.value("list").toArray().size(), 10);
        const QJsonObject page2 = result("/education/getKindergartenByTypes", "pageNum=2");
        QCOMPARE(page2.value("pageNum").toInt(), 2);
        QCOMPARE(page2.value("list").toArray().size(), 2);
    }

    // Each kindergarten of the answer says whether it belongs to the type.
    void sampleKindergartensByType()
    {
        const QByteArray bytes = answer("/education/getAllKindergartens", "typeId=3");
        QMap<int, int> flags;
        for (const QJsonValue &v : QJsonDocument::fromJson(bytes).object().value("result").toArray())
            flags[v.toObject().value("type").toInt()]++;
        QCOMPARE(flags.value(1), 1);
        QCOMPARE(flags.value(2), 1);
        QCOMPARE(flags.value(0), 3);
    }

    void sampleClassData()
    {
        const QByteArray classes = answer("/education/getAllClassesByKid", "kid=1000001");
        QCOMPARE(QJsonDocument::fromJson(classes).object().value("result").toArray().size(), 3);
        const QJsonArray all = result("/education/listKindergartenTeachers", "pageNum=1&kid=1000001").value("list").toArray();
        const QJsonArray ofClass =
            result("/education/listKindergartenTeachers", "pageNum=1&kid=1000001&classId=301").value("list").toArray();
        QVERIFY(ofClass.size() > 0 && ofClass.size() < all.size());
        const QJsonArray babies =
            result("/education/listKindergartenBabys", "pageNum=1&kid=1000001&classId=301").value("list").toArray();
        QCOMPARE(babies.first().toObject().value("parentList").toArray().size(), 3);
    }

    void sampleExports_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("list") << "/education/export/listKindergartenExcel" << "kindergartens.xls";
        QTest::newRow("details") << "/education/export/kindergartenDetailExcel" << "kindergarten_detail.xls";
        QTest::newRow("class") << "/education/export/babyExcel" << "class_babies.xls";
    }
    void sampleExports()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        std::unique_ptr<QNetworkReply> file(post(path, "kid=1&pwd=123456"));
        QSignalSpy fileDone(file.get(), &QNetworkReply::finished);
        QVERIFY(fileDone.wait(10000));
        QCOMPARE(file->rawHeader("Content-disposition"), "attachment; filename=" + fileName.toLatin1());
        QVERIFY(!file->readAll().startsWith('{'));
        const QJsonObject refused = QJsonDocument::fromJson(answer(path, "kid=1&pwd=654321")).object();
        QCOMPARE(refused.value("status").toInt(), -1);
        QCOMPARE(refused.value("message").toString(), QStringLiteral("服务密码错误"));
    }
};

QTEST_GUILESS_MAIN(TstPlatformSamples)
#include "tst_platformsamples.moc"

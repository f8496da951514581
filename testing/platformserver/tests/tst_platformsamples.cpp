// Sample routes that answer by form field or keep only the list entries a
// form field asks for, replies held back and released by a test, and the
// sample data as the demo serves it: the information module's, regions,
// and the lists that honour the kindergarten, region or bus asked for.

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

// Two kinds of test share this class. Those on the sample data use m_server, loaded and started
// once in initTestCase(), through post(), answer() and result(). Those on the route rules write a
// small routes.json to a temporary directory and start a server of their own, so their routes
// cannot mix with the sample's. Since m_server lives through the whole run, a test that changes
// its state, as holding replies does, has to put it back before it ends.
class TstPlatformSamples : public QObject
{
    Q_OBJECT

    PlatformServer m_server;
    QNetworkAccessManager m_nam;

    // Returns at once with the request still under way; the caller owns the reply and must run the
    // event loop for it to finish.
    QNetworkReply *post(const QString &path, const QByteArray &form)
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(m_server.address(), path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return m_nam.post(request, form);
    }

    // Waits for the reply in a local event loop and returns its body whatever the HTTP status. On
    // a timeout it returns text that is not JSON, which parses to an empty object, and leaves
    // *status untouched.
    QByteArray answer(const QString &path, const QByteArray &form, int *status = nullptr)
    {
        std::unique_ptr<QNetworkReply> reply(post(path, form));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        // A reply that is already finished emits no further signal, so waiting on the spy alone
        // could run into the timeout.
        if (!reply->isFinished() && !done.wait(10000))
            return "<no answer>";
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return reply->readAll();
    }

    // A missing result, or one that is an array, comes back as an empty object. Callers that
    // expect 0 therefore read with toInt(-1), so that an absent figure does not pass as 0.
    QJsonObject result(const QString &path, const QByteArray &form)
    {
        return QJsonDocument::fromJson(answer(path, form)).object().value("result").toObject();
    }

private slots:
    void initTestCase()
    {
        // The sample directory is a compile-time definition. A failure here makes Qt Test skip the
        // remaining tests instead of running them against an empty server.
        QVERIFY(m_server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
        QVERIFY(m_server.start());
    }

    void conditionalRoutes_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no field: default") << QByteArray("x=1") << QByteArray("default");
        QTest::newRow("one field") << QByteArray("kid=7") << QByteArray("kid 7");
        // Both the kid rule and the kid-and-classId rule match this form; the one with more
        // conditions must answer, although it stands second in the file and the fields arrive in
        // another order.
        QTest::newRow("most fields win") << QByteArray("classId=3&kid=7") << QByteArray("kid 7 class 3");
        QTest::newRow("other value") << QByteArray("kid=8") << QByteArray("default");
        // In a form body %2B decodes to a plus and a bare plus to a space. So a%2Bb equals the
        // rule's a+b, while a+b arrives as "a b" and falls to the default.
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
        // The first rule writes kid as text and the second as a number, so both spellings have to
        // match the form's text. Of the two routes without conditions the later one must win,
        // which is why no row expects "old default".
        file.write(R"({"routes":[
            {"path":"/c","when":{"kid":"7"},"body":"kid 7"},
            {"path":"/c","when":{"kid":7,"classId":"3"},"body":"kid 7 class 3"},
            {"path":"/c","when":{"pwd":"a+b"},"body":"plus"},
            {"path":"/c","body":"old default"},
            {"path":"/c","body":"default"}]})");
        // QFile buffers its writes, so without closing it the server could read an incomplete
        // file.
        file.close();
        PlatformServer server;
        QVERIFY(server.loadSampleData(dir.path()));
        QVERIFY(server.start());
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("http://%1/c").arg(server.address())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // Declared after nam so that it is destroyed first. The manager is the reply's parent and
        // would otherwise delete it before the unique_ptr does.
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
        // The form decodes to a"b\c. Put into the body unescaped, the quote would end the JSON
        // string early and the whole reply would fail to parse.
        QTest::newRow("quote and backslash") << QByteArray("checkDate=a%22b%5Cc") << QStringLiteral("a\"b\\c");
        // A field the form lacks must become an empty string, not leave the placeholder @d@ in the
        // reply.
        QTest::newRow("missing") << QByteArray("pageNum=1") << QString();
    }
    void fillEchoesFormField()
    {
        QFETCH(QByteArray, form);
        QFETCH(QString, date);
        QTemporaryDir dir;
        QFile file(dir.filePath("routes.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file holds a single route object with no "routes" array around it. The placeholder
        // stands twice, so a fill that replaced just the first one would fail on the second entry.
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
        // Comes before the indexing below, since a failed QCOMPARE leaves the function and list[1]
        // needs two entries.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].toObject().value("checkDate").toString(), date);
        QCOMPARE(list[1].toObject().value("checkDate").toString(), date);
    }

    void routeWithoutDefaultAnswers404()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("routes.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The path has one route, bound to kid 7, and none to fall back on, so the kid=8 request
        // below matches nothing.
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
        // An HTTP error still emits finished, so the wait works for a 404 as it does for a good
        // reply.
        QVERIFY(done.wait(10000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
    }

    // A route's "filter" keeps the entries whose member has the form field's
    // value, in a result array or a paged list (counted again); an empty
    // field or a number of 0 or less asks for every entry.
    void filterKeepsAskedEntries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("array, one field") << "/a" << QByteArray("kid=7") << QStringList{"x", "z"};
        // Entry y stores its kid as the text "8", while x and z store numbers; the form value has
        // to match either type.
        QTest::newRow("array, number as text member") << "/a" << QByteArray("kid=8") << QStringList{"y"};
        // Conditions add up: kid 7 leaves x and z, and plate B then leaves z.
        QTest::newRow("array, two fields") << "/a" << QByteArray("kid=7&plate=B") << QStringList{"z"};
        QTest::newRow("array, kid 0 is every one") << "/a" << QByteArray("kid=0") << QStringList{"x", "y", "z"};
        QTest::newRow("array, empty kid is every one") << "/a" << QByteArray("kid=") << QStringList{"x", "y", "z"};
        QTest::newRow("array, no field") << "/a" << QByteArray("other=1") << QStringList{"x", "y", "z"};
        // A value that no entry has must give an empty list, not fall back to the full one as 0
        // and an empty field do.
        QTest::newRow("array, nobody") << "/a" << QByteArray("kid=9") << QStringList{};
        QTest::newRow("paged list") << "/p" << QByteArray("kid=8") << QStringList{"y"};
        QTest::newRow("paged list, nobody") << "/p" << QByteArray("kid=9") << QStringList{};
    }
    void filterKeepsAskedEntries()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, form);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        QFile file(dir.filePath("routes.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Route /a answers a bare array and /p a paged object. The figures written for /p, total 3
        // and pages 2, are wrong for each filtered answer below, so a filter that left them alone
        // would be noticed.
        file.write(R"({"routes":[
            {"path":"/a","filter":{"kid":"kid","plate":"plate"},"reply":{"status":0,"result":[
                {"n":"x","kid":7,"plate":"A"},{"n":"y","kid":"8","plate":"A"},{"n":"z","kid":7,"plate":"B"}]}},
            {"path":"/p","filter":{"kid":"kid"},"reply":{"status":0,"result":{"total":3,"pageNum":1,"pages":2,"list":[
                {"n":"x","kid":7},{"n":"y","kid":8},{"n":"z","kid":7}]}}}]})");
        file.close();
        PlatformServer server;
        QVERIFY(server.loadSampleData(dir.path()));
        QVERIFY(server.start());
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(server.address(), path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        std::unique_ptr<QNetworkReply> reply(nam.post(request, form));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        const QJsonValue result = QJsonDocument::fromJson(reply->readAll()).object().value("result");
        const QJsonObject paged = result.toObject();
        const QJsonArray list = result.isArray()      ? result.toArray()
                                : paged.contains("buses") ? paged.value("buses").toArray()
                                                          : paged.value("list").toArray();
        // Collected in reply order, so the comparison also checks that filtering keeps the
        // entries' order.
        QStringList seen;
        for (const QJsonValue &v : list)
            seen << v.toObject().value("n").toString();
        QCOMPARE(seen, names);
        if (path == QLatin1String("/p") && form != "kid=0") {
            QCOMPARE(result.toObject().value("total").toInt(-1), names.size());
            // For kid=8 one entry is left, so total and pages must both be 1; for kid=9 both must
            // be 0. The default of -1 makes a missing figure fail.
            QCOMPARE(result.toObject().value("pages").toInt(-1), names.isEmpty() ? 0 : 1);
        }
    }

    // The sample's lists answer for what the form asks: a city's own
    // counties, a region's kindergartens, a kindergarten's or bus's buses,
    // plates, positions and alarms, a kindergarten's attendance.
    void sampleHonoursFilters_data()
    {
        // Each row posts form to path and collects the text of member from the entries of the
        // answer; values is the exact expected sequence, so order and duplicates count.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("杭州市's districts") << "/index/findCountyByCity" << QByteArray("city=3301") << "name"
                                           << QStringList{"西湖区", "上城区"};
        QTest::newRow("宁波市's districts and counties")
            << "/index/findCountyByCity" << QByteArray("city=3302") << "name"
            << QStringList{"海曙区", "江北区", "北仑区", "镇海区", "鄞州区", "奉化区", "象山县", "宁海县", "余姚市",
                           "慈溪市"};
        // A city outside the sample must not fall back to the counties of another one.
        QTest::newRow("an unknown city has none") << "/index/findCountyByCity" << QByteArray("city=4401") << "name"
                                                  << QStringList{};
        QTest::newRow("kindergartens of 海曙区") << "/education/getAllKindergartens" << QByteArray("county=330203")
                                                 << "kindergartenName" << QStringList{"彩虹幼儿园"};
        QTest::newRow("kindergartens of 杭州市") << "/education/getAllKindergartens" << QByteArray("city=3301")
                                                 << "kindergartenName" << QStringList{"阳光幼儿园", "星星幼儿园"};
        // An empty county field asks for every region, unlike the county and city rows above,
        // which narrow the list.
        QTest::newRow("every kindergarten") << "/education/getAllKindergartens" << QByteArray("county=")
                                            << "kindergartenName"
                                            << QStringList{"阳光幼儿园", "星星幼儿园", "彩虹幼儿园"};
        QTest::newRow("buses of 星星") << "/bus/list" << QByteArray("pageNum=1&kid=12") << "deviceName"
                                       << QStringList{"星星校车", "星星二号车"};
        QTest::newRow("buses of 阳光") << "/bus/list" << QByteArray("pageNum=1&kid=1000001") << "deviceName"
                                       << QStringList{"阳光一号车", "阳光二号车"};
        // Both fields apply together: kid leaves two buses, as the row above shows, and deviceNo
        // picks one of them.
        QTest::newRow("one bus of 阳光") << "/bus/list" << QByteArray("pageNum=1&kid=1000001&deviceNo=BUS-0002")
                                         << "deviceName" << QStringList{"阳光二号车"};
        QTest::newRow("every bus") << "/bus/list" << QByteArray("pageNum=1") << "deviceName"
                                   << QStringList{"阳光一号车", "阳光二号车", "星星校车", "星星二号车"};
        QTest::newRow("plates of 星星") << "/busVideo/getPlatenumberByKid" << QByteArray("pageNum=1&kid=12")
                                        << "platenumber" << QStringList{"浙A·C3456", "浙A·C4567"};
        // One entry per travel, so the same bus is expected three times.
        QTest::newRow("travels of 阳光一号车") << "/bus/travels" << QByteArray("kid=1000001&deviceNo=BUS-0001")
                                             << "deviceName" << QStringList{"阳光一号车", "阳光一号车", "阳光一号车"};
        QTest::newRow("travels of 阳光二号车") << "/bus/travels" << QByteArray("kid=1000001&deviceNo=BUS-0002")
                                             << "deviceName" << QStringList{"阳光二号车"};
        // The empty deviceNo must not count as a condition, or no travel would match and the list
        // would be empty.
        QTest::newRow("travels of 星星校车, sent without a device number")
            << "/bus/travels" << QByteArray("kid=12&deviceNo=") << "deviceName" << QStringList{"星星校车"};
        // Kindergarten 37 does exist, as the devices row at the end shows, so the empty list here
        // means no travels and not an unknown kid.
        QTest::newRow("travels of a kindergarten without buses")
            << "/bus/travels" << QByteArray("kid=37&deviceNo=") << "deviceName" << QStringList{};
        QTest::newRow("positions of 星星") << "/busVideo/getBusLocationByKid" << QByteArray("kid=12")
                                           << "platenumber" << QStringList{"浙A·C3456", "浙A·C4567"};
        QTest::newRow("current positions of 星星") << "/bus/current" << QByteArray("pageNum=1&kid=12")
                                                   << "licensePlate" << QStringList{"浙A·C3456", "浙A·C4567"};
        // The plate is percent-encoded UTF-8: %E6%B5%99 is 浙 and %C2%B7 is the middle dot, so this
        // also checks that non-ASCII field values are decoded before they are compared.
        QTest::newRow("current position of one bus")
            << "/bus/current" << QByteArray("pageNum=1&kid=12&platenumber=%E6%B5%99A%C2%B7C4567") << "licensePlate"
            << QStringList{"浙A·C4567"};
        QTest::newRow("positions of 阳光") << "/busVideo/getBusLocationByKid" << QByteArray("kid=1000001")
                                           << "platenumber" << QStringList{"浙A·B1234", "浙A·B2345"};
        QTest::newRow("position of one bus") << "/busVideo/getBusLocationByKid"
                                             << QByteArray("kid=1000001&platenumber=%E6%B5%99A%C2%B7B2345")
                                             << "platenumber" << QStringList{"浙A·B2345"};
        QTest::newRow("alarms of 星星") << "/busVideo/driverAlarm" << QByteArray("kid=12") << "alarm"
                                        << QStringList{"驾驶员未系安全带"};
        // On this route deviceNo carries a licence plate, while /bus/list and /bus/travels take a
        // device number such as BUS-0002 in the field of the same name.
        QTest::newRow("alarms of one bus") << "/busVideo/driverAlarm"
                                           << QByteArray("kid=1000001&deviceNo=%E6%B5%99A%C2%B7B2345") << "alarm"
                                           << QStringList{"驾驶员接打电话"};
        QTest::newRow("children's attendance of 星星") << "/attend/findBabyAttend" << QByteArray("pageNum=1&kid=12")
                                                       << "kindergartenName" << QStringList{"星星幼儿园"};
        QTest::newRow("devices of 彩虹") << "/attend/listKindergarten" << QByteArray("pageNum=1&kid=37")
                                         << "kindergartenName" << QStringList{"彩虹幼儿园"};
    }
    void sampleHonoursFilters()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, form);
        QFETCH(QString, member);
        QFETCH(QStringList, values);
        const QJsonValue result = QJsonDocument::fromJson(answer(path, form)).object().value("result");
        const QJsonObject paged = result.toObject();
        // The routes answer in three shapes: a bare array, an object with "buses" or an object
        // with "list". "buses" is tried first, and an object with neither gives an empty list.
        const QJsonArray list = result.isArray()      ? result.toArray()
                                : paged.contains("buses") ? paged.value("buses").toArray()
                                                          : paged.value("list").toArray();
        QStringList seen;
        for (const QJsonValue &v : list)
            seen << v.toObject().value(member).toString();
        QCOMPARE(seen, values);
    }

    // A kindergarten the sample does not know has empty lists.
    void unknownKindergartenHasEmptyLists()
    {
        QCOMPARE(result("/education/listKindergartenLeaders", "pageNum=1&kid=999").value("total").toInt(-1), 0);
        // The same route with a kindergarten the sample has; it shows that the 0 above comes from
        // the filter and not from a route that has no entries at all.
        QCOMPARE(result("/education/listKindergartenLeaders", "pageNum=1&kid=12").value("total").toInt(-1), 2);
    }

    // A held reply goes out only when released, after a later one.
    void heldReplyArrivesAfterLaterOne()
    {
        // The sequence matters: hold, send the first request, wait until the server has it, lift
        // the hold, then send the second. It reproduces an old answer overtaken by a newer one.
        m_server.holdReplies("/education/getAllKindergartens", true);
        std::unique_ptr<QNetworkReply> first(post("/education/getAllKindergartens", "typeId=1"));
        // Also runs the event loop that sends the request. Lifting the hold before the server
        // counted it would let the first reply go straight out.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.heldReplyCount("/education/getAllKindergartens"), 1, 10000);
        // Lifting the hold affects later requests and does not release the one already held. It
        // also leaves the shared server answering normally for the tests that follow.
        m_server.holdReplies("/education/getAllKindergartens", false);
        std::unique_ptr<QNetworkReply> second(post("/education/getAllKindergartens", "typeId=2"));
        QSignalSpy secondDone(second.get(), &QNetworkReply::finished);
        QVERIFY(secondDone.wait(10000));
        // The second reply has arrived by now, so the first is shown to be held back and not
        // merely slow.
        QVERIFY(!first->isFinished());
        QCOMPARE(m_server.releaseHeldReplies("/education/getAllKindergartens"), 1);
        QTRY_VERIFY_WITH_TIMEOUT(first->isFinished(), 10000);
        QCOMPARE(first->error(), QNetworkReply::NoError);
        // The default of -9 keeps a reply without a status from passing as 0.
        QCOMPARE(QJsonDocument::fromJson(first->readAll()).object().value("status").toInt(-9), 0);
    }

    void sampleTypesArePaged()
    {
        const QJsonObject page1 = result("/education/getKindergartenByTypes", "pageNum=1");
        // On this route "size" is the number of all entries: 12 at 10 a page make 2 pages, the
        // second holding the remaining 2.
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
        // Counts the entries for each value of "type". An entry without the member counts under 0,
        // because toInt() gives 0 for it.
        QMap<int, int> flags;
        for (const QJsonValue &v : QJsonDocument::fromJson(bytes).object().value("result").toArray())
            flags[v.toObject().value("type").toInt()]++;
        // One entry with 1, one with 2 and three with 0, so the asked type marks entries and does
        // not remove the others.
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
        // The class has to be a true part of the kindergarten: an empty list would mean the filter
        // matched nothing, and a full one that it was ignored.
        QVERIFY(ofClass.size() > 0 && ofClass.size() < all.size());
        const QJsonArray babies =
            result("/education/listKindergartenBabys", "pageNum=1&kid=1000001&classId=301").value("list").toArray();
        QCOMPARE(babies.first().toObject().value("parentList").toArray().size(), 3);
    }

    // The school-bus cameras come in pages of the size asked, so a wall of
    // any size walks through every camera.
    void busCameraPagesOfAskedSize_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<int>("pages");
        // Builds the expected names from camera numbers that start at 1, with the six areas
        // repeating. Number 9 gives index (9 - 1) % 6 = 2, so its name is "车厢中 9".
        auto names = [](int first, int last) {
            static const char *const kAreas[] = {"车头", "车厢前", "车厢中", "车厢后", "车门", "驾驶位"};
            QStringList out;
            for (int n = first; n <= last; ++n)
                out << QStringLiteral("%1 %2").arg(QString::fromUtf8(kAreas[(n - 1) % 6])).arg(n);
            return out;
        };
        // 36 cameras at 8 a page need 5 pages, because 4 * 8 = 32 leaves 4 for the last, which is
        // numbers 33 to 36.
        QTest::newRow("8 a page, page 1") << QByteArray("pageNum=1&pageSize=8") << names(1, 8) << 5;
        QTest::newRow("8 a page, page 2") << QByteArray("pageNum=2&pageSize=8") << names(9, 16) << 5;
        // The sample's own pages hold 18 cameras each, so numbers 17 to 24 have to be joined from
        // the end of its first page and the start of its second.
        QTest::newRow("8 a page, page 3 crosses the sample's pages")
            << QByteArray("pageNum=3&pageSize=8") << names(17, 24) << 5;
        QTest::newRow("8 a page, last page") << QByteArray("pageNum=5&pageSize=8") << names(33, 36) << 5;
        // 36 / 4 = 9 pages, and page 3 starts after 2 * 4 = 8 cameras. The kid in the form does
        // not narrow the list, since the total checked below stays 36.
        QTest::newRow("4 a page, page 3") << QByteArray("kid=12&pageNum=3&pageSize=4") << names(9, 12) << 9;
        // Without pageSize the stored pages are served as they are, so page 2 runs from 19 to 36.
        QTest::newRow("no size: the sample's 18") << QByteArray("pageNum=2") << names(19, 36) << 2;
    }
    void busCameraPagesOfAskedSize()
    {
        QFETCH(QByteArray, form);
        QFETCH(QStringList, channels);
        QFETCH(int, pages);
        // This route puts its list and figures one level deeper, in "pageInfo", and not directly
        // in the result.
        const QJsonObject info = result("/busVideo/list", form).value("pageInfo").toObject();
        QStringList seen;
        for (const QJsonValue &v : info.value("list").toArray())
            seen << v.toObject().value("channelName").toString();
        QCOMPARE(seen, channels);
        QCOMPARE(info.value("total").toInt(), 36);
        QCOMPARE(info.value("pages").toInt(), pages);
    }

    // The class export holds the children the class page lists.
    void classExportHoldsTheListedChildren()
    {
        const QJsonArray babies =
            result("/education/listKindergartenBabys", "pageNum=1&kid=1000001&classId=301").value("list").toArray();
        QStringList listed;
        for (const QJsonValue &v : babies)
            listed << v.toObject().value("babyName").toString();
        // Checked first, so that two empty lists cannot pass as equal at the end.
        QCOMPARE(listed.size(), 3);
        // The export is read as plain UTF-8 text, one child per line with tab-separated cells
        // under a header line.
        const QString sheet = QString::fromUtf8(answer("/education/export/babyExcel", "kid=1000001&cid=301&pwd=123456"));
        QStringList lines = sheet.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty());
        // takeFirst() also removes the header, so the lines left over are the children.
        const QStringList header = lines.takeFirst().split(QLatin1Char('\t'));
        // Found by its title, so columns can be added or moved in the sample without breaking this
        // test.
        const int nameColumn = header.indexOf(QStringLiteral("姓名"));
        QVERIFY(nameColumn >= 0);
        QStringList exported;
        for (const QString &line : qAsConst(lines))
            exported << line.split(QLatin1Char('\t')).value(nameColumn);
        QCOMPARE(exported, listed);
        QVERIFY(sheet.contains(QStringLiteral("奶奶13900003333")));
    }

    // Each export route has its own download name, which the test expects in the reply's header.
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
        // Uses post() directly because answer() returns the body alone, and the file name travels
        // in a header.
        std::unique_ptr<QNetworkReply> file(post(path, "kid=1&pwd=123456"));
        QSignalSpy fileDone(file.get(), &QNetworkReply::finished);
        QVERIFY(fileDone.wait(10000));
        QCOMPARE(file->rawHeader("Content-disposition"), "attachment; filename=" + fileName.toLatin1());
        // A refusal is a JSON object and starts with a brace, so this tells the exported sheet
        // from an error sent under the same path.
        QVERIFY(!file->readAll().startsWith('{'));
        // The same request with another password must be refused with a JSON status and message in
        // place of the file.
        const QJsonObject refused = QJsonDocument::fromJson(answer(path, "kid=1&pwd=654321")).object();
        // A body that is no JSON object would read as status 0 here, so it cannot pass for a
        // refusal.
        QCOMPARE(refused.value("status").toInt(), -1);
        QCOMPARE(refused.value("message").toString(), QStringLiteral("服务密码错误"));
    }
};

// Runs on a QCoreApplication, which provides the event loop the network code needs and requires no
// display. The moc include below is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_GUILESS_MAIN(TstPlatformSamples)
#include "tst_platformsamples.moc"

// The sample data served as a server keeps it: camera lists cut into pages
// of the asked kindergarten, an important-area tree holding every camera of
// every list, an important list that follow, unfollow and a saved tree
// change, and password changes that check the old password and the new
// one's length.

#include "platformserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtTest>

using vktest::PlatformServer;

// Loads the sample data into a server in the test process and checks camera lists, the area tree,
// follow changes and password changes through HTTP replies. Most list checks pass a reply from
// post() through pageOf() and names(), which leaves the camera guids in the order the server sent
// them. The server object is shared by all tests and rows, so they count on init() loading the
// data again to undo follows and password changes made before.
class TstSampleCameras : public QObject
{
    Q_OBJECT

    PlatformServer m_server;
    QNetworkAccessManager m_nam;

    // Posts a form and returns the reply's JSON object, or an empty one after ten seconds without
    // a finished reply. Callers that expect status 0 read it with a default of -9, so that an
    // empty object can't pass as success.
    QJsonObject post(const QString& path, const QByteArray& form, const QByteArray& token = QByteArray())
    {
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(m_server.address(), path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // Without a token the header is left out altogether, which is how the password test makes
        // a request that is not signed in.
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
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
        // Some list replies put the page directly in "result", others one level deeper in
        // "pageInfo"; callers needn't know which. A reply without a result gives an empty page,
        // with total 0 and no cameras.
        const QJsonObject result = reply.value("result").toObject();
        return result.contains("pageInfo") ? result.value("pageInfo").toObject() : result;
    }
    // Keeps the server's order, so comparisons with the result check the order of the cameras as
    // well as the set.
    static QStringList names(const QJsonObject& page)
    {
        QStringList out;
        for (const QJsonValue& v : page.value("list").toArray())
            out << v.toObject().value("deviceGuid").toString();
        return out;
    }
    // Maps each camera of kindergarten 1000001 to its "evrId", which is above 0 for a followed
    // camera and -1 for one that is not. The page size of 1000 gets the list in one page. A camera
    // missing from it reads as 0 in the map, which matches neither state, so its absence can't
    // pass a check.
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
        // The data is loaded before the server starts listening, so the first request already
        // finds it.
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
        // 36 cameras at 8 per page make 5 pages, the last with 4 cameras.
        QTest::newRow("first page of 8") << QByteArray("pageNum=1&kid=1000001&pageSize=8") << 1 << 5
                                         << QStringList{"DEV0001", "DEV0002", "DEV0003", "DEV0004",
                                                        "DEV0005", "DEV0006", "DEV0007", "DEV0008"};
        QTest::newRow("second page of 8") << QByteArray("pageNum=2&kid=1000001&pageSize=8") << 2 << 5
                                          << QStringList{"DEV0009", "DEV0010", "DEV0011", "DEV0012",
                                                         "DEV0013", "DEV0014", "DEV0015", "DEV0016"};
        // Two pages of 16 cover 32 of the 36 cameras, which leaves 4 for page 3.
        QTest::newRow("last page holds the rest")
            << QByteArray("pageNum=3&kid=1000001&pageSize=16") << 3 << 3
            << QStringList{"DEV0133", "DEV0134", "DEV0135", "DEV0136"};
        QTest::newRow("one camera per page, as the single view asks")
            << QByteArray("pageNum=7&kid=1000001&pageSize=1&streamStyle=1") << 7 << 36
            << QStringList{"DEV0007"};
        // The server answers page 9 of 5 with page 5, and "pageNum" in the reply names the page
        // really given, not the one asked for.
        QTest::newRow("a page past the end is the last one")
            << QByteArray("pageNum=9&kid=1000001&pageSize=8") << 5 << 5
            << QStringList{"DEV0133", "DEV0134", "DEV0135", "DEV0136"};
    }
    void pagesOfTheWholeList()
    {
        QFETCH(QByteArray, form);
        const QJsonObject page = pageOf(post("/video/listV2", form));
        QCOMPARE(page.value("total").toInt(), 36);
        // QTEST compares with the current row's column of the given name, so these columns need no
        // QFETCH.
        QTEST(page.value("pageNum").toInt(), "pageNum");
        QTEST(page.value("pages").toInt(), "pages");
        QTEST(names(page), "cameras");
        // Must be true on page 3 of 5 and false on page 5 of 5, including when page 9 was asked
        // for.
        QCOMPARE(page.value("hasNextPage").toBool(), page.value("pageNum").toInt() < page.value("pages").toInt());
    }

    // Each kindergarten has cameras of its own; "kid" empty or 0 asks for
    // every kindergarten's.
    void camerasOfTheAskedKindergarten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QStringList>("cameras");
        QTest::newRow("星星") << "/video/listV2" << QByteArray("pageNum=1&kid=12&pageSize=16")
                              << QStringList{"DEV0201", "DEV0202", "DEV0203"};
        QTest::newRow("彩虹") << "/video/listV2" << QByteArray("pageNum=1&kid=37&pageSize=16")
                              << QStringList{"DEV0301", "DEV0302"};
        QTest::newRow("a kindergarten without cameras") << "/video/listV2" << QByteArray("pageNum=1&kid=99")
                                                        << QStringList{};
        // 36, 3 and 2 cameras make 41 in all; four pages of 9 cover the first 36, so page 5 holds
        // the cameras of the two small kindergartens.
        QTest::newRow("every kindergarten, last page")
            << "/video/listV2" << QByteArray("pageNum=5&kid=0&pageSize=9")
            << QStringList{"DEV0201", "DEV0202", "DEV0203", "DEV0301", "DEV0302"};
        QTest::newRow("important list of 星星") << "/video/listFollowV2" << QByteArray("pageNum=1&kid=12")
                                                << QStringList{};
        QTest::newRow("kitchen of 星星") << "/video/kitchenListV2" << QByteArray("pageNum=1&kid=12")
                                         << QStringList{};
    }
    void camerasOfTheAskedKindergarten()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, form);
        const QJsonObject page = pageOf(post(path, form));
        QTEST(names(page), "cameras");
        // The other rows fit on one page, so the total must equal the cameras shown. The "kid=0"
        // row shows 5 of 41 and is left out.
        if (!form.contains("kid=0"))
            QCOMPARE(page.value("total").toInt(), names(page).size());
    }

    // The tree holds every camera of every list once, under its own
    // kindergarten and an area of its own name, and ticks the important
    // ones; saving the whole ticked tree keeps the important list as it was.
    void treeHoldsEveryCamera()
    {
        const QJsonArray tree = post("/video/getEducationVideoTree", QByteArray()).value("result").toArray();
        // The reply is a flat array whose nodes point to their parents by id. Indexing all of them
        // first lets a parent be found wherever it stands in the array.
        QMap<QString, QJsonObject> byId;
        for (const QJsonValue& v : tree)
            byId.insert(v.toObject().value("id").toString(), v.toObject());
        QSet<QString> guids;
        QStringList checked;
        QStringList keys;
        for (const QJsonObject& node : qAsConst(byId)) {
            const QString guid = node.value("guid").toString();
            // Only camera nodes carry a guid; kindergartens and areas are skipped here and reached
            // through their cameras.
            if (guid.isEmpty())
                continue;
            QVERIFY2(!guids.contains(guid), qPrintable(guid));
            guids.insert(guid);
            // Climbs from the camera to its area and on to its kindergarten, whose parent must be
            // the root "0". A broken link gives an empty object, whose empty parent id fails that
            // check.
            const QJsonObject area = byId.value(node.value("parentId").toString());
            const QJsonObject garten = byId.value(area.value("parentId").toString());
            QCOMPARE(garten.value("parentId").toString(), QStringLiteral("0"));
            QCOMPARE(node.value("kid").toInt(), garten.value("kid").toInt());
            // "操场 1" sits under "操场".
            QVERIFY2(node.value("name").toString().startsWith(area.value("name").toString()),
                     qPrintable(node.value("name").toString()));
            if (node.value("checked").toInt() == 1) {
                checked << guid;
                // Builds the key that saveListVideo takes: kindergarten, camera number, area
                // number and guid, as in "1000001:6:100:DEV0006". mid(1) drops the first character
                // of the tree's ids, which the key does not carry.
                keys << QStringLiteral("%1:%2:%3:%4")
                            .arg(node.value("kid").toInt())
                            .arg(node.value("id").toString().mid(1), area.value("id").toString().mid(1), guid);
            }
        }
        // Every camera of the whole, important and kitchen lists.
        for (const char* path : {"/video/listV2", "/video/listFollowV2", "/video/kitchenListV2"})
            for (const QString& guid : names(pageOf(post(path, "pageNum=1&pageSize=1000"))))
                QVERIFY2(guids.contains(guid), qPrintable(guid));
        // The nodes were visited in the order of their ids, not of the important list, so both
        // sides are compared sorted.
        checked.sort();
        QCOMPARE(checked, (QStringList{"DEV0001", "DEV0002", "DEV0003", "DEV0004", "DEV0041", "DEV0042"}));
        QByteArray form;
        // The field name is repeated once for each camera, joined by "&", and the colons inside a
        // key are sent as "%3A".
        for (const QString& key : qAsConst(keys))
            form += (form.isEmpty() ? "" : "&") + QByteArray("kidAreaChannel=") + QUrl::toPercentEncoding(key);
        QCOMPARE(post("/video/saveListVideo", form).value("status").toInt(-9), 0);
        QStringList after = names(pageOf(post("/video/listFollowV2", "pageNum=1&pageSize=18")));
        after.sort();
        QCOMPARE(after, checked);
    }

    // Runs as one sequence in which each step builds on the list left by the one before: follow
    // DEV0009, unfollow it by its id, then replace the whole list.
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
        // The id isn't fixed in the test but looked up after the follow, because deleteFollow
        // takes this id and not the guid.
        const int id = evrIds().value("DEV0009");
        QVERIFY(id > 0);
        // A newly followed camera goes to the end, after the six of the sample.
        QCOMPARE(names(pageOf(post("/video/listFollowV2", "pageNum=1&pageSize=18"))),
                 (QStringList{"DEV0001", "DEV0002", "DEV0003", "DEV0004", "DEV0041", "DEV0042",
                              "DEV0009"}));
        // Pages of the important list.
        QCOMPARE(names(pageOf(post("/video/listFollowV2", "pageNum=2&pageSize=4"))),
                 (QStringList{"DEV0041", "DEV0042", "DEV0009"}));
        // An unknown camera must be refused. A missing status would read as 0 here and fail the
        // comparison too.
        QCOMPARE(post("/video/addFollow", "deviceGuid=NOPE").value("status").toInt(), -1);

        // Unfollow by that id.
        QCOMPARE(post("/video/deleteFollow", "evrId=" + QByteArray::number(id)).value("status").toInt(-9), 0);
        QCOMPARE(evrIds().value("DEV0009"), -1);
        // The id ended with the first unfollow, so using it again must be refused.
        QCOMPARE(post("/video/deleteFollow", "evrId=" + QByteArray::number(id)).value("status").toInt(), -1);

        // A saved tree is the new important list, and the tree shows it.
        QCOMPARE(post("/video/saveListVideo",
                      "kidAreaChannel=1000001%3A6%3A100%3ADEV0006&kidAreaChannel=1000001%3A2%3A102%3ADEV0002")
                     .value("status")
                     .toInt(-9),
                 0);
        // The saved list replaces the old one instead of adding to it, and it keeps the order of
        // the posted keys: DEV0006 comes before DEV0002.
        QCOMPARE(names(pageOf(post("/video/listFollowV2", "pageNum=1&pageSize=18"))),
                 (QStringList{"DEV0006", "DEV0002"}));
        const QMap<QString, int> ids = evrIds();
        QVERIFY(ids.value("DEV0006") > 0);
        QCOMPARE(ids.value("DEV0001"), -1);
        QStringList checked;
        for (const QJsonValue& v : post("/video/getEducationVideoTree", QByteArray()).value("result").toArray())
            if (v.toObject().value("checked").toInt() == 1)
                checked << v.toObject().value("guid").toString();
        // The tree has an order of its own, so only the set of ticked cameras is compared.
        checked.sort();
        QCOMPARE(checked, (QStringList{"DEV0002", "DEV0006"}));
    }

    // A login password change names the signed-in account's password as the
    // old one and a new one that is a digest of something; the change is
    // kept. A service password change names the sample's service password.
    void passwordChangeJudged_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString login = QStringLiteral("/index/changePwd");
        const QString service = QStringLiteral("/index/changeSPwd");
        QTest::newRow("empty new password is refused") << login << "demo123" << "" << true << -1 << "密码长度应为6-20位";
        QTest::newRow("new password not a digest is refused")
            << login << "demo123" << "plain" << true << -1 << "密码长度应为6-20位";
        QTest::newRow("wrong old password is refused") << login << "demo124" << "abc123" << true << -1 << "原密码错误";
        QTest::newRow("empty old password is refused") << login << "" << "abc123" << true << -1 << "原密码错误";
        // A missing sign-in has a status of its own, 5, apart from the -1 for a wrong or
        // unsuitable password. Both passwords in this row would be accepted with a token, so the
        // missing token alone decides.
        QTest::newRow("without a sign-in the token has failed")
            << login << "demo123" << "abc123" << false << 5 << "登录已失效，请重新登录";
        QTest::newRow("right old password, six characters: taken")
            << login << "demo123" << "abc123" << true << 0 << "密码修改成功";
        QTest::newRow("wrong old service password is refused") << service << "654321" << "222222" << true << -1
                                                               << "原密码错误";
        QTest::newRow("right old service password: taken") << service << "123456" << "222222" << true << 0
                                                           << "服务密码修改成功";
    }
    void passwordChangeJudged()
    {
        QFETCH(QString, path);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        const bool login = path == QLatin1String("/index/changePwd");
        const QString salt = QString::fromLatin1(vktest::kDefaultPasswordSalt);
        // Login passwords travel as digests and service passwords as typed. "plain" is the
        // exception: it goes out unchanged, so the server gets a login password that is not a
        // digest.
        auto sent = [&](const QString& password) {
            return !login || password == QLatin1String("plain") ? password : vktest::passwordDigest(salt, password);
        };
        // Stays empty in a row without a sign-in, and post() then sends no Authorization header.
        QByteArray token;
        if (signedIn) {
            // Each signed-in row logs in with the sample password, which works only because init()
            // has restored it after the row that changes it.
            const QJsonObject signIn =
                post("/login", "username=demo&password=" + vktest::passwordDigest(salt, "demo123").toLatin1());
            QCOMPARE(signIn.value("status").toInt(-9), 0);
            token = signIn.value("result").toString().toLatin1();
        }
        const QJsonObject reply = post(path,
                                       "opassword=" + QUrl::toPercentEncoding(sent(oldPassword))
                                           + "&npassword=" + QUrl::toPercentEncoding(sent(newPassword)),
                                       token);
        QCOMPARE(reply.value("status").toInt(-9), status);
        QTEST(reply.value("message").toString(), "message");
        // Only a login change that was taken changes the password.
        const bool changed = login && status == 0;
        // Both directions are checked: after a refusal or a service password change the old login
        // password still holds and the new one doesn't, and after an accepted login change it is
        // the reverse. checkPassword() takes the plain text, not the digest that was sent.
        QCOMPARE(m_server.checkPassword("demo", "demo123"), !changed);
        QCOMPARE(m_server.checkPassword("demo", newPassword), changed);
    }
};

QTEST_GUILESS_MAIN(TstSampleCameras)
#include "tst_samplecameras.moc"

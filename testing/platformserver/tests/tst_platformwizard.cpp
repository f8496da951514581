// The stand-in server's activation and recovery routes and how they change
// what "/login" accepts.

#include "platformserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using vktest::PlatformServer;

namespace {

// Upper limit for one request, in milliseconds; a reply that finishes sooner ends the wait at
// once.
constexpr int kWaitMs = 5000;

// Gives the form in which a password travels in "/login" and "setPassword" requests.
// checkPassword() on the server object takes the plain text instead, so the two must not be mixed
// up.
QString digestOf(const QString& password)
{
    return vktest::passwordDigest(QString::fromLatin1(vktest::kDefaultPasswordSalt), password);
}

}  // namespace

// Drives the activation ("active") and recovery ("findPwd") flows over HTTP against a server
// living in the test process. A flow is four GET steps in fixed order, validateUser, sendSms,
// validateSms and setPassword, tied together by the opcode that each step repeats. step() returns
// the reply's JSON envelope and login() just its status, while the server object is asked directly
// for the SMS code and for the password it holds. init() builds a new server with the same three
// accounts for each table row, so one row's password change can't reach the next.
class TstPlatformWizard : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void completeFlowSetsPassword_data();
    void completeFlowSetsPassword();
    void refusedSteps_data();
    void refusedSteps();
    void postIsRefused();
    void sampleDataDescribesWizardAccounts();

private:
    // GET of /anon/<family>/<step> with the items as query; the envelope.
    QJsonObject step(const QString& family, const QString& step,
                     const QList<QPair<QString, QString>>& items);
    int login(const QString& user, const QString& password);

    std::unique_ptr<PlatformServer> m_server;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

void TstPlatformWizard::init()
{
    m_server = std::make_unique<PlatformServer>();
    // The server must be listening before the first request, since step() and login() build their
    // URLs from its address().
    QVERIFY(m_server->start());
    m_nam = std::make_unique<QNetworkAccessManager>();
    m_server->addAccount(QStringLiteral("old"), QStringLiteral("old-pass"));
    m_server->setAccountPhone(QStringLiteral("old"), QStringLiteral("13900000001"));
    // This account has a phone but is switched to not activated below, the state activation needs.
    // "old" stays active for recovery, and "nophone" is active without a phone, so it passes
    // validateUser and is refused at sendSms.
    m_server->addAccount(QStringLiteral("fresh"), QStringLiteral("unset"));
    m_server->setAccountPhone(QStringLiteral("fresh"), QStringLiteral("13900000002"));
    m_server->setAccountActivated(QStringLiteral("fresh"), false);
    m_server->addAccount(QStringLiteral("nophone"), QStringLiteral("x"));
}

void TstPlatformWizard::cleanup()
{
    // The manager goes before the server and takes its replies with it, including one that step()
    // or login() gave up on after a timeout.
    m_nam.reset();
    m_server.reset();
}

QJsonObject TstPlatformWizard::step(const QString& family, const QString& stepName,
                                    const QList<QPair<QString, QString>>& items)
{
    QUrl url(QStringLiteral("http://%1/anon/%2/%3").arg(m_server->address(), family, stepName));
    QUrlQuery query;
    // Values are percent-encoded beforehand because QUrlQuery leaves a "+" as it is, and a form
    // decoder may read that as a space. For example, "a+b" is sent as "a%2Bb".
    for (const auto& item : items)
        query.addQueryItem(item.first, QString(QUrl::toPercentEncoding(item.second)));
    url.setQuery(query);
    QNetworkReply* reply = m_nam->get(QNetworkRequest(url));
    // Waiting this way keeps the event loop running, which the reply needs in order to finish.
    // After a timeout the caller gets an empty object, whose status reads as -99 and so matches
    // neither 0 nor -1.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kWaitMs))
        return QJsonObject();
    // Deletion waits until control is back in the event loop, so the reply can still be read
    // below.
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object();
}

// Signs in over HTTP with the digest of the plain password and returns the envelope's status: 0
// for accepted, -1 for refused, -99 when no reply came in time or it held no numeric status.
int TstPlatformWizard::login(const QString& user, const QString& password)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/login").arg(m_server->address())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = m_nam->post(
        request, "username=" + QUrl::toPercentEncoding(user) + "&password=" + digestOf(password).toLatin1());
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kWaitMs))
        return -99;
    reply->deleteLater();
    return QJsonDocument::fromJson(reply->readAll()).object().value("status").toInt(-99);
}

void TstPlatformWizard::completeFlowSetsPassword_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("oldPassword");

    // Each family gets an account in the state it accepts: activation the inactive "fresh",
    // recovery the active "old". Swapped, validateUser would refuse both, as refusedSteps()
    // checks.
    QTest::newRow("activation") << "active" << "fresh" << "unset";
    QTest::newRow("recovery") << "findPwd" << "old" << "old-pass";
}

void TstPlatformWizard::completeFlowSetsPassword()
{
    QFETCH(QString, family);
    QFETCH(QString, user);
    QFETCH(QString, oldPassword);
    const bool activation = family == QLatin1String("active");
    const QString opcode = QStringLiteral("6f1c2a4e-0000-4000-8000-00000000abcd");
    const QString phone = activation ? QStringLiteral("13900000002") : QStringLiteral("13900000001");

    // Not activated yet: no sign-in even with the right password.
    QCOMPARE(login(user, oldPassword), activation ? -1 : 0);

    QJsonObject o = step(family, "validateUser", {{"opcode", opcode}, {"username", user}});
    QCOMPARE(o.value("status").toInt(-99), 0);
    // validateUser answers with the phone on record, which an activation must then send back in
    // sendSms.
    QCOMPARE(o.value("result").toString(), phone);

    QList<QPair<QString, QString>> sms{{"opcode", opcode}};
    // Recovery sends the opcode alone, and the server uses the phone it has on record.
    if (activation)
        sms.prepend({"phone", phone});
    QCOMPARE(step(family, "sendSms", sms).value("status").toInt(-99), 0);
    // The code is read from the server object, so the test needs no real message.
    QCOMPARE(step(family, "validateSms", {{"smscode", m_server->smsCode()}, {"opcode", opcode}})
                 .value("status").toInt(-99), 0);
    QCOMPARE(step(family, "setPassword", {{"password", digestOf("n3w+pw")}, {"opcode", opcode}})
                 .value("status").toInt(-99), 0);

    // The stored password is checked directly first, then through sign-ins. In the activation row
    // the last login also proves that the account is now active, because the same user got -1
    // before the flow.
    QVERIFY(m_server->checkPassword(user, "n3w+pw"));
    QCOMPARE(login(user, oldPassword), -1);
    QCOMPARE(login(user, "n3w+pw"), 0);
    // The flow is used up.
    QCOMPARE(step(family, "setPassword", {{"password", digestOf("again")}, {"opcode", opcode}})
                 .value("status").toInt(-99), -1);
}

// Each row brings a flow to a given point and then sends one step that must be refused. With
// "done" at 0 no preparing step runs, so the "user" column is not used there and often holds just
// "x".
void TstPlatformWizard::refusedSteps_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("user");
    // Steps done before the one under test: 1 user, 2 + SMS sent, 3 + code checked.
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("stepName");
    QTest::addColumn<QStringList>("items");  // name, value, ...
    QTest::addColumn<QString>("message");
    // Some refusals repeat their text in "result" and others leave it empty, and the rows pin down
    // which does what. A reply without "result" also matches an empty expectation.
    QTest::addColumn<QString>("result");

    QTest::newRow("no opcode") << "active" << "fresh" << 0 << "validateUser"
                               << QStringList{"username", "fresh"} << "缺少操作码" << "缺少操作码";
    QTest::newRow("unknown user") << "findPwd" << "x" << 0 << "validateUser"
                                  << QStringList{"opcode", "OP", "username", "ghost"} << "用户不存在" << "";
    QTest::newRow("activating an active user") << "active" << "x" << 0 << "validateUser"
                                               << QStringList{"opcode", "OP", "username", "old"}
                                               << "该用户已激活" << "";
    QTest::newRow("recovering an inactive user") << "findPwd" << "x" << 0 << "validateUser"
                                                 << QStringList{"opcode", "OP", "username", "fresh"}
                                                 << "该用户未激活" << "";
    QTest::newRow("SMS before the user") << "active" << "x" << 0 << "sendSms"
                                         << QStringList{"phone", "13900000002", "opcode", "OP"}
                                         << "请先验证用户名" << "请先验证用户名";
    QTest::newRow("activation with another phone") << "active" << "fresh" << 1 << "sendSms"
                                                   << QStringList{"phone", "13900000009", "opcode", "OP"}
                                                   << "手机号与账号不符" << "";
    QTest::newRow("activation without a phone") << "active" << "fresh" << 1 << "sendSms"
                                                << QStringList{"opcode", "OP"} << "手机号与账号不符" << "";
    QTest::newRow("recovery without a phone on record") << "findPwd" << "nophone" << 1 << "sendSms"
                                                        << QStringList{"opcode", "OP"} << "未绑定手机号" << "";
    // The part after "@" names the family the step is sent to: the opcode was validated under
    // "findPwd", but sendSms goes to "active", where it must count as unknown.
    QTest::newRow("opcode of the other family") << "findPwd" << "old" << 1 << "sendSms@active"
                                                << QStringList{"phone", "13900000001", "opcode", "OP"}
                                                << "请先验证用户名" << "请先验证用户名";
    QTest::newRow("code before it was sent") << "findPwd" << "old" << 1 << "validateSms"
                                             << QStringList{"smscode", "246810", "opcode", "OP"}
                                             << "请先获取验证码" << "请先获取验证码";
    QTest::newRow("wrong code, text in result") << "findPwd" << "old" << 2 << "validateSms"
                                                << QStringList{"smscode", "000000", "opcode", "OP"}
                                                << "验证码错误" << "验证码错误";
    QTest::newRow("password before the code") << "findPwd" << "old" << 2 << "setPassword"
                                              << QStringList{"password", digestOf("p"), "opcode", "OP"}
                                              << "请先验证短信验证码" << "";
    QTest::newRow("plain password instead of digest") << "findPwd" << "old" << 3 << "setPassword"
                                                      << QStringList{"password", "secret", "opcode", "OP"}
                                                      << "密码格式错误" << "";
}

void TstPlatformWizard::refusedSteps()
{
    QFETCH(QString, family);
    QFETCH(QString, user);
    QFETCH(int, done);
    QFETCH(QString, stepName);
    QFETCH(QStringList, items);
    QFETCH(QString, message);
    QFETCH(QString, result);

    // The preparation is cumulative: with "done" at 2, both validateUser and sendSms run. They use
    // the opcode "OP" that the rows repeat in their own items, otherwise the tested step would
    // belong to another flow.
    if (done >= 1)
        QCOMPARE(step(family, "validateUser", {{"opcode", "OP"}, {"username", user}}).value("status").toInt(-99), 0);
    // No phone is sent here, which suits recovery only. An activation row with "done" at 2 or more
    // would be refused at this point and would need the phone added.
    if (done >= 2)
        QCOMPARE(step(family, "sendSms", {{"opcode", "OP"}}).value("status").toInt(-99), 0);
    if (done >= 3)
        QCOMPARE(step(family, "validateSms", {{"smscode", m_server->smsCode()}, {"opcode", "OP"}})
                     .value("status").toInt(-99), 0);

    QString target = family;
    // "sendSms@active" gives the target "active" and the step "sendSms". The target has to be
    // taken first, because the next assignment cuts it off.
    if (stepName.contains('@')) {
        target = stepName.section('@', 1);
        stepName = stepName.section('@', 0, 0);
    }
    QList<QPair<QString, QString>> query;
    // Pairs up the flat list: "opcode", "OP", "username", "old" becomes two query items. A last
    // name without a value would be dropped.
    for (int i = 0; i + 1 < items.size(); i += 2)
        query.append({items[i], items[i + 1]});
    const QJsonObject o = step(target, stepName, query);
    QCOMPARE(o.value("status").toInt(-99), -1);
    QCOMPARE(o.value("message").toString(), message);
    QCOMPARE(o.value("result").toString(), result);
    // No refused step may touch a password; the setPassword rows work on this very account.
    QVERIFY(m_server->checkPassword("old", "old-pass"));
}

void TstPlatformWizard::postIsRefused()
{
    QNetworkRequest request(
        QUrl(QStringLiteral("http://%1/anon/active/validateUser").arg(m_server->address())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = m_nam->post(request, QByteArray("opcode=a&username=fresh"));
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, kWaitMs));
    // The wrong method is answered with an HTTP error status, unlike a refused step, which is
    // judged by the -1 in its envelope.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 405);
    delete reply;
}

void TstPlatformWizard::sampleDataDescribesWizardAccounts()
{
    // A separate server without the accounts from init(). It is never started, since loading the
    // data and checking passwords need no connection.
    PlatformServer server;
    QVERIFY(server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR)));
    QCOMPARE(server.smsCode(), QStringLiteral("246810"));
    QVERIFY(server.checkPassword("demo", "demo123"));
    QVERIFY(server.checkPassword("newteacher", "unset-0f3a"));
}

QTEST_GUILESS_MAIN(TstPlatformWizard)
#include "tst_platformwizard.moc"

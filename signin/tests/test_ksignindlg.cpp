// The sign-in dialog and its wizard against the stand-in platform server:
// the flow state, page navigation, the hidden address shortcut, both wizard
// flows end to end (URLs, item order, opcode), the SMS countdown driven by
// hand, and every way a wizard step can fail.
#include "ksignin/ksignindlg.h"
#include "ksignin/ksigninphonewt.h"

#include "signintesthelp.h"

#include "kshared/kfun.h"
#include "kshared/krequesttimeout.h"

#include "platformserver.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

using namespace KSIGNIN;
using vktest::PlatformServer;

namespace {

// Upper limit for one asynchronous step. The QTRY macros and QSignalSpy::wait return as soon as
// their condition holds, so the full five seconds are spent only on a failure.
constexpr int kWaitMs = 5000;

QString digestOf(const QString &password)
{
    return vktest::passwordDigest(QString::fromLatin1(vktest::kDefaultPasswordSalt), password);
}

// Names of the query items of a recorded request, in order, and their values.
QList<QPair<QString, QString>> queryItems(const PlatformServer::Request &r)
{
    return r.formItems();
}

// Keeps order and duplicates, so one comparison with an expected list catches a missing, an extra
// and a swapped item.
QStringList names(const QList<QPair<QString, QString>> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.first;
    return out;
}

// Gives the first match. A missing item yields a null string, which QCOMPARE treats as equal to an
// empty one, so compare with a non-empty expectation where the item has to be there.
QString valueOf(const QList<QPair<QString, QString>> &items, const QString &name)
{
    for (const auto &i : items)
        if (i.first == name)
            return i.second;
    return QString();
}

// Owns the dialog and reaches its widgets by object name, searching all levels. The helpers use
// the pointer from findChild as it is, so each name passed in has to match an object name and the
// type asked for.
struct Dialog {
    KSignInDlg dlg;
    template <class T = QWidget>
    T *child(const char *name) { return dlg.findChild<T *>(QLatin1String(name)); }
    QStackedWidget *stack() { return child<QStackedWidget>("stackedWt"); }
    QString page() { return stack()->currentWidget()->objectName(); }
    // Asks isHidden() and not isVisible(): most tests never show the dialog, and a child of an
    // unshown window is not visible even when nothing hid it.
    bool backShown() { return !child("btnBack")->isHidden(); }
    void type(const char *edit, const QString &text) { child<QLineEdit>(edit)->setText(text); }
    // Runs the connected slots before returning, so checks right after a click see its immediate
    // effects. A disabled button ignores the click.
    void click(const char *button) { child<QPushButton>(button)->click(); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, puts init() and cleanup() around
// each test function and each data row, and takes the rows from the slot of the same name ending
// in _data.
class TestKSignInDlg : public QObject
{
    Q_OBJECT

private slots:
    // Runs first, before any flow of this process.
    void flowStateStartsEmpty()
    {
        // The operation type and the opcode are static and outlive a dialog. These checks hold
        // only until the first click on a wizard link in the process, so a test that starts a flow
        // must not be placed above this one.
        QCOMPARE(int(KSignInDlg::getOperType()), 0);
        QCOMPARE(KSignInDlg::getUuid(), QString());
    }

    // Each data row gets its own server too. Request counts therefore start at 0, and a scripted
    // reply or a password changed by one row cannot reach the next.
    void init()
    {
        m_server = std::make_unique<PlatformServer>();
        QVERIFY(m_server->start());
        KSHARED::SetServerAddr(m_server->address());
        // Three accounts cover the wizard's cases: "fresh" is not activated yet and has a phone,
        // "old" is in use and has a phone, and "nophone" exists without one, which recovery has to
        // refuse.
        m_server->addAccount(QStringLiteral("fresh"), QStringLiteral("unset"));
        m_server->setAccountPhone(QStringLiteral("fresh"), QStringLiteral("13900000002"));
        m_server->setAccountActivated(QStringLiteral("fresh"), false);
        m_server->addAccount(QStringLiteral("old"), QStringLiteral("old-pass"));
        m_server->setAccountPhone(QStringLiteral("old"), QStringLiteral("13900000001"));
        m_server->addAccount(QStringLiteral("nophone"), QStringLiteral("x"));
    }

    void cleanup()
    {
        // A request job may outlive the dialog that started it. Waiting here, before the server
        // goes, keeps it from running into the next test and its server.
        QVERIFY(signintest::waitForJobs());
        m_server.reset();
    }

    void opensOnTheLoginPage()
    {
        Dialog d;
        // Equal minimum, maximum and current sizes mean the window cannot be resized.
        QCOMPARE(d.dlg.size(), QSize(800, 480));
        QCOMPARE(d.dlg.minimumSize(), QSize(800, 480));
        QCOMPARE(d.dlg.maximumSize(), QSize(800, 480));
        QVERIFY(d.dlg.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(d.page(), QStringLiteral("loginWt"));
        QVERIFY(!d.backShown());
        // A dynamic property that was never set reads as an invalid QVariant, which toBool() turns
        // into false, so this also checks that it exists.
        QCOMPARE(d.dlg.property("KSignInDlg").toBool(), true);
        // The five pages are the ones the tests below name: loginWt, userWt, phoneWt, passwordWt
        // and successWt.
        QCOMPARE(d.stack()->count(), 5);
    }

    void hiddenShortcutOpensAddressDialog_data()
    {
        QTest::addColumn<bool>("onWizardPage");
        QTest::newRow("login page") << false;
        QTest::newRow("wizard page") << true;
    }

    void hiddenShortcutOpensAddressDialog()
    {
        QFETCH(bool, onWizardPage);

        signintest::ModalRecorder modal;
        Dialog d;
        auto *action = d.dlg.findChild<QAction *>(QStringLiteral("action_change_serveraddr"));
        QVERIFY(action == nullptr);  // not a child: the dialog owns it by pointer
        // actions() lists what was added to the widget whoever the parent is, so it finds the
        // action that findChild cannot.
        QCOMPARE(d.dlg.actions().size(), 1);
        action = d.dlg.actions().first();
        QCOMPARE(action->objectName(), QStringLiteral("action_change_serveraddr"));
        QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Q")));

        if (onWizardPage)
            d.click("btnRegist");
        // Remembered so that the check after the key press shows the shortcut leaves the current
        // page alone, on the login page as well as inside the wizard.
        const QString page = d.page();
        d.dlg.show();
        // Qt matches a window shortcut only while its window is active, so the dialog has to be
        // shown and activated before the key is sent.
        QApplication::setActiveWindow(&d.dlg);
        QVERIFY(QTest::qWaitForWindowActive(&d.dlg));
        QTest::keyClick(&d.dlg, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(modal.count("KSIGNIN::KChangeServerAddrDialog"), 1);
        QCOMPARE(d.page(), page);
        QVERIFY(d.dlg.isVisible());
        // A plain Q does nothing.
        QTest::keyClick(&d.dlg, Qt::Key_Q);
        // The recorder's count adds up over the test, so still 1 means that the second key press
        // opened nothing.
        QCOMPARE(modal.count("KSIGNIN::KChangeServerAddrDialog"), 1);
    }

    void closeButtonRejectsWhileSigningIn()
    {
        signintest::ModalRecorder modal;
        PlatformServer::Reply never;
        // The server takes the request and gives no answer, which keeps the sign-in pending while
        // the dialog is closed.
        never.silent = true;
        m_server->setReply(QStringLiteral("/login"), never);
        KSHARED::SetRequestTransferTimeout(500);  // lets the job end after the test
        Dialog d;
        d.dlg.show();
        d.type("edtName", "u");
        d.type("edtPW", "p");
        d.click("btnLogin");
        // Waits until the request has arrived. Closing earlier could test a sign-in that had not
        // left yet.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 1, kWaitMs);
        d.click("btnLoginClose");
        QVERIFY(!d.dlg.isVisible());
        QCOMPARE(d.dlg.result(), int(QDialog::Rejected));
        // The abandoned job ends when the shortened limit runs out. Only then is the default put
        // back, since the limit is shared by the whole process and later tests rely on it.
        QTRY_VERIFY_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount() == 0, kWaitMs);
        KSHARED::SetRequestTransferTimeout(KSHARED::kRequestTransferTimeoutMs);
    }

    void escapeRejects()
    {
        Dialog d;
        d.dlg.show();
        QTest::keyClick(&d.dlg, Qt::Key_Escape);
        QVERIFY(!d.dlg.isVisible());
        QCOMPARE(d.dlg.result(), int(QDialog::Rejected));
    }

    void successfulSignInAccepts()
    {
        signintest::ModalRecorder modal;
        Dialog d;
        // The spy has to exist before the click, as it records only what is emitted after its
        // creation. wait() then runs the event loop in which the reply is handled.
        QSignalSpy accepted(&d.dlg, &QDialog::accepted);
        d.type("edtName", "old");
        d.type("edtPW", "old-pass");
        d.click("btnLogin");
        QVERIFY(accepted.wait(kWaitMs));
        QCOMPARE(d.dlg.result(), int(QDialog::Accepted));
    }

    // One row for each wizard flow. opType is the number kept in the static flow state, and family
    // is the path segment that separates the two sets of URLs.
    void wizardFlowEndToEnd_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("opType");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("serverPhone");  // shown, disabled; empty: typed
        QTest::addColumn<QString>("success");

        // In activation the phone field arrives empty and is typed by the user. In recovery it
        // shows the number the server holds and is locked.
        QTest::newRow("activation") << "btnRegist" << 1 << "active" << "fresh" << ""
                                    << "新用户激活成功！";
        QTest::newRow("recovery") << "btnForget" << 2 << "findPwd" << "old" << "13900000001"
                                  << "密码找回成功！";
    }

    void wizardFlowEndToEnd()
    {
        QFETCH(QString, link);
        QFETCH(int, opType);
        QFETCH(QString, family);
        QFETCH(QString, user);
        QFETCH(QString, serverPhone);
        QFETCH(QString, success);

        signintest::ModalRecorder modal;
        signintest::LogCapture log;
        // A code no other text of the log can hold by chance.
        m_server->setSmsCode(QStringLiteral("k7q3z9"));
        Dialog d;
        d.click(link.toLatin1().constData());
        // The click sets the flow state before it returns, so the type and the opcode can be read
        // without waiting.
        QCOMPARE(int(KSignInDlg::getOperType()), opType);
        const QString opcode = KSignInDlg::getUuid();
        // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters. With the braces that
        // QUuid adds by default it would be 38.
        QCOMPARE(opcode.size(), 36);
        QVERIFY(!opcode.contains('{') && !opcode.contains('}'));
        QCOMPARE(d.page(), QStringLiteral("userWt"));
        QVERIFY(d.backShown());

        // The blanks around the name must not reach the server: the check of the first request
        // below expects the bare name.
        d.type("edtUserName", "  " + user + " ");
        d.click("userNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
        auto *phone = d.child<QLineEdit>("edtPhone");
        QCOMPARE(phone->text(), serverPhone);
        QCOMPARE(phone->isEnabled(), serverPhone.isEmpty());
        if (serverPhone.isEmpty())
            d.type("edtPhone", " 13900000002 ");

        d.click("verificationCodeButton");
        // The button goes at once, before any answer, so a second code cannot be asked for while
        // the first request is on its way.
        QVERIFY(d.child("verificationCodeButton")->isHidden());
        // Two requests so far, validateUser and sendSms. Waiting for the second one fixes the
        // order in which the server records the steps.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 2, kWaitMs);
        d.type("edtVerificationCode", " " + m_server->smsCode() + " ");
        d.click("phoneNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("passwordWt"), kWaitMs);

        // Only the first field has blanks around the password, so passing this page shows that the
        // two entries are compared after trimming.
        d.type("edtPassword", " n3w+Pw ");
        d.type("edtPasswordRepeat", "n3w+Pw");
        d.click("passwordNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("successWt"), kWaitMs);
        QCOMPARE(d.child<QLabel>("labelSuccess")->text(), success);
        QVERIFY(!d.backShown());
        QVERIFY(modal.shown.isEmpty());

        const QList<PlatformServer::Request> requests = m_server->requests();
        QCOMPARE(requests.size(), 4);
        const QStringList steps{"validateUser", "sendSms", "validateSms", "setPassword"};
        // Activation sends the phone along with sendSms because the user typed it. Recovery sends
        // the opcode alone, as the number came from the server.
        const QList<QStringList> order{
            {"opcode", "username"},
            family == "active" ? QStringList{"phone", "opcode"} : QStringList{"opcode"},
            {"smscode", "opcode"},
            {"password", "opcode"}};
        for (int i = 0; i < 4; ++i) {
            const PlatformServer::Request &r = requests[i];
            QCOMPARE(r.method, QByteArray("GET"));
            // Gives for example /anon/active/validateUser for the first step of activation and
            // /anon/findPwd/setPassword for the last step of recovery.
            QCOMPARE(QString::fromLatin1(r.path), "/anon/" + family + "/" + steps[i]);
            const auto items = queryItems(r);
            QCOMPARE(names(items), order[i]);
            // The same opcode in all four requests is what ties the steps to one flow.
            QCOMPARE(valueOf(items, "opcode"), opcode);
            QVERIFY(!r.headers.contains("authorization"));
            QVERIFY(!r.headers.contains("app-type"));
            QVERIFY(!r.headers.contains("web-type"));
        }
        QCOMPARE(valueOf(queryItems(requests[0]), "username"), user);
        if (family == "active")
            QCOMPARE(valueOf(queryItems(requests[1]), "phone"), QStringLiteral("13900000002"));
        QCOMPARE(valueOf(queryItems(requests[2]), "smscode"), m_server->smsCode());
        // Only the digest of the trimmed password travels, fully encoded.
        QCOMPARE(valueOf(queryItems(requests[3]), "password"), digestOf("n3w+Pw"));
        // Searches the raw request target. The first three characters of the password need no
        // percent-encoding, so this finds it in plain and in encoded form.
        QVERIFY(!requests[3].target.contains("n3w"));

        // Back to the login page, and the new password signs in.
        d.click("btnSuccess");
        QCOMPARE(d.page(), QStringLiteral("loginWt"));
        QVERIFY(!d.backShown());
        QSignalSpy accepted(&d.dlg, &QDialog::accepted);
        // The flow changed the account on the server, so this sign-in proves that setPassword took
        // effect. For "fresh" the account has also become usable.
        d.type("edtName", user);
        d.type("edtPW", "n3w+Pw");
        d.click("btnLogin");
        QVERIFY(accepted.wait(kWaitMs));

        // The jobs write to the log as well. They have to finish before the log is searched, or a
        // late record would escape the checks.
        QVERIFY(signintest::waitForJobs());
        const QString all = log.all().join('\n');
        // The opcode has to be there: it shows that the capture really sees the requests, without
        // which the absence checks below would prove nothing.
        QVERIFY(all.contains(opcode));
        QVERIFY(!all.contains(QStringLiteral("n3w+Pw")));
        // The same password as it would look inside a URL, with the plus sign percent-encoded.
        QVERIFY(!all.contains(QStringLiteral("n3w%2BPw")));
        QVERIFY(!all.contains(digestOf("n3w+Pw")));
        QVERIFY2(all.contains(QStringLiteral("validateSms")), "the code's request is logged");
        QVERIFY2(!all.contains(m_server->smsCode()), "the SMS code is a secret");
    }

    void backStepsWithoutRequests()
    {
        signintest::ModalRecorder modal;
        Dialog d;
        d.click("btnForget");
        const QString opcode = KSignInDlg::getUuid();
        d.type("edtUserName", "old");
        d.click("userNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
        // Taken after validateUser has been answered, so any request caused by going back would
        // raise the count.
        const int sent = m_server->requestCount();
        d.click("btnBack");
        QCOMPARE(d.page(), QStringLiteral("userWt"));
        QVERIFY(d.backShown());
        d.click("btnBack");
        QCOMPARE(d.page(), QStringLiteral("loginWt"));
        QVERIFY(!d.backShown());
        QCOMPARE(m_server->requestCount(), sent);
        // Back and forth keeps the flow.
        QCOMPARE(KSignInDlg::getUuid(), opcode);
        QCOMPARE(int(KSignInDlg::getOperType()), 2);
    }

    void newFlowGetsNewOpcode()
    {
        signintest::ModalRecorder modal;
        Dialog d;
        d.click("btnRegist");
        // The state is static and the next click on a link overwrites it, so the first opcode has
        // to be copied here.
        const QString first = KSignInDlg::getUuid();
        d.click("btnBack");
        d.click("btnRegist");
        const QString second = KSignInDlg::getUuid();
        QVERIFY(first != second);
        d.type("edtUserName", "fresh");
        d.click("userNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
        // Checks what was sent and not just the static state: a step that still held the opcode of
        // the abandoned flow would fail here.
        QCOMPARE(m_server->requests().last().formValue("opcode"), second);
        // The phone page of a new flow starts empty.
        d.type("edtPhone", "139");
        d.click("btnBack");
        // The user name is still in its field, so this validates the user again. Entering the
        // phone page that way clears the "139" typed before.
        d.click("userNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
        QCOMPARE(d.child<QLineEdit>("edtPhone")->text(), QString());
    }

    void countdownDrivenByHand()
    {
        signintest::ModalRecorder modal;
        Dialog d;
        d.click("btnRegist");
        d.type("edtUserName", "fresh");
        d.click("userNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
        auto *page = d.child<KSignInPhoneWt>("phoneWt");
        auto *button = d.child<QPushButton>("verificationCodeButton");
        auto *label = d.child<QLabel>("labelCounting");
        // Searches without a name, so it relies on the page having a single QTimer below it.
        auto *timer = page->findChild<QTimer *>();
        QVERIFY(timer != nullptr);

        // No phone: only the focus moves.
        d.click("verificationCodeButton");
        // With the phone field empty the click must neither hide the button nor start the
        // countdown.
        QVERIFY(!button->isHidden());
        QVERIFY(!timer->isActive());

        d.type("edtPhone", "13900000002");
        const int before = m_server->requestCount();
        d.click("verificationCodeButton");
        QVERIFY(button->isHidden());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        // The label stays empty until the first tick, so the first number appears one second after
        // the click.
        QCOMPARE(label->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), before + 1, kWaitMs);
        // The request has reached the server, but its reply may still be on the way. Waiting for
        // the job and then processing events delivers the result to the page, so the next check
        // looks at the state after the reply.
        QVERIFY(signintest::waitForJobs());
        QCoreApplication::processEvents();
        QVERIFY(timer->isActive());  // a sent code keeps the countdown

        // The real one-second timer may have ticked while the request was on
        // its way (a busy machine): go on from where the countdown is.
        const QString reached = label->text();
        // The label reads like "58s". Cutting the last character gives 58, so the next tick has to
        // show 57. An empty label means no tick yet, and the first one shows 60.
        const int first = reached.isEmpty() ? 60 : reached.chopped(1).toInt() - 1;
        QVERIFY2(first >= 2 && first <= 60, qPrintable(reached));
        // From an untouched countdown this makes 59 ticks, "60s" down to "2s". The 60th tick,
        // after the loop, ends the countdown, so "1s" is never shown.
        for (int shown = first; shown >= 2; --shown) {
            // Calls the slot by name and directly, as page and test share a thread. No events are
            // processed inside the loop, so the real timer cannot slip in a tick between the call
            // and the check.
            QVERIFY(QMetaObject::invokeMethod(page, "slotTimeout"));
            QCOMPARE(label->text(), QStringLiteral("%1s").arg(shown));
            QVERIFY(button->isHidden());
        }
        QVERIFY(QMetaObject::invokeMethod(page, "slotTimeout"));
        QCOMPARE(label->text(), QString());
        QVERIFY(!button->isHidden());
        // After a full countdown the caption offers the code again. A failed request brings back
        // the first caption instead, as the next test checks.
        QCOMPARE(button->text(), QStringLiteral("重新获取验证码"));
        QVERIFY(!timer->isActive());

        // Asking again sends a new request with the same opcode.
        d.click("verificationCodeButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), before + 2, kWaitMs);
        QCOMPARE(m_server->requests().last().formValue("opcode"), KSignInDlg::getUuid());
    }

    // Both kinds of failure have to undo the countdown. They differ in the messages expected: none
    // when the server refuses, one when the request itself fails.
    void failedSmsRequestGivesTheButtonBack_data()
    {
        QTest::addColumn<bool>("networkFailure");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("refused by the server") << false << QStringList();
        QTest::newRow("network failure") << true << QStringList{"服务端异常"};
    }

    void failedSmsRequestGivesTheButtonBack()
    {
        QFETCH(bool, networkFailure);
        QFETCH(QStringList, messages);

        signintest::ModalRecorder modal;
        Dialog d;
        d.click("btnRegist");
        d.type("edtUserName", "fresh");
        d.click("userNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
        if (networkFailure) {
            // An HTTP error status is enough to count as a network failure here. Only sendSms is
            // scripted, so the step before it still gets the server's own answer.
            PlatformServer::Reply notFound = PlatformServer::Reply::json("{}", 404);
            m_server->setReply(QStringLiteral("/anon/active/sendSms"), notFound);
        }
        d.type("edtPhone", "13900000009");  // not the account's phone
        d.click("verificationCodeButton");
        auto *button = d.child<QPushButton>("verificationCodeButton");
        QVERIFY(button->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(!button->isHidden(), kWaitMs);
        // The first caption, not the one offered after a countdown has run out: from the user's
        // side no code was sent yet.
        QCOMPARE(button->text(), QStringLiteral("获取验证码"));
        QCOMPARE(d.child<QLabel>("labelCounting")->text(), QString());
        QVERIFY(!d.child<KSignInPhoneWt>("phoneWt")->findChild<QTimer *>()->isActive());
        QCOMPARE(modal.messages(), messages);
        QCOMPARE(d.page(), QStringLiteral("phoneWt"));
    }

    // One row for each way a step can fail. The test drives the flow up to the named step and
    // expects the message and an unchanged page.
    void stepFailuresKeepThePage_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("step");          // the failing step
        QTest::addColumn<QByteArray>("reply");      // scripted; empty: the server's own
        // Used only together with a scripted reply, except for -1, which is no HTTP status but
        // tells the test to point the client at an address where no server listens.
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("unknown user shows message") << "btnRegist" << "validateUser" << QByteArray()
                                                    << 200 << "ghost" << QStringList{"用户不存在"};
        QTest::newRow("activation: network failure stays")
            << "btnRegist" << "validateUser" << QByteArray("{}") << 404 << "fresh"
            << QStringList{"服务端异常"};
        QTest::newRow("activation: server unreachable stays")
            << "btnRegist" << "validateUser" << QByteArray() << -1 << "fresh"
            << QStringList{"无法连接服务器，请检查服务地址"};
        QTest::newRow("activation: reply not JSON stays")
            << "btnRegist" << "validateUser" << QByteArray("<html/>") << 200 << "fresh"
            << QStringList{"服务端异常"};
        QTest::newRow("recovery without phone") << "btnForget" << "validateUser" << QByteArray()
                                                << 200 << "nophone" << QStringList{"未获取到手机号"};
        // The reply carries different texts in result and message, so the row shows which of the
        // two validateSms displays. The setPassword row below takes its text from message.
        QTest::newRow("wrong SMS code shows result, not message")
            << "btnForget" << "validateSms"
            << QByteArray(R"({"status":-1,"result":"验证码已过期","message":"other"})") << 200 << "old"
            << QStringList{"验证码已过期"};
        QTest::newRow("SMS check, network failure") << "btnForget" << "validateSms" << QByteArray("{}")
                                                    << 404 << "old" << QStringList{"服务端异常"};
        QTest::newRow("password refused") << "btnForget" << "setPassword"
                                          << QByteArray(R"({"status":-1,"message":"密码太简单"})") << 200
                                          << "old" << QStringList{"密码太简单"};
        QTest::newRow("password, network failure") << "btnForget" << "setPassword" << QByteArray("{}")
                                                   << 404 << "old" << QStringList{"服务端异常"};
    }

    void stepFailuresKeepThePage()
    {
        QFETCH(QString, link);
        QFETCH(QString, step);
        QFETCH(QByteArray, reply);
        QFETCH(int, httpStatus);
        QFETCH(QString, user);
        QFETCH(QStringList, messages);

        signintest::ModalRecorder modal;
        const QString family = link == "btnForget" ? "findPwd" : "active";
        // Scripts the failing step alone. The steps before it run against the server's normal
        // behaviour, so the flow really gets there.
        if (!reply.isEmpty())
            m_server->setReply("/anon/" + family + "/" + step, PlatformServer::Reply::json(reply, httpStatus));
        if (httpStatus < 0) {
            // Starting a server yields a valid address. It is destroyed at the end of this block,
            // so the request goes to a port nobody listens on.
            PlatformServer closed;
            QVERIFY(closed.start());
            KSHARED::SetServerAddr(closed.address());
        }
        Dialog d;
        d.click(link.toLatin1().constData());
        d.type("edtUserName", user);
        d.click("userNext");
        // Follows the flow: it names the page of the last step driven, which is the one that fails
        // and has to stay open.
        const char *stayOn = "userWt";
        if (step != "validateUser") {
            QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
            d.click("verificationCodeButton");
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 2, kWaitMs);
            d.type("edtVerificationCode", m_server->smsCode());
            d.click("phoneNext");
            stayOn = "phoneWt";
        }
        if (step == "setPassword") {
            QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("passwordWt"), kWaitMs);
            d.type("edtPassword", "abc123");
            d.type("edtPasswordRepeat", "abc123");
            d.click("passwordNext");
            stayOn = "passwordWt";
        }
        // Waits for the message and not the page, because the page is already the expected one
        // before the reply arrives.
        QTRY_COMPARE_WITH_TIMEOUT(modal.messages(), messages, kWaitMs);
        // Lets the jobs finish and delivers what they queued, so a page change that came late
        // would still be seen by the last check.
        QVERIFY(signintest::waitForJobs());
        QCoreApplication::processEvents();
        QCOMPARE(d.page(), QString::fromLatin1(stayOn));
    }

    // Blanks count as empty because both entries are trimmed first. The last row differs in a
    // single character.
    void passwordChecksBeforeSending_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        QTest::newRow("both empty") << "" << "" << "密码不能为空！";
        QTest::newRow("blanks only") << "   " << " " << "密码不能为空！";
        QTest::newRow("different") << "abc123" << "abc124" << "两次密码输入不一致！";
    }

    void passwordChecksBeforeSending()
    {
        QFETCH(QString, password);
        QFETCH(QString, repeat);
        QFETCH(QString, message);

        signintest::ModalRecorder modal;
        Dialog d;
        d.click("btnForget");
        d.type("edtUserName", "old");
        d.click("userNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("phoneWt"), kWaitMs);
        d.click("verificationCodeButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(), 2, kWaitMs);
        d.type("edtVerificationCode", m_server->smsCode());
        d.click("phoneNext");
        QTRY_COMPARE_WITH_TIMEOUT(d.page(), QStringLiteral("passwordWt"), kWaitMs);
        // Three requests have gone out by now: validateUser, sendSms and validateSms. A rejected
        // password must not add a fourth.
        const int sent = m_server->requestCount();
        d.type("edtPassword", password);
        d.type("edtPasswordRepeat", repeat);
        d.click("passwordNext");
        // No waiting is needed, as the fields are checked inside the click itself.
        QCOMPARE(modal.messages(), QStringList{message});
        QTest::qWait(50);  // lets a wrongly sent request reach the server
        QCOMPARE(m_server->requestCount(), sent);
        QCOMPARE(d.page(), QStringLiteral("passwordWt"));
    }

private:
    // Holds a server only between init() and cleanup().
    std::unique_ptr<PlatformServer> m_server;
};

// Provides the main function and the QApplication that widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestKSignInDlg)
#include "test_ksignindlg.moc"

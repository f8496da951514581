// The login page against the stand-in platform server: the exact sign-in
// request, how each kind of reply is handled, the remembered credentials and
// their file, the missing server address, and a log free of secrets.
#include "ksignin/kpasswordstore.h"
#include "ksignin/ksigninwt.h"

#include "signintesthelp.h"

#include "kshared/kfun.h"

#include "platformserver.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace KSIGNIN;
using vktest::PlatformServer;

namespace {

// Expected digest of a password, used both to build the expected request body and to search the
// log for it.
QString digestOf(const QString &password)
{
    return vktest::passwordDigest(QString::fromLatin1(vktest::kDefaultPasswordSalt), password);
}

// The six permission bits of group and others. Masking a file's permissions with it gives nothing
// exactly when only the owner has rights: 0600 leaves none, while 0644 leaves the read bits of
// group and others.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                             | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::WriteOther | QFileDevice::ExeOther;

struct Page {
    KSignInWt widget;
    QLineEdit *name() { return widget.findChild<QLineEdit *>("edtName"); }
    QLineEdit *password() { return widget.findChild<QLineEdit *>("edtPW"); }
    QCheckBox *remember() { return widget.findChild<QCheckBox *>("chkPassword"); }
    QPushButton *login() { return widget.findChild<QPushButton *>("btnLogin"); }
    // True only when all six controls are enabled. The page locks them while a sign-in runs, so
    // the tests use this to see that a request has started and that it is over.
    bool inputsEnabled()
    {
        for (const char *n : {"edtName", "edtPW", "chkPassword", "btnForget", "btnRegist", "btnLogin"})
            if (!widget.findChild<QWidget *>(n)->isEnabled())
                return false;
        return true;
    }
};

} // namespace

class TestKSignInWt : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Both files lie in the working directory and survive a test. They have to go before
        // SetServerAddr below, because the address is kept in server.ini and would be deleted with
        // it.
        QFile::remove(QStringLiteral("server.ini"));
        QFile::remove(QStringLiteral("user.ini"));
        // A marker value: a test whose sign-in fails expects to find it again, which shows that
        // the token was not touched.
        KSHARED::SetToken(QStringLiteral("before"));
        m_server = std::make_unique<PlatformServer>();
        QVERIFY(m_server->start());
        KSHARED::SetServerAddr(m_server->address());
    }

    void cleanup()
    {
        // Jobs still running would otherwise meet a destroyed server or reach into the next test.
        QVERIFY(signintest::waitForJobs());
        m_server.reset();
    }

    void sendsTheExactSignInForm()
    {
        signintest::ModalRecorder modal;
        // The name and the password hold characters that are special in a form body: plus,
        // ampersand, percent sign, blank and a character of three UTF-8 bytes (E5 BC A0).
        m_server->addAccount(QStringLiteral("张 a+b&c"), QStringLiteral("pw+1 %"), QStringLiteral("T-42"));
        Page page;
        QSignalSpy accepted(&page.widget, &KSignInWt::signalLoginBackSuccessed);
        // The outer blanks have to go while the one inside the name stays and is sent as %20, not
        // as a plus sign.
        page.name()->setText(QStringLiteral("  张 a+b&c  "));
        page.password()->setText(QStringLiteral(" pw+1 % "));
        page.login()->click();
        // Checked before the event loop runs again, so the reply cannot have been handled yet and
        // the controls must still be locked.
        QVERIFY(!page.inputsEnabled());
        QVERIFY(accepted.wait(5000));
        QVERIFY(page.inputsEnabled());

        QCOMPARE(m_server->requestCount(), 1);
        const PlatformServer::Request r = m_server->requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.target, QByteArray("/login"));
        // Everything but letters, digits and "-._~" percent-encoded as UTF-8,
        // the password as its salted digest of the trimmed text.
        QCOMPARE(r.body, "username=%E5%BC%A0%20a%2Bb%26c&password=" + digestOf("pw+1 %").toLatin1());
        QCOMPARE(r.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QVERIFY(!r.headers.contains("authorization"));
        QVERIFY(!r.headers.contains("app-type"));
        QVERIFY(!r.headers.contains("web-type"));
        // The account's token has replaced the marker set in init().
        QCOMPARE(KSHARED::GetToken(), QStringLiteral("T-42"));
        QVERIFY(modal.shown.isEmpty());
    }

    void enterKeySignsIn()
    {
        signintest::ModalRecorder modal;
        m_server->addAccount(QStringLiteral("u"), QStringLiteral("p"));
        Page page;
        QSignalSpy accepted(&page.widget, &KSignInWt::signalLoginBackSuccessed);
        page.name()->setText(QStringLiteral("u"));
        page.password()->setText(QStringLiteral("p"));
        // The key goes to the page itself and not to the button, so this covers the page's own
        // handling of Return.
        QTest::keyClick(&page.widget, Qt::Key_Return);
        QVERIFY(accepted.wait(5000));
    }

    // Each row scripts one reply to /login. A token of "before" means that the reply must leave
    // the stored token alone.
    void replyHandling_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QStringList>("messages");

        QTest::newRow("status 0 stores the token")
            << QByteArray(R"({"status":0,"result":"tok-0","message":"","debugMessage":""})") << true
            << "tok-0" << QStringList();
        // Still a success: the old token is replaced by an empty one and not kept.
        QTest::newRow("status 0 without result: empty token")
            << QByteArray(R"({"status":0})") << true << "" << QStringList();
        // The percent signs in both texts would be damaged if either were used as a format string.
        // Only message is shown, debugMessage is not.
        QTest::newRow("negative status shows the message, percent signs kept")
            << QByteArray(R"({"status":-1,"result":null,"message":"密码错误 100%","debugMessage":"why %s"})")
            << false << "before" << QStringList{"密码错误 100%"};
        QTest::newRow("missing status counts as -1")
            << QByteArray(R"({"message":"无状态"})") << false << "before" << QStringList{"无状态"};
        // The row's message must not appear: among the replies here, a text is shown only for a
        // status that is negative or missing.
        QTest::newRow("status 5 only re-enables")
            << QByteArray(R"({"status":5,"message":"token"})") << false << "before" << QStringList();
        QTest::newRow("positive status only re-enables")
            << QByteArray(R"({"status":3,"message":"x"})") << false << "before" << QStringList();
        // Replies that are not a JSON object, this one and the array below, fail without a message
        // and leave the token as it was.
        QTest::newRow("HTML page") << QByteArray("<html>oops</html>") << false << "before" << QStringList();
        QTest::newRow("JSON array") << QByteArray("[0]") << false << "before" << QStringList();
    }

    void replyHandling()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(QString, token);
        QFETCH(QStringList, messages);

        signintest::ModalRecorder modal;
        signintest::LogCapture log;
        m_server->setReply(QStringLiteral("/login"), PlatformServer::Reply::json(reply));
        Page page;
        // Ticked in all rows, so a failed sign-in would have credentials to write if the page
        // saved them too early.
        page.remember()->setChecked(true);
        QSignalSpy acceptedSpy(&page.widget, &KSignInWt::signalLoginBackSuccessed);
        page.name()->setText(QStringLiteral("teacher"));
        page.password()->setText(QStringLiteral("pw"));
        page.login()->click();
        // The success signal comes in some rows only, while unlocking the controls ends them all,
        // so that is what the test waits for.
        QTRY_VERIFY_WITH_TIMEOUT(page.inputsEnabled(), 5000);

        QCOMPARE(acceptedSpy.count(), accepted ? 1 : 0);
        QCOMPARE(KSHARED::GetToken(), token);
        QCOMPARE(modal.messages(), messages);
        // Credentials are remembered only after a successful sign-in.
        QCOMPARE(QFile::exists(QStringLiteral("user.ini")), accepted);
        if (!messages.isEmpty())
            QVERIFY(log.all().contains(messages.first()));
    }

    void networkFailureKeepsEverything()
    {
        signintest::ModalRecorder modal;
        PlatformServer closed;
        // Started to obtain a valid address and then stopped, so the connection is refused and not
        // left hanging on an unknown host.
        QVERIFY(closed.start());
        const QString address = closed.address();
        closed.stop();
        KSHARED::SetServerAddr(address);

        Page page;
        page.remember()->setChecked(true);
        QSignalSpy accepted(&page.widget, &KSignInWt::signalLoginBackSuccessed);
        page.name()->setText(QStringLiteral("teacher"));
        page.password()->setText(QStringLiteral("pw"));
        page.login()->click();
        QTRY_VERIFY_WITH_TIMEOUT(page.inputsEnabled(), 10000);
        // The request job tells the user itself.
        QTRY_COMPARE_WITH_TIMEOUT(modal.count("KSHARED::KMessageBox"), 1, 5000);
        QCOMPARE(accepted.count(), 0);
        QCOMPARE(KSHARED::GetToken(), QStringLiteral("before"));
        QVERIFY(!QFile::exists(QStringLiteral("user.ini")));
    }

    void emptyFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");

        QTest::newRow("empty name") << "" << "pw";
        QTest::newRow("name of blanks") << "   " << "pw";
        // A tab counts as blank just like a space.
        QTest::newRow("password of blanks") << "teacher" << " \t ";
    }

    void emptyFieldsSendNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);

        signintest::ModalRecorder modal;
        Page page;
        page.name()->setText(name);
        page.password()->setText(password);
        page.login()->click();
        // The controls are still enabled right after the click, so the page gave up before it
        // started a request.
        QVERIFY(page.inputsEnabled());
        QTest::qWait(50);  // lets a wrongly sent request reach the server
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(modal.shown.isEmpty());
    }

    void rememberedCredentials_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }

    void rememberedCredentials()
    {
        QFETCH(bool, remember);

        signintest::ModalRecorder modal;
        m_server->addAccount(QStringLiteral("园长"), QStringLiteral("pa ss"));
        // A file left readable by an earlier version is closed up too.
        {
            QFile old(QStringLiteral("user.ini"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Adds the bits explicitly, because the umask may have removed them when the file was
            // created. Without this the check below could pass with nothing to close up.
            old.setPermissions(old.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
        }
        {
            Page page;
            QSignalSpy accepted(&page.widget, &KSignInWt::signalLoginBackSuccessed);
            page.remember()->setChecked(remember);
            page.name()->setText(QStringLiteral(" 园长 "));
            // The outer blanks are dropped and the inner one is kept: the stored password has to
            // decode to "pa ss".
            page.password()->setText(QStringLiteral("  pa ss  "));
            page.login()->click();
            QVERIFY(accepted.wait(5000));
        }

        // Holds in both rows, since the file is written with the name even when the password is
        // not to be remembered.
        QCOMPARE(QFile::permissions(QStringLiteral("user.ini")) & kOthers, QFileDevice::Permissions());
        QSettings ini(QStringLiteral("user.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("savepw").toBool(), remember);
        QCOMPARE(ini.value("name").toString(), QStringLiteral("园长"));
        const QString code = ini.value("code").toString();
        QVERIFY(!code.contains(QStringLiteral("pa ss")));
        // The stored code can be turned back into the password. When it is not to be remembered,
        // it has to decode to nothing.
        QCOMPARE(DecodePassword(code), remember ? QStringLiteral("pa ss") : QString());

        // The next start fills the page from the file.
        Page next;
        // The name comes back in both rows, the password and the tick only when remembering was
        // chosen.
        QCOMPARE(next.name()->text(), QStringLiteral("园长"));
        QCOMPARE(next.password()->text(), remember ? QStringLiteral("pa ss") : QString());
        QCOMPARE(next.remember()->isChecked(), remember);
    }

    void fileKeepsOwnerOnlyAcrossRewrites()
    {
        signintest::ModalRecorder modal;
        m_server->addAccount(QStringLiteral("u"), QStringLiteral("p"));
        // The first round creates the file and the second writes over it. If rewriting replaces
        // the file, the new one starts with default permissions, so they have to be narrowed on
        // each save.
        for (int round = 0; round < 2; ++round) {
            Page page;
            QSignalSpy accepted(&page.widget, &KSignInWt::signalLoginBackSuccessed);
            page.remember()->setChecked(true);
            page.name()->setText(QStringLiteral("u"));
            page.password()->setText(QStringLiteral("p"));
            page.login()->click();
            QVERIFY(accepted.wait(5000));
            QCOMPARE(QFile::permissions(QStringLiteral("user.ini")) & kOthers, QFileDevice::Permissions());
        }
    }

    void missingAddressAsksForItFirst()
    {
        signintest::ModalRecorder modal;
        m_server->addAccount(QStringLiteral("u"), QStringLiteral("p"));
        const QString address = m_server->address();
        // Undoes the address set in init(), which leaves the page with none.
        QFile::remove(QStringLiteral("server.ini"));
        // Plays the user: it types the address, presses OK and hands back the dialog's own result.
        // The address is captured by value, so the handler does not depend on the test's
        // variables.
        modal.onDialog = [address](QDialog *dialog) {
            dialog->findChild<QLineEdit *>("lineEdit")->setText(address);
            dialog->findChild<QPushButton *>("buttonOk")->click();
            return dialog->result();
        };
        Page page;
        QSignalSpy accepted(&page.widget, &KSignInWt::signalLoginBackSuccessed);
        page.name()->setText(QStringLiteral("u"));
        page.password()->setText(QStringLiteral("p"));
        page.login()->click();
        // The dialog is handled inside the click, so it is already counted here, and the sign-in
        // then goes on without a second click.
        QCOMPARE(modal.count("KSIGNIN::KChangeServerAddrDialog"), 1);
        // The address entered just now is the one used.
        QVERIFY(accepted.wait(5000));

        // With an address set, nothing is asked.
        page.login()->click();
        QVERIFY(accepted.wait(5000));
        QCOMPARE(modal.count("KSIGNIN::KChangeServerAddrDialog"), 1);
    }

    void wizardLinksAskForAddressThenGoOn_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("activation") << "btnRegist";
        QTest::newRow("recovery") << "btnForget";
    }

    // The links go on even when the address dialog is cancelled, unlike a check that would stop
    // the user there.
    void wizardLinksAskForAddressThenGoOn()
    {
        QFETCH(QString, button);

        signintest::ModalRecorder modal;  // cancels the address dialog
        QFile::remove(QStringLiteral("server.ini"));
        Page page;
        QSignalSpy regist(&page.widget, &KSignInWt::signalRegist);
        QSignalSpy forget(&page.widget, &KSignInWt::signalForgetPassword);
        page.widget.findChild<QPushButton *>(button)->click();
        QCOMPARE(modal.count("KSIGNIN::KChangeServerAddrDialog"), 1);
        // Exactly one of the two signals comes. The next check tells which, so together they rule
        // out a mix-up of the buttons.
        QCOMPARE(regist.count() + forget.count(), 1);
        QCOMPARE(regist.count(), button == QLatin1String("btnRegist") ? 1 : 0);
    }

    void logHoldsNoSecret()
    {
        signintest::ModalRecorder modal;
        // Password and token are unusual strings, so a match in the log cannot come from ordinary
        // text.
        const QString password = QStringLiteral("Sekr1t-pw");
        const QString token = QStringLiteral("tok-5f0c9a7e1b2d");
        m_server->addAccount(QStringLiteral("teacher"), password, token);
        signintest::LogCapture log;
        {
            Page page;
            page.remember()->setChecked(true);
            QSignalSpy accepted(&page.widget, &KSignInWt::signalLoginBackSuccessed);
            page.name()->setText(QStringLiteral("teacher"));
            page.password()->setText(password);
            page.login()->click();
            QVERIFY(accepted.wait(5000));
        }
        // Records written by the job after the reply have to be in the capture before it is
        // searched.
        QVERIFY(signintest::waitForJobs());
        QCOMPARE(KSHARED::GetToken(), token);

        const QString all = log.all().join(QLatin1Char('\n'));
        // These two checks show that the request was captured at all. Without them an empty log
        // would satisfy the rest.
        QVERIFY2(all.contains(QStringLiteral("teacher")), "the request is logged");
        QVERIFY2(all.contains(QStringLiteral("/login")), "the request is logged");
        QVERIFY(!all.contains(password));
        // Ignores case, so a digest logged in capital hex digits is found as well.
        QVERIFY(!all.contains(digestOf(password), Qt::CaseInsensitive));
        QVERIFY(!all.contains(token));
        QSettings ini(QStringLiteral("user.ini"), QSettings::IniFormat);
        // The code from user.ini can be decoded to the password, so it is as secret as the
        // password itself.
        QVERIFY(!all.contains(ini.value("code").toString()));
        // The page's trace records carry no text: each says where it was
        // written, or it would be an empty record in the log.
        const QStringList sources = log.sourcesOfEmptyRecords();
        // At least one such record has to exist, or the loop below would check nothing.
        QVERIFY(!sources.isEmpty());
        for (const QString &source : sources)
            QVERIFY2(source.contains(QStringLiteral("ksigninwt.cpp")), qPrintable(sources.join(',')));
    }

private:
    std::unique_ptr<PlatformServer> m_server;
};

QTEST_MAIN(TestKSignInWt)
#include "test_ksigninwt.moc"

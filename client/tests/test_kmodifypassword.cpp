// The password dialog: strength levels, input checks, the exact forms of
// both changes (login password as digests, service password as typed) and
// that no password reaches the log.
#include "kmodifypassworddialog.h"
#include "kmodifypasswordframe.h"

#include "kshared/kfun.h"
#include "kshared/kmodalseam.h"

#include "platformserver.h"

#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

using KCLIENT::KModifyPasswordFrame;
using vktest::PlatformServer;

namespace {

// Qt calls a message handler on whichever thread logs, so the handler and the reader of g_log both
// take this lock.
QMutex g_logMutex;
// Grows for the whole run and is not emptied between tests, so a search in it can also match what
// an earlier test logged.
QStringList g_log;

// Keeps the text alone and passes nothing on to the handler it replaces, so messages logged while
// it is installed have to be read from g_log.
void capture(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&g_logMutex);
    g_log << text;
}

// Joined with line breaks so that a search text without one cannot match across the end of one
// message and the start of the next.
QString joinedLog()
{
    QMutexLocker lock(&g_logMutex);
    return g_log.join(QLatin1Char('\n'));
}

} // namespace

// Most tests build a page directly, fill its fields as a user would and read the result from its
// labels and style sheets, or from the requests the local server recorded. The pages get their
// address with %1 still in it; the code under test has to put the server address there, or no
// request would arrive.
class TestKModifyPassword : public QObject
{
    Q_OBJECT

private:
    PlatformServer m_server;

    // The name must be the object name exactly as the page has it, including the spelling
    // edtComfirmPw. findChild gives null for an unknown name, and the callers use the result
    // unchecked.
    static QLineEdit *field(QWidget *page, const char *name)
    {
        return page->findChild<QLineEdit *>(QLatin1String(name));
    }
    static QLabel *label(QWidget *page, const char *name)
    {
        return page->findChild<QLabel *>(QLatin1String(name));
    }
    // setText emits textChanged just as typing does, so the page's live checks run after each of
    // the three calls. The confirmation goes last and is judged against the new password already
    // in place.
    static void fill(QWidget *page, const QString &old, const QString &fresh, const QString &again)
    {
        field(page, "edtOldPw")->setText(old);
        field(page, "edtNewPw")->setText(fresh);
        field(page, "edtComfirmPw")->setText(again);
    }
    // The click runs the connected slots before it returns, so a tip from the input checks can be
    // compared at once, while a server's answer has to be waited for.
    static void save(QWidget *page)
    {
        page->findChild<QPushButton *>(QStringLiteral("buttonSave"))->click();
    }

private slots:
    void initTestCase()
    {
        // Installed before the first request, so that the searches in the log cover the traffic of
        // every test.
        qInstallMessageHandler(capture);
        QVERIFY(m_server.start());
        KSHARED::SetServerAddr(m_server.address());
        KSHARED::SetToken(QStringLiteral("tok"));
        // Answers whatever dialog it is given with 1, the value of QDialog::Accepted.
        KSHARED::SetModalAnswerer([](QDialog *) { return std::optional<int>(1); });
        // Short enough for inputChecks to see a tip vanish within its time limit, yet long enough
        // for the polling in refusedChangeShowsRedTip to catch the tip while it shows.
        KModifyPasswordFrame::setTipInterval(200);
    }

    // Runs before each data row too, so a row of changeForms counts its own request and not the
    // one of the row before.
    void init()
    {
        m_server.clearRequests();
    }

    // Lets pool work started by one test finish before the next begins; the waiting macro keeps
    // handling events meanwhile.
    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
    }

    // Below six characters the level is 0 whatever the mix: "ab1!x" has three kinds but five
    // characters. From six on it is the number of kinds present among letters, digits and other.
    void level_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("level");
        QTest::newRow("five characters") << "ab1!x" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abcdef" << 1;
        QTest::newRow("digits") << "123456" << 1;
        QTest::newRow("letters and digits") << "abc123" << 2;
        QTest::newRow("letters, digits, other") << "abc12!" << 3;
        // Chinese characters count as other and not as letters, which a Unicode letter test would
        // make them; the level is 1 either way here, as they are all of one kind.
        QTest::newRow("six Chinese characters") << "幼儿园老师好" << 1;
        QTest::newRow("a space counts as other") << "ab 12c" << 3;
        // Letters plus other gives 2. With a Unicode digit test the level would still be 2, so the
        // row fixes the total.
        QTest::newRow("full-width digits are other") << "abc１２３" << 2;
    }

    void level()
    {
        QFETCH(QString, password);
        QFETCH(int, level);
        QCOMPARE(int(KModifyPasswordFrame::passwordLevel(password)), level);

        // The bars: level n colours bars 1..n with 1..n.
        KModifyPasswordFrame page(true, QStringLiteral("http://%1/index/changePwd"));
        field(&page, "edtNewPw")->setText(password);
        for (int bar = 1; bar <= 3; ++bar) {
            const QLabel *l = label(&page, QStringLiteral("labLevel%1").arg(bar).toLatin1().constData());
            // For level 2 the bars carry 1, 2 and 0. A bar whose property was never set also reads
            // as 0.
            QCOMPARE(l->property("KModifyPassword_level").toInt(), bar <= level ? bar : 0);
        }
    }

    void dialogTabsAndLimits()
    {
        KCLIENT::KModifyPasswordDialog dialog;
        KModifyPasswordFrame *login = dialog.userPasswordFrame();
        KModifyPasswordFrame *service = dialog.servicePasswordFrame();
        // The dialog is never shown, so isVisible would be false for both pages; isVisibleTo tells
        // which one would appear with it.
        QVERIFY(login->isVisibleTo(&dialog));
        QCOMPARE(label(service, "labelPwTip")->text(), QStringLiteral("6-10位（区分大小写）"));
        QCOMPARE(label(login, "labelPwTip")->text(), QStringLiteral("6-20位（区分大小写）"));
        for (const char *name : {"edtOldPw", "edtNewPw", "edtComfirmPw"}) {
            QCOMPARE(field(login, name)->maxLength(), 20);
            QCOMPARE(field(service, name)->maxLength(), 10);
        }
        // "取消" on either page closes the dialog as rejected.
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        // The service page is not the current one, but click works on a hidden button as well.
        service->findChild<QPushButton *>(QStringLiteral("buttonCancel"))->click();
        QCOMPARE(rejected.count(), 1);
    }

    // Under the application's style for password fields (the sign-in
    // window's: no border, white), each field of both pages still shows its
    // outline before anything is typed.
    void fieldsShowOutlineBeforeTyping()
    {
        const QString before = qApp->styleSheet();
        // In this selector echoMode 2 is QLineEdit::Password. The inner block destroys the dialog
        // before the old style sheet is put back.
        qApp->setStyleSheet(QStringLiteral("QLineEdit[echoMode=\"2\"]{border:none;background-color:#FFFFFF;}"));
        {
            KCLIENT::KModifyPasswordDialog dialog;
            for (KModifyPasswordFrame *page : {dialog.userPasswordFrame(), dialog.servicePasswordFrame()}) {
                for (const char *name : {"edtOldPw", "edtNewPw", "edtComfirmPw"}) {
                    QLineEdit *edit = field(page, name);
                    QVERIFY(edit->text().isEmpty());
                    edit->resize(200, 30);
                    const QImage shot = edit->grab().toImage();
                    // The left edge at half height lies on the outline and clear of the corners,
                    // where a rounded border would let the background through.
                    const QColor edge = shot.pixelColor(0, shot.height() / 2);
                    // Comes before the exact comparison because its failure message names the
                    // field.
                    QVERIFY2(edge != QColor(Qt::white), name);
                    QCOMPARE(edge, QColor("#D0D1DD"));
                }
            }
        }
        qApp->setStyleSheet(before);
    }

    void inputChecks()
    {
        KModifyPasswordFrame page(true, QStringLiteral("http://%1/index/changePwd"));
        // The old password stays empty in this test, so the length and mismatch tips have to come
        // before any complaint about it. An empty confirmation does not yet count as a mismatch.
        fill(&page, QString(), QStringLiteral("abc12"), QString());
        QVERIFY(field(&page, "edtNewPw")->styleSheet().contains(QStringLiteral("red")));
        QVERIFY(!field(&page, "edtComfirmPw")->styleSheet().contains(QStringLiteral("red")));
        save(&page);
        QCOMPARE(label(&page, "labelTip")->text(), QStringLiteral("密码长度不应小于6位！"));

        fill(&page, QString(), QStringLiteral("abc123"), QStringLiteral("abc124"));
        QVERIFY(field(&page, "edtComfirmPw")->styleSheet().contains(QStringLiteral("red")));
        save(&page);
        QCOMPARE(label(&page, "labelTip")->text(), QStringLiteral("密码输入不一致！"));
        // Editing the new password to match clears the mark.
        field(&page, "edtNewPw")->setText(QStringLiteral("abc124"));
        QVERIFY(!field(&page, "edtComfirmPw")->styleSheet().contains(QStringLiteral("red")));

        // Tips clear themselves; nothing was sent.
        QTRY_COMPARE_WITH_TIMEOUT(label(&page, "labelTip")->text(), QString(), 5000);
        // Checked after the wait above, which ran the event loop and so gave a stray request time
        // to arrive.
        QCOMPARE(m_server.requestCount(), 0);
    }

    // The passwords hold plus, ampersand, equals sign and space, the characters that would change
    // a form's meaning if sent unescaped.
    void changeForms_data()
    {
        QTest::addColumn<bool>("loginPassword");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::newRow("login password as digests")
            << true << "/index/changePwd" << "old+pass1" << "New&pass=2";
        QTest::newRow("service password as typed, plus kept")
            << false << "/index/changeSPwd" << "a+b 12" << "x+y&z=9";
    }

    void changeForms()
    {
        QFETCH(bool, loginPassword);
        QFETCH(QString, path);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        m_server.setReply(path, PlatformServer::Reply::envelope(0, "null", QStringLiteral("修改成功")));

        KModifyPasswordFrame page(loginPassword, QStringLiteral("http://%1") + path);
        QSignalSpy success(&page, &KModifyPasswordFrame::signalPasswordChangedSuccess);
        fill(&page, oldPassword, newPassword, newPassword);
        save(&page);
        QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 5000);
        QCOMPARE(label(&page, "labelTip")->text(), QStringLiteral("修改成功"));
        QVERIFY(label(&page, "labelTip")->styleSheet().contains(QStringLiteral("green")));

        QCOMPARE(m_server.requestCount(), 1);
        const PlatformServer::Request request = m_server.requests().first();
        QCOMPARE(QString::fromLatin1(request.path), path);
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok"));
        const QString salt = QString::fromLatin1(KSHARED::kPasswordSalt);
        const QString sentOld = loginPassword ? vktest::passwordDigest(salt, oldPassword) : oldPassword;
        const QString sentNew = loginPassword ? vktest::passwordDigest(salt, newPassword) : newPassword;
        QCOMPARE(request.formItems(),
                 (QList<QPair<QString, QString>>{{"opassword", sentOld}, {"npassword", sentNew}}));
        if (loginPassword) {
            // Fixes the raw bytes as well: the digests go into the body unescaped and the old
            // password comes first.
            QCOMPARE(request.body, QByteArray("opassword=" + sentOld.toLatin1() + "&npassword=" + sentNew.toLatin1()));
        } else {
            // A bare plus in a form decodes to a space, so "a+b 12" must travel as a%2Bb%2012, its
            // space as %20. The literal fits the one service row; another such row needs its own.
            QCOMPARE(request.body, QByteArray("opassword=a%2Bb%2012&npassword=x%2By%26z%3D9"));
        }

        // Neither the typed texts nor the digests are in the log.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        const QString log = joinedLog();
        // Shows that the request was logged at all; without it an empty log would pass the search
        // below.
        QVERIFY(log.contains(path));
        for (const QString &secret : {oldPassword, newPassword, sentOld, sentNew})
            QVERIFY2(!log.contains(secret), qPrintable(secret));
    }

    void refusedChangeShowsRedTip()
    {
        // The two texts part ways: the third argument must appear as the tip, the fourth in the
        // log.
        m_server.setReply(QStringLiteral("/index/changePwd"),
                          PlatformServer::Reply::envelope(-1, "null", QStringLiteral("旧密码错误"), "bad old"));
        KModifyPasswordFrame page(true, QStringLiteral("http://%1/index/changePwd"));
        QSignalSpy success(&page, &KModifyPasswordFrame::signalPasswordChangedSuccess);
        fill(&page, QStringLiteral("wrong1"), QStringLiteral("abc123"), QStringLiteral("abc123"));
        save(&page);
        QTRY_COMPARE_WITH_TIMEOUT(label(&page, "labelTip")->text(), QStringLiteral("旧密码错误"), 5000);
        QVERIFY(label(&page, "labelTip")->styleSheet().contains(QStringLiteral("red")));
        QCOMPARE(success.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(joinedLog().contains(QStringLiteral("bad old")), 5000);
    }
};

// Creates the QApplication the widgets need and runs the slots in order of declaration. The moc
// file is included below because the Q_OBJECT class lives in a source file.
QTEST_MAIN(TestKModifyPassword)
#include "test_kmodifypassword.moc"

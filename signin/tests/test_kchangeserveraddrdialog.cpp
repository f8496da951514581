// The server address dialog, and the library's initialisation with its style
// sheet and pictures.
#include "ksignin/kchangeserveraddrdialog.h"
#include "ksignin/ksigninmoduleinit.h"

#include "signintesthelp.h"

#include "kshared/kfun.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

using namespace KSIGNIN;

namespace {

// Finds the field by its object name, so the form must keep the name "lineEdit".
QLineEdit *edit(KChangeServerAddrDialog &d)
{
    return d.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
}

QPushButton *button(KChangeServerAddrDialog &d, const char *name)
{
    return d.findChild<QPushButton *>(QLatin1String(name));
}

} // namespace

// Drives the dialog through its child widgets, as a user would, and then compares the dialog
// result and the stored address. The later tests cover the style sheet and the pictures built into
// the library.
class TestKChangeServerAddrDialog : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and each data row, so none starts with the
    // "server.ini" of an earlier one.
    void init() { QFile::remove(QStringLiteral("server.ini")); }

    void opensWithTheStoredAddress()
    {
        {
            // The inner block destroys this dialog before an address is stored. The second dialog
            // then shows that the address is read when a dialog is built.
            KChangeServerAddrDialog d;
            QCOMPARE(edit(d)->text(), QString());
            QCOMPARE(d.windowTitle(), QStringLiteral("修改服务地址"));
            QCOMPARE(d.size(), QSize(580, 300));
            QVERIFY(button(d, "buttonOk")->property("KDialog_button_save").toBool());
            QVERIFY(button(d, "buttonCancel")->property("KDialog_button_cancel").toBool());
        }
        KSHARED::SetServerAddr(QStringLiteral("10.0.0.5:8080"));
        KChangeServerAddrDialog d;
        QCOMPARE(edit(d)->text(), QStringLiteral("10.0.0.5:8080"));
    }

    void save_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("stored");  // empty: refused

        QTest::newRow("host and port") << "127.0.0.1:8080" << false << "127.0.0.1:8080";
        QTest::newRow("blanks trimmed") << "  demo.example:81 \t" << false << "demo.example:81";
        QTest::newRow("Enter saves like the button") << " host:1 " << true << "host:1";
        QTest::newRow("http scheme left out") << "http://10.0.0.5:8080" << false << "10.0.0.5:8080";
        // The leading blank and the capitals must not hide the scheme.
        QTest::newRow("https scheme left out, any case")
            << " HTTPS://demo.example:81" << true << "demo.example:81";
        // Nothing is left once the scheme is dropped, so the check for an empty address has to
        // cover the shortened text too.
        QTest::newRow("scheme alone refused") << "http://" << false << "";
        QTest::newRow("blanks only refused") << "   " << false << "";
        QTest::newRow("empty refused by Enter") << "" << true << "";
    }

    void save()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(QString, stored);

        signintest::ModalRecorder modal;
        // A known old value lets the refused rows prove that nothing was overwritten.
        KSHARED::SetServerAddr(QStringLiteral("old:1"));
        KChangeServerAddrDialog d;
        edit(d)->setText(typed);
        if (byEnter)
            QTest::keyClick(edit(d), Qt::Key_Return);
        else
            button(d, "buttonOk")->click();

        if (stored.isEmpty()) {
            QCOMPARE(modal.messages(), QStringList{QStringLiteral("服务地址不能输入为空！")});
            // A QDialog starts with the result Rejected, so this shows that the refused input did
            // not accept the dialog.
            QCOMPARE(d.result(), int(QDialog::Rejected));
            QCOMPARE(KSHARED::GetServerAddr(), QStringLiteral("old:1"));
        } else {
            // The recorder notes dialogs of any class, so this rules out more than message boxes.
            QVERIFY(modal.shown.isEmpty());
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(KSHARED::GetServerAddr(), stored);
        }
    }

    void closeStoresNothing()
    {
        KSHARED::SetServerAddr(QStringLiteral("kept:2"));
        KChangeServerAddrDialog d;
        // The typed text differs from the stored one, otherwise a Cancel that saved would go
        // unnoticed.
        edit(d)->setText(QStringLiteral("changed:3"));
        button(d, "buttonCancel")->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(KSHARED::GetServerAddr(), QStringLiteral("kept:2"));
    }

    void moduleInitAppendsTheSheet()
    {
        // The rule set beforehand must still open the sheet afterwards, which tells appending from
        // replacing.
        qApp->setStyleSheet(QStringLiteral("QLabel#before { color: red; }"));
        KSHARED::KSingleton<KSignInModuleInit>::_instance().moduleInit();
        const QString sheet = qApp->styleSheet();
        QVERIFY(sheet.startsWith(QStringLiteral("QLabel#before")));
        // Echo mode 2 is QLineEdit::Password, and 9679 is the code point of the filled circle
        // shown for each character.
        QVERIFY(sheet.contains(QStringLiteral("QLineEdit[echoMode=\"2\"]")));
        QVERIFY(sheet.contains(QStringLiteral("lineedit-password-character: 9679;")));
        // Equal addresses show that _instance() hands out one object instead of a new one per
        // call.
        QCOMPARE(&KSHARED::KSingleton<KSignInModuleInit>::_instance(),
                 &KSHARED::KSingleton<KSignInModuleInit>::_instance());
    }

    void picturesHaveTheirSizes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");

        QTest::newRow("background") << "login_background.png" << QSize(360, 480);
        QTest::newRow("logo") << "login_log.png" << QSize(92, 94);
        QTest::newRow("minimise") << "login_min.png" << QSize(14, 14);
        QTest::newRow("close") << "login_close.png" << QSize(14, 14);
        QTest::newRow("back") << "login_goback.png" << QSize(14, 14);
        QTest::newRow("unchecked") << "login_uncheck.png" << QSize(20, 20);
        QTest::newRow("checked") << "login_checked.png" << QSize(20, 20);
        QTest::newRow("button") << "login_btn_background.png" << QSize(300, 44);
    }

    void picturesHaveTheirSizes()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(":/images/images/" + path);
        // Checked before the size, so a missing or unreadable picture is reported by its path.
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    // Every picture the sheet names is in the library.
    void sheetNamesOnlyPicturesItHas()
    {
        QFile f(QStringLiteral(":/style/login_style.qss"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(f.readAll());
        // Captures the quoted path alone: url(":/a.png") gives ":/a.png".
        const QRegularExpression url(QStringLiteral("url\\(\"([^\"]+)\"\\)"));
        int count = 0;
        for (auto it = url.globalMatch(sheet); it.hasNext(); ++count) {
            const QString path = it.next().captured(1);
            QVERIFY2(QFile::exists(path), qPrintable(path));
        }
        // With no match the loop would pass without checking anything. The fixed count catches
        // that, and it has to change whenever the sheet gains or loses a picture reference; a
        // picture named twice counts twice.
        QCOMPARE(count, 8);
    }
};

// The widgets and qApp->setStyleSheet need a QApplication, which this macro creates when the
// widgets module is in use.
QTEST_MAIN(TestKChangeServerAddrDialog)
#include "test_kchangeserveraddrdialog.moc"

// The service-password dialog's contract through the modal seam (only an
// accepted dialog hands its text on, unchanged), its form, and the bare
// simple dialog whose buttons do nothing of their own.
#include "kshared/kmodalseam.h"
#include "kshared/kservicepwddlg.h"
#include "kshared/ksimplemodeldlg.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace KSHARED;

namespace {

// Operates the dialogs in code, by finding child widgets by object name or property and clicking
// them. For the modal askPassword() call, contract() installs an answerer that types, clicks and
// returns the dialog's result code; the other tests build a dialog directly and click without a
// modal loop. SimpleDlg makes the base constructors and setTitle() callable from a test. The
// answerer is global state, so cleanup() removes it after each test.
class SimpleDlg : public KSimpleModelDlg
{
public:
    using KSimpleModelDlg::KSimpleModelDlg;
    using KSimpleModelDlg::setTitle;
};

} // namespace

class TestKServicePwdDlg : public QObject
{
    Q_OBJECT

private slots:
    // Also runs after a failed check. The answerer captures locals of contract() by reference and
    // must not outlive that call.
    void cleanup() { SetModalAnswerer(nullptr); }

    // The answerer types and presses a button of the dialog, as a user would.
    void contract_data()
    {
        QTest::addColumn<QString>("typed");
        // Holds an object name, except "title", which stands for the close button in the title
        // bar.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result");
        QTest::newRow("save hands the text on") << "123456" << "buttonSave" << "123456";
        QTest::newRow("nothing is trimmed") << " 12 ab " << "buttonSave" << " 12 ab ";
        // Saving an empty field and closing both return an empty string, so a caller cannot tell
        // them apart.
        QTest::newRow("save with an empty field") << "" << "buttonSave" << "";
        QTest::newRow("close drops the text") << "123456" << "buttonCancel" << "";
        QTest::newRow("title bar close drops the text") << "123456" << "title" << "";
    }
    void contract()
    {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, result);
        int asked = 0;
        SetModalAnswerer([&](QDialog *dialog) -> std::optional<int> {
            ++asked;
            auto *pwd = qobject_cast<KServicePwdDlg *>(dialog);
            // Gives no answer for any other kind of dialog.
            if (pwd == nullptr)
                return std::nullopt;
            pwd->findChild<QLineEdit *>("lineEdit")->setText(typed);
            QPushButton *b = button == "title"
                ? [&] {
                      // This button is recognised by its property instead of an object name.
                      for (QPushButton *p : pwd->findChildren<QPushButton *>())
                          if (p->property("KDialog_close_button").toBool())
                              return p;
                      // The cast keeps both return types equal; a bare nullptr would break the
                      // lambda's type deduction.
                      return static_cast<QPushButton *>(nullptr);
                  }()
                : pwd->findChild<QPushButton *>(button);
            // click() runs the connected slots before it returns, so result() is already set on
            // the next line.
            b->click();
            return pwd->result();
        });
        QWidget page;
        QCOMPARE(KServicePwdDlg::askPassword(&page), result);
        // Shows that the dialog really went through the answerer, and only once.
        QCOMPARE(asked, 1);
    }

    // The codes equal QDialog's Accepted (1) and Rejected (0). The second click on the same dialog
    // must replace the first result.
    void resultCodes()
    {
        KServicePwdDlg dlg;
        dlg.findChild<QPushButton *>("buttonSave")->click();
        QCOMPARE(dlg.result(), 1);
        dlg.findChild<QPushButton *>("buttonCancel")->click();
        QCOMPARE(dlg.result(), 0);
    }

    void form()
    {
        QWidget page;
        KServicePwdDlg dlg(&page);
        QCOMPARE(dlg.objectName(), QStringLiteral("KSHARED__KServicePwdDlg"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("服务密码"));
        QCOMPARE(dlg.size(), QSize(580, 300));
        auto *edit = dlg.findChild<QLineEdit *>("lineEdit");
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        // The same rule as the service-password page sets ("6-10位").
        QCOMPARE(edit->placeholderText(), QStringLiteral("请输入6-10位服务密码"));
        // 32767 is QLineEdit's default limit. With no validator either, the 6-10 length is only a
        // hint here and longer text passes through.
        QCOMPARE(edit->maxLength(), 32767);
        QVERIFY(edit->validator() == nullptr);
        QCOMPARE(edit->property("KClassification_servicePassword_edit"), QVariant(true));
        QCOMPARE(dlg.findChild<QPushButton *>("buttonSave")->text(), QStringLiteral("保存"));
        QCOMPARE(dlg.findChild<QPushButton *>("buttonCancel")->text(), QStringLiteral("关闭"));
        // One matching label is enough, whatever other labels the form has.
        bool titled = false;
        for (QLabel *label : dlg.findChildren<QLabel *>())
            titled = titled || (label->property("KDialog_title_label").toBool() && label->text() == "服务密码");
        QVERIFY(titled);
        edit->setText(QStringLiteral("abc"));
        QCOMPARE(dlg.getInput(), QStringLiteral("abc"));
    }

    void simpleDialogButtonsDoNothing()
    {
        SimpleDlg dlg;
        // 7 is neither Accepted nor Rejected, so a button that ended the dialog would change it as
        // well as hide the window.
        dlg.setResult(7);
        dlg.show();
        dlg.findChild<QPushButton *>("buttonClose")->click();
        dlg.findChild<QPushButton *>("buttonAccept")->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), 7);
        QCOMPARE(dlg.objectName(), QStringLiteral("KSHARED__KSimpleModelDlg"));
        QVERIFY(dlg.findChild<QLabel *>("labelTitle")->text().isEmpty());
        dlg.setTitle(QStringLiteral("标题"));
        QCOMPARE(dlg.findChild<QLabel *>("labelTitle")->text(), QStringLiteral("标题"));
        // The frame comes with a layout but nothing in it.
        QCOMPARE(dlg.findChild<QFrame *>("frame")->layout()->count(), 0);
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestKServicePwdDlg)
#include "test_kservicepwddlg.moc"

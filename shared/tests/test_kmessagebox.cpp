// Message boxes: role icons through the style sheet, self-closing notices,
// the shared notice, the question dialog and the toolkit box, and the seam
// that lets a test answer any of them.
#include "kshared/kmessagebox.h"
#include "kshared/kmessagequestiondialog.h"
#include "kshared/kmodalseam.h"
#include "kshared/ksharedinit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace KSHARED;

namespace {

// Runs the action on the modal widget once it is up (polled, bounded by the
// test's own time-out), so the test never blocks in exec().
void whenModalShown(std::function<void(QWidget *)> action)
{
    // Started before the blocking call, the timer fires inside the dialog's own event loop. It has
    // no parent and deletes itself once it has found a dialog.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget *modal = QApplication::activeModalWidget();
        // A dialog can already count as modal before it is on screen, so visibility is asked for
        // as well; otherwise the next tick tries again.
        if (modal == nullptr || !modal->isVisible())
            return;
        // Stopped before the action runs, because an action may start another event loop, in which
        // a live 5 ms timer would run it a second time. Deletion is deferred since this lambda is
        // still being called by the timer.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Gives null when no label has that object name; callers use the result unchecked, so a renamed
// label crashes the test.
QLabel *label(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name));
}

// The margin is (40 - 24) / 2 = 8, so the pixel read is (12, 16) of the label. grab() also renders
// a widget that was never shown, which lets tests check an icon without opening the box. The
// coordinates hold for a device pixel ratio of 1.
QColor iconPixel(QWidget *dialog)
{
    // A point of the 24 x 24 icon, centred in the 40 x 40 label, that holds
    // the role's colour and no glyph.
    return label(dialog, "labelIcon")->grab().toImage().pixelColor(8 + 4, 8 + 8);
}

// Each colour channel may differ by up to 7, which allows for smoothing and scaling. Only the
// first argument's alpha is checked, so the sampled pixel goes first: a transparent pixel must not
// pass as a colour.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 8 && qAbs(a.green() - b.green()) < 8
        && qAbs(a.blue() - b.blue()) < 8 && a.alpha() > 200;
}

} // namespace

class TestKMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before the tests, so the library is set up before the first box is built.
        KSharedInit::_instance().moduleInit();
        // The interval is shared by all boxes and stays in force for the tests below; one that
        // changes it has to set it back to 150.
        KMessageBox::setNoticeInterval(150);
    }

    // The answerer is global. Left in place it would answer dialogs in later tests, and one that
    // captured a test's locals by reference would use them after they are gone.
    void cleanup() { SetModalAnswerer({}); }

    void roleIcon_data()
    {
        // The role is stored as a plain int and cast in the test, since a table column of a custom
        // type would need to be known to the meta-type system.
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("message") << 1 << QColor(0x3D, 0x7E, 0xFF);
        QTest::newRow("info") << 2 << QColor(0x1F, 0xB4, 0x6E);
        QTest::newRow("warning") << 3 << QColor(0xF5, 0xA6, 0x23);
        QTest::newRow("critical") << 4 << QColor(0xE8, 0x4A, 0x4A);
    }

    void roleIcon()
    {
        QFETCH(int, role);
        QFETCH(QColor, colour);
        KMessageBox box(_K_Messagebox_Role(role), QStringLiteral("文本"), nullptr);
        QCOMPARE(box.objectName(), QStringLiteral("KSHARED__KMessageBox"));
        QCOMPARE(box.size(), QSize(405, 42));
        // The role is kept on the icon label as a dynamic property, the kind of value a style
        // sheet can select on.
        QCOMPARE(label(&box, "labelIcon")->property("KMessageBox_role").toInt(), role);
        QCOMPARE(label(&box, "labelMessage")->text(), QStringLiteral("文本"));
        const QColor got = iconPixel(&box);
        QVERIFY2(near(got, colour), qPrintable(got.name()));
    }

    void roleOutsideRangeShowsNoIcon()
    {
        // 9 lies outside the roles 1 to 4. The box must still be built and show its text; only the
        // icon stays away.
        KMessageBox box(_K_Messagebox_Role(9), QStringLiteral("still shown"), nullptr);
        const QColor got = iconPixel(&box);
        for (const QColor &role : {QColor(0x3D, 0x7E, 0xFF), QColor(0x1F, 0xB4, 0x6E),
                                   QColor(0xF5, 0xA6, 0x23), QColor(0xE8, 0x4A, 0x4A)})
            QVERIFY2(!near(got, role), qPrintable(got.name()));
        QCOMPARE(label(&box, "labelMessage")->text(), QStringLiteral("still shown"));
    }

    void noticeClosesItself()
    {
        QElapsedTimer clock;
        clock.start();
        // With no answerer set the dialog really runs, and ending by time-out counts as accepted,
        // hence 1.
        QCOMPARE(MessageBox(KMessageBox_Warning, QStringLiteral("保存成功"), nullptr), 1);
        // The limit sits below the 150 ms interval to allow for timer slack, yet is long enough to
        // show that the call did not return at once.
        QVERIFY(clock.elapsed() >= 100);
    }

    // A modal dialog's opening and closing are logged: a program that
    // seems frozen behind a dialog nobody sees shows it in its log.
    void modalOpenAndCloseLogged()
    {
        // Static because the message handler must be a plain function pointer: a lambda converts
        // to one only without captures, and a static can be used without capturing it.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        // Never shown; it is there so that the log line can name the class of the dialog's parent.
        QWidget owner;
        const int result = MessageBox(KMessageBox_Warning, QStringLiteral("x"), &owner);
        // Put back before the checks, because a failed comparison leaves the function at once and
        // would keep the handler installed for the tests that follow.
        qInstallMessageHandler(previous);
        QCOMPARE(result, 1);
        QCOMPARE(lines.filter(QStringLiteral("modal dialog opens: KSHARED::KMessageBox over QWidget")).size(), 1);
        // The searched text stops at "after", so whatever is logged behind it does not matter.
        // Exactly one line of each kind is allowed.
        QCOMPARE(lines.filter(QStringLiteral("modal dialog closed: KSHARED::KMessageBox result 1 after")).size(), 1);
    }

    void noticeEscape()
    {
        // A long interval: only Escape can end it in time.
        KMessageBox::setNoticeInterval(60000);
        whenModalShown([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        const int result = MessageBox(KMessageBox_Warning, QStringLiteral("x"), nullptr);
        // Set back before the comparison, which returns on failure and would leave later notices
        // open for a minute.
        KMessageBox::setNoticeInterval(150);
        // Escape rejects with 0, which tells it apart from the time-out's 1.
        QCOMPARE(result, 0);
    }

    void noticeTimerRunsFromConstruction()
    {
        KMessageBox box(KMessageBox_Info, QStringLiteral("x"), nullptr);
        // The spy's wait runs an event loop for at most 5000 ms and ends early at the first
        // signal, here after about 150 ms.
        QSignalSpy accepted(&box, &QDialog::accepted);
        // Not shown, yet the interval counts: the first time-out accepts.
        QVERIFY(accepted.wait(5000));
    }

    void sharedNoticeTimeOut()
    {
        // One object serves all the shared notice tests, so its text and role carry over from test
        // to test. It has no parent, so no closing window can delete it.
        KMessageBox &shared = KSingleton<KMessageBox>::_instance();
        QVERIFY(shared.parent() == nullptr);
        QElapsedTimer clock;
        clock.start();
        // The last argument is the time for this one call in milliseconds. The text is still on
        // the label after closing, which the last check relies on.
        QCOMPARE(shared.infomation(KMessageBox_Info, QStringLiteral("第一"), 200), 1);
        QVERIFY(clock.elapsed() >= 150);
        QVERIFY(!shared.isVisible());
        QCOMPARE(label(&shared, "labelMessage")->text(), QStringLiteral("第一"));
    }

    void sharedNoticeByNameDefaultForm()
    {
        // The two-argument form the request jobs invoke by name; Escape ends
        // it long before its 3000 ms.
        KMessageBox &shared = KSingleton<KMessageBox>::_instance();
        whenModalShown([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
        // A start value that none of the expected results uses (1, 0 and -1), so a call that never
        // wrote its result is noticed.
        int result = -2;
        // The method name and the argument type names are matched as text at run time, so renaming
        // the method or the role type fails here and not in the compiler. The direct connection
        // makes the call block until the dialog closes, which is what allows a return value.
        QVERIFY(QMetaObject::invokeMethod(&shared, "infomation", Qt::DirectConnection,
                                          Q_RETURN_ARG(int, result),
                                          Q_ARG(KMessageBoxRole, KMessageBox_Message),
                                          Q_ARG(QString, QStringLiteral("服务端异常"))));
        QCOMPARE(result, 0);
        QCOMPARE(label(&shared, "labelMessage")->text(), QStringLiteral("服务端异常"));
    }

    void sharedNoticeCalledWhileUp()
    {
        KMessageBox &shared = KSingleton<KMessageBox>::_instance();
        int inner = 0;
        // The second call arrives while the first is still in its event loop. Qt refuses to run
        // the same dialog twice, so the inner call returns -1 at once, while the outer one still
        // ends with 1. The box then carries the text and role of the inner call.
        whenModalShown([&shared, &inner](QWidget *) {
            inner = shared.infomation(KMessageBox_Critical, QStringLiteral("第二"), 100);
        });
        // Has to be announced before the warning appears; QtTest also fails the test if the
        // warning never comes.
        QTest::ignoreMessage(QtWarningMsg, "QDialog::exec: Recursive call detected");
        QCOMPARE(shared.infomation(KMessageBox_Info, QStringLiteral("第一"), 60000), 1);
        QCOMPARE(inner, -1);
        QCOMPARE(label(&shared, "labelMessage")->text(), QStringLiteral("第二"));
        QCOMPARE(label(&shared, "labelIcon")->property("KMessageBox_role").toInt(), 4);
    }

    void sharedNoticeIconFollowsRole()
    {
        KMessageBox &shared = KSingleton<KMessageBox>::_instance();
        // Answering with 1 skips the event loop, so both calls return at once and only the look of
        // the box changes.
        SetModalAnswerer([](QDialog *) { return std::optional<int>(1); });
        shared.infomation(KMessageBox_Info, QStringLiteral("a"));
        QVERIFY(near(iconPixel(&shared), QColor(0x1F, 0xB4, 0x6E)));
        // Going from green to red on the same label shows that a changed role is drawn again and
        // the earlier icon is not kept.
        shared.infomation(KMessageBox_Critical, QStringLiteral("b"));
        QVERIFY2(near(iconPixel(&shared), QColor(0xE8, 0x4A, 0x4A)), qPrintable(iconPixel(&shared).name()));
    }

    void seamAnswersWithoutShowing()
    {
        QString seenText;
        int seenRole = 0;
        // The answerer is called with the dialog already filled in, so a test can read it before
        // answering. 7 is no usual dialog result, which proves that the value returned came from
        // here.
        SetModalAnswerer([&](QDialog *d) {
            seenText = label(d, "labelMessage")->text();
            seenRole = label(d, "labelIcon")->property("KMessageBox_role").toInt();
            return std::optional<int>(7);
        });
        QCOMPARE(MessageBox(KMessageBox_Warning, QStringLiteral("请选择"), nullptr), 7);
        QCOMPARE(seenText, QStringLiteral("请选择"));
        QCOMPARE(seenRole, 3);

        // nullopt lets the dialog run as usual.
        SetModalAnswerer([](QDialog *) { return std::optional<int>(); });
        QCOMPARE(MessageBox(KMessageBox_Info, QStringLiteral("x"), nullptr), 1);
    }

    void question_data()
    {
        // The first column holds the object name of a button to click, or one of the words close
        // and escape for ways out that have no such name.
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("confirm") << "buttonSave" << 1;
        QTest::newRow("cancel") << "buttonCancel" << 0;
        QTest::newRow("title bar close") << "close" << 0;
        QTest::newRow("escape") << "escape" << 0;
    }

    void question()
    {
        QFETCH(QString, press);
        QFETCH(int, result);

        QString title, message, windowTitle, saveText, cancelText;
        // Runs while MessageQuestionBox below is blocked. The texts are copied out first, because
        // the press ends the dialog and its labels are out of reach once the call returns.
        whenModalShown([&](QWidget *w) {
            for (QLabel *l : w->findChildren<QLabel *>())
                if (l->property("KDialog_title_label").toBool())
                    title = l->text();
            message = label(w, "labelMessage")->text();
            windowTitle = w->windowTitle();
            saveText = w->findChild<QPushButton *>("buttonSave")->text();
            cancelText = w->findChild<QPushButton *>("buttonCancel")->text();
            if (press == "escape") {
                QTest::keyClick(w, Qt::Key_Escape);
            } else if (press == "close") {
                // The title bar's close button is recognised by its property, as the title label
                // is above.
                for (QPushButton *b : w->findChildren<QPushButton *>())
                    if (b->property("KDialog_close_button").toBool())
                        b->click();
            } else {
                w->findChild<QPushButton *>(press)->click();
            }
        });
        QCOMPARE(MessageQuestionBox(QStringLiteral("提示"), QStringLiteral("登录已失效，是否重新登录？"), nullptr),
                 result);
        QCOMPARE(title, QStringLiteral("提示"));
        QCOMPARE(windowTitle, QStringLiteral("提示"));
        QCOMPARE(message, QStringLiteral("登录已失效，是否重新登录？"));
        QCOMPARE(saveText, QStringLiteral("确定"));
        QCOMPARE(cancelText, QStringLiteral("取消"));
    }

    void questionForm()
    {
        // Built but never shown. The object name is the class name with the colons turned into
        // underscores, and the properties mark the parts by role, so a renamed one fails here.
        KMessageQuestionDialog dialog(QStringLiteral("m"), QStringLiteral("t"), nullptr);
        QCOMPARE(dialog.objectName(), QStringLiteral("KSHARED__KMessageQuestionDialog"));
        QVERIFY(label(&dialog, "labelIcon")->property("KMessageQuestionDialog_icon").toBool());
        QVERIFY(dialog.findChild<QPushButton *>("buttonSave")->property("KDialog_button_save").toBool());
        QVERIFY(dialog.findChild<QPushButton *>("buttonCancel")->property("KDialog_button_cancel").toBool());
        // The question shows the warning icon.
        QVERIFY(near(label(&dialog, "labelIcon")->grab().toImage().pixelColor(12, 16), QColor(0xF5, 0xA6, 0x23)));
    }

    // Results are the toolkit's button values as ints, not 0 and 1. Both keys must lead to No;
    // only a click on the other button gives Ok.
    void toolkitBox_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("enter takes the default, No") << "enter" << int(QMessageBox::No);
        QTest::newRow("ok") << "ok" << int(QMessageBox::Ok);
        QTest::newRow("escape") << "escape" << int(QMessageBox::No);
    }

    void toolkitBox()
    {
        QFETCH(QString, press);
        QFETCH(int, result);
        QString okText, noText;
        // This overload must open a real QMessageBox, or the cast gives null. The captions are
        // read before the press for the same reason as in question().
        whenModalShown([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            okText = box->button(QMessageBox::Ok)->text();
            noText = box->button(QMessageBox::No)->text();
            if (press == "enter")
                QTest::keyClick(w, Qt::Key_Return);
            else if (press == "escape")
                QTest::keyClick(w, Qt::Key_Escape);
            else
                box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(MessageBox(QMessageBox::Question, QStringLiteral("标题"), QStringLiteral("正文"), nullptr), result);
        QCOMPARE(okText, QStringLiteral("确定"));
        QCOMPARE(noText, QStringLiteral("取消"));
    }
};

// Widgets need a full QApplication, so the variant without a GUI will not do here.
QTEST_MAIN(TestKMessageBox)
#include "test_kmessagebox.moc"

// Dialog and widget bases: window kind, painted frame, dragging, the title
// bar, the widget identifier and the button cursor.
#include "kshared/kdialog.h"
#include "kshared/kpushbutton.h"
#include "kshared/kwidget.h"
#include "kshared/moveabledialog.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace KSHARED;

namespace {

// Takes a global position and derives the local one from where the widget is at that moment, so a
// window that has moved still gets a matching pair. A release reports no held buttons; a move with
// Qt::NoButton stands for a pointer moving with nothing pressed. The event goes straight to the
// widget and is handled before the function returns.
void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, const QPoint &global)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestKDialog : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, so a style sheet set on the application during one test
    // cannot change the pixels or sizes checked in the next.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void windowKind()
    {
        MoveableDialog top(nullptr, QString(), Qt::black);
        // Not a dialog window: the toolkit makes a parentless widget a plain window.
        QVERIFY(top.windowType() != Qt::Dialog);
        QVERIFY(top.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(top.isWindow());

        QWidget parent;
        // The same arguments with a parent keep the dialog window type, while the frameless flag
        // is there in both cases.
        MoveableDialog child(&parent, QString(), Qt::black);
        QCOMPARE(child.windowType(), Qt::Dialog);
        QVERIFY(child.windowFlags() & Qt::FramelessWindowHint);
    }

    void backgroundImageMakesTranslucent()
    {
        // An empty image path leaves the window opaque and filling its own background; a path
        // turns on translucency instead.
        MoveableDialog plain(nullptr, QString(), Qt::black);
        QVERIFY(!plain.testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(plain.autoFillBackground());
        MoveableDialog shaped(nullptr, QStringLiteral(":/images/kdialog_close_btn.png"), Qt::black);
        QVERIFY(shaped.testAttribute(Qt::WA_TranslucentBackground));
    }

    void kdialogPaintsItsFrame()
    {
        KDialog dialog;
        dialog.resize(60, 40);
        dialog.setBackgroundColor(Qt::white);
        QCOMPARE(dialog.property("KDialog").toBool(), true);
        // grab() renders the dialog without showing it, so the pixels do not depend on the
        // desktop.
        const QImage image = dialog.grab().toImage();
        const QColor frame("#D0D1DD");
        // In a 60 by 40 image the last pixel is (59, 39). A frame drawn one pixel too wide or too
        // high would miss the far corner and the bottom edge, which is why those are sampled as
        // well as the origin.
        QCOMPARE(image.pixelColor(0, 0), frame);
        QCOMPARE(image.pixelColor(59, 39), frame);
        QCOMPARE(image.pixelColor(30, 39), frame);
        QCOMPARE(image.pixelColor(30, 20), QColor(Qt::white));

        dialog.setFrameColor(QColor("#123456"));
        // A fresh grab paints again, so it shows whether the new colour is used in painting. The
        // point (0, 20) is the middle of the left edge.
        QCOMPARE(dialog.grab().toImage().pixelColor(0, 20), QColor("#123456"));
    }

    void drag_data()
    {
        // The button travels through the table as an int and is turned back into Qt::MouseButton
        // when the events are sent.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left button drags") << int(Qt::LeftButton) << false << true;
        QTest::newRow("right button does not") << int(Qt::RightButton) << false << false;
        QTest::newRow("middle button does not") << int(Qt::MiddleButton) << false << false;
        QTest::newRow("maximised does not") << int(Qt::LeftButton) << true << false;
    }

    void drag()
    {
        QFETCH(int, button);
        QFETCH(bool, maximized);
        QFETCH(bool, moves);

        MoveableDialog dialog(nullptr, QString(), Qt::black);
        dialog.resize(200, 100);
        dialog.move(50, 60);
        if (maximized)
            dialog.showMaximized();
        else
            dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Read only after the window is exposed, because a window manager may place it elsewhere
        // than (50, 60) and a maximised window gets its own position.
        const QPoint start = dialog.pos();

        // The pointer takes hold 10 pixels inside the window. After a move by (30, 25) the window
        // must have shifted by just that much, for example from (50, 60) to (80, 85), so the point
        // held stays under the pointer.
        const QPoint grabAt = start + QPoint(10, 10);
        sendMouse(&dialog, QEvent::MouseButtonPress, Qt::MouseButton(button), grabAt);
        sendMouse(&dialog, QEvent::MouseMove, Qt::MouseButton(button), grabAt + QPoint(30, 25));
        sendMouse(&dialog, QEvent::MouseButtonRelease, Qt::MouseButton(button), grabAt + QPoint(30, 25));
        QCOMPARE(dialog.pos(), moves ? start + QPoint(30, 25) : start);

        // After the release further moves leave the window where it is.
        const QPoint after = dialog.pos();
        // A dialog that still believed itself dragged would follow to start + (90, 90).
        sendMouse(&dialog, QEvent::MouseMove, Qt::NoButton, grabAt + QPoint(90, 90));
        QCOMPARE(dialog.pos(), after);
    }

    // A window that goes while it is pressed (a notice closing itself under
    // the pointer, a dialog answered by a key) takes its grab with it: a grab
    // left to a hidden window would swallow every click of the program.
    void hiddenWhilePressedGivesTheGrabBack()
    {
        MoveableDialog dialog(nullptr, QString(), Qt::black);
        dialog.resize(200, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint at = dialog.pos() + QPoint(10, 10);
        sendMouse(&dialog, QEvent::MouseButtonPress, Qt::LeftButton, at);
        // The press itself must take the grab; without this check the later one for no grabber
        // could pass for the wrong reason.
        QCOMPARE(QWidget::mouseGrabber(), &dialog);
        // No release is sent before the hide, so hiding alone has to end the drag and free the
        // mouse.
        dialog.hide();
        QCOMPARE(QWidget::mouseGrabber(), nullptr);
        // Shown again, it is not dragged by the moves of the pointer.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The position is read again because showing the window a second time may place it anew.
        const QPoint start = dialog.pos();
        // If the pressed state had outlived the hide, this move would shift the dialog by (40, 40)
        // less the grip point.
        sendMouse(&dialog, QEvent::MouseMove, Qt::NoButton, at + QPoint(40, 40));
        QCOMPARE(dialog.pos(), start);
    }

    void moveWithoutPressDoesNothing()
    {
        MoveableDialog dialog(nullptr, QString(), Qt::black);
        dialog.move(40, 40);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        // Calls the drag step directly with no press before it. Without a remembered grip point
        // the position given must be ignored.
        dialog.mouseMove(QPoint(300, 300));
        QCOMPARE(dialog.pos(), start);
    }

    void titleFrameInLayout()
    {
        KDialog dialog;
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(QStringLiteral("content")));
        // The bar must go in at the top although the label was added first. The last argument is
        // the height: 0 stands for the default of 32, while titleFrameWithoutLayout passes 48 and
        // gets 48.
        QFrame *bar = dialog.createTitleFrame(QStringLiteral("服务密码"), layout, 0);
        QCOMPARE(layout->itemAt(0)->widget(), bar);
        QCOMPARE(bar->parentWidget(), &dialog);
        QCOMPARE(bar->minimumHeight(), 32);
        QCOMPARE(bar->maximumHeight(), 32);
        QCOMPARE(bar->property("KDialog_title_frame").toBool(), true);

        QLabel *title = nullptr;
        // The title is found by its property and not by its place, so other labels in the bar
        // would not disturb the test.
        for (QLabel *l : bar->findChildren<QLabel *>())
            if (l->property("KDialog_title_label").toBool())
                title = l;
        QVERIFY(title != nullptr);
        QCOMPARE(title->text(), QStringLiteral("服务密码"));

        QPushButton *close = bar->findChild<QPushButton *>();
        QVERIFY(close != nullptr);
        QCOMPARE(close->property("KDialog_close_button").toBool(), true);
        QCOMPARE(close->size(), QSize(14, 14));
        QVERIFY(close->isFlat());
        QVERIFY(!close->icon().isNull());
        QCOMPARE(close->cursor().shape(), Qt::PointingHandCursor);

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A dialog's result starts as 0, which equals Rejected. Setting Accepted first makes the
        // check below fail if the button does nothing.
        dialog.setResult(QDialog::Accepted);
        close->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
    }

    void titleFrameWithoutLayout()
    {
        KDialog dialog;
        QFrame *bar = dialog.createTitleFrame(QStringLiteral("t"), nullptr, 48);
        // With no layout the bar gets no parent, so nothing else deletes it: the caller owns it
        // and must delete it, as done at the end of this test.
        QVERIFY(bar->parent() == nullptr);
        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->maximumHeight(), 48);
        delete bar;
    }

    void widgetIdentifier()
    {
        KWidget a;
        KWidget b;
        QVERIFY(a.getUuidFlag() != b.getUuidFlag());
        // 38 characters are 32 hex digits, 4 hyphens and the 2 braces.
        QCOMPARE(a.getUuidFlag().size(), 38);
        QVERIFY(a.getUuidFlag().startsWith('{') && a.getUuidFlag().endsWith('}'));
        // Two calls on one widget must agree, so the identifier has to be kept and not made anew
        // at each call.
        QCOMPARE(a.getUuidFlag(), a.getUuidFlag());
        QVERIFY(a.autoFillBackground());
        // The colour goes through the palette's Window role, which is what automatic background
        // filling paints with.
        a.setBackgroundColor(QColor("#ABCDEF"));
        QCOMPARE(a.palette().color(QPalette::Window), QColor("#ABCDEF"));
    }

    void pushButtonCursor()
    {
        KPushButton button;
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    }
};

QTEST_MAIN(TestKDialog)
#include "test_kdialog.moc"

// A user's walk through the real main window on a real X display: the
// window shown as after signing in, clicks as
// the user makes them, the module and tab buttons, and what the screen shows
// (the X root window read back, not the widgets painted again).
#pragma once

#include "kclientmainframe.h"
#include "kwindowgeometry.h"

#include "kmodbase/kmodelitem.h"
#include "kmodbase/ktabitem.h"
#include "kmodmgr/kmoduleitemmgrframe.h"
#include "kshared/kmapsettings.h"

#include <QApplication>
#include <QComboBox>

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>
#include <QtTest>

// A step that failed ends the test function that took it.
#define STEP(call)                                                                                 \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace vktest {

// A page shows its widgets within this, on a busy machine.
constexpr int kWalkTimeoutMs = 30000;

// The screen as the X server shows it now, in the area of a widget.
inline QImage screenOf(QWidget *widget)
{
    // The toolkit asks the pointer on its own connection and waits for the
    // answer: what it asked the server to draw before has been drawn.
    QCursor::pos();
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Share of the pixels where the screen shows what the window itself paints
// there (its own rendering, the reference).
inline double matchingShare(QWidget *window, QWidget *widget)
{
    const QImage shown = screenOf(widget);
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage painted = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != painted.size() || shown.isNull())
        return 0;
    qint64 same = 0;
    for (int y = 0; y < shown.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(painted.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            if (qAbs(qRed(a[x]) - qRed(b[x])) < 16 && qAbs(qGreen(a[x]) - qGreen(b[x])) < 16
                && qAbs(qBlue(a[x]) - qBlue(b[x])) < 16)
                ++same;
    }
    return double(same) / (qint64(shown.width()) * shown.height());
}

// The user's hands on a window: a test derives from it and sets walkRoot
// to the main window once it is shown.
class WindowWalk
{
protected:
    QWidget *walkRoot = nullptr;

    // The main window as the program shows it after signing in, maximised
    // and active; its map pages use the server's map stub.
    void showMainWindow(KCLIENT::KClientMainFrame *&window, const QString &serverAddress)
    {
        KSHARED::KMapSettings::write("http://" + serverAddress + "/mapapi",
                                     QStringLiteral("0123456789abcdef0123456789abcdef"));
        KMODMGR::KModuleItemMgrFrame::setModules({});
        window = new KCLIENT::KClientMainFrame;
        walkRoot = window;
        window->slotShowWnd(KCLIENT::WindowMaximized);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), window, 10000);
    }

    template <class T>
    T *child(const QString &name)
    {
        return walkRoot->findChild<T *>(name);
    }

    // A click as the user makes it: the mouse onto the middle of the
    // widget, then the button.
    void click(QWidget *widget)
    {
        QVERIFY2(widget != nullptr, "nothing to click");
        QTRY_VERIFY_WITH_TIMEOUT(widget->isVisible(), kWalkTimeoutMs);
        QTest::mouseMove(widget, widget->rect().center());
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    void openModule(const char *key)
    {
        STEP(click(walkRoot->findChild<KMODBASE::KModelItem *>(QLatin1String(key))));
    }
    void openTab(const QString &title)
    {
        KMODBASE::KTabItem *found = nullptr;
        for (KMODBASE::KTabItem *item : walkRoot->findChildren<KMODBASE::KTabItem *>())
            if (item->isVisible() && item->text() == title)
                found = item;
        STEP(click(found));
    }
    // The visible widget of that name (several pages use the same names).
    QWidget *visibleNamed(const QString &name)
    {
        for (QWidget *w : walkRoot->findChildren<QWidget *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // The shown camera wall: picks the sample kindergarten in the page's
    // combo and presses "确定".
    void showWall()
    {
        QComboBox *gartens = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (gartens = qobject_cast<QComboBox *>(visibleNamed(QStringLiteral("cbGarten"))))
                && gartens->findText(QStringLiteral("阳光幼儿园")) >= 0,
            kWalkTimeoutMs);
        gartens->setCurrentIndex(gartens->findText(QStringLiteral("阳光幼儿园")));
        STEP(click(visibleNamed(QStringLiteral("buttonSure"))));
    }
    // VK_WALK_SHOTS names a folder that keeps pictures of the screen at
    // each stop (and at a failure), for a person to look at.
    void keepScreen(const QString &name)
    {
        const QString dir = qEnvironmentVariable("VK_WALK_SHOTS");
        if (!dir.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(dir).filePath(name + ".png"));
    }
};

} // namespace vktest

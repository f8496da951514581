/*
 * A frameless dialog that is dragged by its own surface and draws either a one-pixel frame or a
 * background image. A left press stores the offset and grabs the mouse, moves shift the window,
 * and a release or hiding the dialog ends the drag. Each way out has to go through mouseRelease,
 * which clears the flag and the grab together.
 */
#include "kshared/moveabledialog.h"

#include "vkwinshim/winshim.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include <atomic>

namespace KSHARED {

namespace {
// The class style is shared by every dialog window, so it is changed once.
std::atomic<bool> g_shadowRemoved{false};
} // namespace

MoveableDialog::MoveableDialog(QWidget *parent, const QString &backgroundImage,
                               const QColor &frameColor)
    : QDialog(parent)
    , m_backgroundImage(backgroundImage)
    , m_frameColor(frameColor)
{
    if (parent != nullptr)
        setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    else
        setWindowFlags(Qt::FramelessWindowHint);
    init();
}

MoveableDialog::~MoveableDialog() = default;

void MoveableDialog::init()
{
    // Without this attribute the transparent parts of the image would not let the desktop show
    // through.
    if (!m_backgroundImage.isEmpty())
        setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(true);
}

void MoveableDialog::setBackgroundColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void MoveableDialog::setFrameColor(const QColor &color)
{
    m_frameColor = color;
    update();
}

void MoveableDialog::mousePress(const QPoint &globalPos)
{
    m_dragging = true;
    // With the window at (100, 50) and a press at (130, 60) the offset is (30, 10); a move to
    // (200, 100) then puts the window at (170, 90).
    m_dragOffset = globalPos - pos();
    // Keeps the moves coming when the pointer runs ahead of the window.
    grabMouse();
}

void MoveableDialog::mouseMove(const QPoint &globalPos)
{
    if (m_dragging)
        move(globalPos - m_dragOffset);
}

void MoveableDialog::mouseRelease()
{
    m_dragging = false;
    releaseMouse();
}

bool MoveableDialog::canMove(QMouseEvent *e)
{
    // button() names the button that caused the event and is empty for a move, so this test suits
    // presses only; mouseMove relies on m_dragging.
    return e->button() == Qt::LeftButton && !isMaximized() && !isFullScreen();
}

void MoveableDialog::mousePressEvent(QMouseEvent *e)
{
    if (canMove(e))
        mousePress(e->globalPos());
    QDialog::mousePressEvent(e);
}

void MoveableDialog::mouseMoveEvent(QMouseEvent *e)
{
    mouseMove(e->globalPos());
    QDialog::mouseMoveEvent(e);
}

void MoveableDialog::mouseReleaseEvent(QMouseEvent *e)
{
    mouseRelease();
    QDialog::mouseReleaseEvent(e);
}

void MoveableDialog::paintEvent(QPaintEvent *e)
{
    {
        QPainter painter(this);
        if (m_backgroundImage.isEmpty()) {
            painter.setPen(QPen(m_frameColor, 1));
            painter.setBrush(Qt::NoBrush);
            // A one-pixel outline reaches one pixel past the given size, so a 200 x 100 window
            // needs 199 x 99 to keep its right and bottom lines visible.
            painter.drawRect(0, 0, width() - 1, height() - 1);
        } else {
            painter.setPen(Qt::NoPen);
            painter.drawPixmap(rect(), QPixmap(m_backgroundImage));
        }
    }
    QDialog::paintEvent(e);
}

bool MoveableDialog::event(QEvent *e)
{
    // The event type is tested first, so other events do not use up the flag. exchange returns the
    // old value, which lets just one dialog through.
    if (e->type() == QEvent::WinIdChange && !g_shadowRemoved.exchange(true))
        vkwin::removeWindowClassDropShadow(std::uintptr_t(winId()));
    if (e->type() == QEvent::Hide && (m_dragging || QWidget::mouseGrabber() == this)) {
        // Hidden between press and release (a notice closing itself, a
        // dialog answered by a key): the release will never come here, and
        // a grab kept by a hidden window takes every click of the program.
        qInfo().noquote() << "drag ended by hiding" << metaObject()->className();
        mouseRelease();
    }
    return QDialog::event(e);
}

void MoveableDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
}

} // namespace KSHARED

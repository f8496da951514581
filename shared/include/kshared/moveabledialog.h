#ifndef KSHARED_MOVEABLEDIALOG_H
#define KSHARED_MOVEABLEDIALOG_H

#include "kshared/kshared_global.h"

#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QString>

namespace KSHARED {

// Frameless dialog that every dialog of the client derives from: dragged with
// the left button anywhere on its surface, painted with a one-pixel frame in
// the frame colour, or with a background image that gives the window its
// outline.
class KSHARED_EXPORT MoveableDialog : public QDialog
{
    Q_OBJECT

public:
    MoveableDialog(QWidget *parent, const QString &backgroundImage, const QColor &frameColor);
    ~MoveableDialog() override;

    void setBackgroundColor(const QColor &color);
    void setFrameColor(const QColor &color);

    // Drag steps, with global cursor positions.
    void mousePress(const QPoint &globalPos);
    void mouseMove(const QPoint &globalPos);
    void mouseRelease();

protected:
    bool event(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;

    // Whether a press may start a drag: the left button, and the dialog
    // neither maximised nor full screen.
    virtual bool canMove(QMouseEvent *e);

private:
    void init();

    QPoint m_dragOffset;
    bool m_dragging = false;
    QString m_backgroundImage;
    QColor m_frameColor;
};

} // namespace KSHARED

#endif

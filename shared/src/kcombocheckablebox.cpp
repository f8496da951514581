/*
 * Opens a list window below the frame on a mouse press and hides it once the list loses focus. The
 * frame is the list's event filter, so mousePressEvent() hands over the focus and eventFilter()
 * waits for it to go.
 */
#include "kshared/kcombocheckablebox.h"

#include "ui_kcombocheckablebox.h"

#include <QDebug>
#include <QEvent>
#include <QListWidget>
#include <QMetaEnum>
#include <QMouseEvent>

namespace KSHARED {

namespace {
const int kListHeight = 300;

QString eventName(const QEvent *e)
{
    // valueToKey() gives null for types without an enum name, such as registered user events; type
    // 1001 is logged as "1001".
    const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(e->type());
    return name != nullptr ? QString::fromLatin1(name) : QString::number(int(e->type()));
}
} // namespace

KComboCheckableBox::KComboCheckableBox(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KComboCheckableBox)
{
    ui->setupUi(this);
    init();
}

KComboCheckableBox::~KComboCheckableBox()
{
    delete ui;
}

void KComboCheckableBox::init()
{
    m_list = new QListWidget(this);
    m_list->hide();
    // These flags make the child a window of its own, so it is not clipped to the frame and is
    // placed in screen coordinates.
    m_list->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->installEventFilter(this);
    setProperty("KComboCheckableBox_back_frame", true);
    ui->labIco->setProperty("KComboCheckableBox_label_icon", true);
    ui->labelText->setProperty("KComboCheckableBox_label", true);
    connectSignalsAndSlots();
}

void KComboCheckableBox::connectSignalsAndSlots()
{
}

void KComboCheckableBox::mousePressEvent(QMouseEvent *e)
{
    qDebug() << "KSHARED::KComboCheckableBox::mousePressEvent" << static_cast<void *>(e);
    // Set on each press, since the frame may have been resized or moved since the last one.
    m_list->setFixedSize(width(), kListHeight);
    m_list->move(mapToGlobal(rect().bottomLeft()));
    m_list->show();
    // Without the focus there would be no FocusOut to hide the list.
    m_list->setFocus(Qt::MouseFocusReason);
    qDebug() << "KSHARED::KComboCheckableBox::mousePressEvent" << rect().bottomLeft();
    QWidget::mousePressEvent(e);
}

void KComboCheckableBox::moveEvent(QMoveEvent *e)
{
    qDebug() << "KSHARED::KComboCheckableBox::moveEvent";
    QWidget::moveEvent(e);
}

bool KComboCheckableBox::eventFilter(QObject *watched, QEvent *e)
{
    qDebug() << eventName(e) << watched->objectName();
    if (watched == m_list && e->type() == QEvent::FocusOut)
        m_list->hide();
    return QObject::eventFilter(watched, e);
}

bool KComboCheckableBox::event(QEvent *e)
{
    qDebug() << eventName(e);
    return QFrame::event(e);
}

} // namespace KSHARED

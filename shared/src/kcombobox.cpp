#include "kshared/kcombobox.h"

#include "kshared/itemdelegate.h"
#include "kshared/kfun.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>
#include <QToolTip>
#include <QVariant>

namespace KSHARED {

KComboBox::KComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setProperty("KComboBox", true);

    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("edt"));
    m_lineEdit->setProperty("KComboBox_QLineEdit", true);
    m_lineEdit->setAlignment(Qt::AlignCenter);
    m_lineEdit->setReadOnly(true);
    m_lineEdit->installEventFilter(this);
    setLineEdit(m_lineEdit);

    m_noDataColor = QStringLiteral("#9999A6");

    view()->setTextElideMode(Qt::ElideRight);
    view()->installEventFilter(this);
    // The list's delegate; the combo box's view does not take ownership.
    setItemDelegate(new ItemDelegate(this));

    // Qt::WA_PaintOnScreen is left out here: under X11 it turns off the
    // backing store for the widget and the combo box paints nothing.
#ifdef Q_OS_WIN
    setAttribute(Qt::WA_PaintOnScreen);
#endif

    connect(this, SIGNAL(currentIndexChanged(const QString &)), this, SLOT(slotTextChanged(const QString &)));
}

KComboBox::~KComboBox() = default;

void KComboBox::setItemColor(int data, const QString &color)
{
    m_itemColors.insert(data, color);
}

QVariant KComboBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return QComboBox::inputMethodQuery(query);
}

bool KComboBox::event(QEvent *e)
{
    return QComboBox::event(e);
}

void KComboBox::paintEvent(QPaintEvent *e)
{
    QComboBox::paintEvent(e);
}

void KComboBox::mouseReleaseEvent(QMouseEvent *e)
{
    showPopup();
    QComboBox::mouseReleaseEvent(e);
}

bool KComboBox::eventFilter(QObject *watched, QEvent *e)
{
    if (watched->objectName() == QLatin1String("edt") && e->type() == QEvent::MouseButtonRelease) {
        // The text field is read-only: a click on it opens the list.
        showPopup();
    } else if (e->type() == QEvent::HoverMove && watched == view()) {
        // With the right-side elision this lets long entries be read.
        QToolTip::showText(QCursor::pos(), PlainToolTip(view()->currentIndex().data(Qt::DisplayRole).toString()),
                           this);
    }
    return QObject::eventFilter(watched, e);
}

void KComboBox::slotTextChanged(const QString &text)
{
    setToolTip(PlainToolTip(text));
    const QVariant data = currentData(Qt::UserRole);
    QString color;
    if (!data.isValid()) {
        color = m_noDataColor;
    } else {
        // Data that is no integer counts as 0.
        const int key = data.toInt();
        color = m_itemColors.value(key, QStringLiteral("#222222"));
    }
    setStyleSheet(QStringLiteral("QComboBox{color:%1;}").arg(color));
    update();
}

} // namespace KSHARED

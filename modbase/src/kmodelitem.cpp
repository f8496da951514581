/*
 * Draws the module buttons and keeps the one selection they share. Selection and hover are stored
 * as object names in statics, so a button is highlighted by comparing its own name with them, and
 * a change to either name repaints every live button. A press on an unselected button stores the
 * new name, repaints, then emits the new and old names; setSelectedName() changes the selection
 * without a signal. Object names must therefore be set and distinct for selection to work.
 */
#include "kmodbase/kmodelitem.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QPainter>
#include <QVariant>

namespace KMODBASE {

QString KModelItem::ms_selectedItemName;
QString KModelItem::ms_hoverItemName;
const char KModelItem::kHighlightImage[] = ":/images/butcursor.png";

namespace {
// Every live module button, for repainting the highlight. GUI thread only.
QList<KModelItem *> &liveItems()
{
    static QList<KModelItem *> items;
    return items;
}
} // namespace

KModelItem::KModelItem(QWidget *parent)
    : QPushButton(parent)
{
    setFixedSize(kButtonWidth, kButtonHeight);
    setFlat(true);
    setProperty("KModelItem", true);
    // Registered here and removed in the destructor, so repaintAll() never reaches a deleted
    // button.
    liveItems().append(this);
    init();
}

KModelItem::~KModelItem()
{
    liveItems().removeAll(this);
}

void KModelItem::init()
{
}

void KModelItem::createTabMgr()
{
}

void KModelItem::createContentFrame()
{
}

void KModelItem::setIconTitle(const QString &iconPath, const QString &title)
{
    m_icon = QPixmap(iconPath);
    m_title = title;
    setText(title);
    setIcon(QIcon(m_icon));
    // The geometry depends on the new pixmap's size, so it is worked out after m_icon is set: a 40
    // pixel wide icon on the 98 pixel wide button starts at x = 29.
    updateIconGeommetry();
    update();
}

QString KModelItem::getTitle() const
{
    return m_title;
}

KTabItemMgrFrame *KModelItem::tabMgrFrame() const
{
    return m_tabMgrFrame;
}

KModelItemContentFrame *KModelItem::contentFrame() const
{
    return m_contentFrame;
}

QString KModelItem::currentItemName()
{
    return ms_selectedItemName;
}

void KModelItem::setSelectedName(const QString &name)
{
    ms_selectedItemName = name;
    repaintAll();
}

void KModelItem::repaintAll()
{
    for (KModelItem *item : liveItems())
        item->update();
}

void KModelItem::updateIconGeommetry()
{
    // A path that did not load keeps the previous icon area.
    if (!m_icon.isNull())
        m_iconRect = QRect((width() - m_icon.width()) / 2, 9, m_icon.width(), m_icon.height());
    m_textRect = QRect(0, 46, width() - 2, 18);
}

void KModelItem::mousePressEvent(QMouseEvent *event)
{
    if (objectName() != ms_selectedItemName) {
        // Copied before the static is overwritten, since the signal needs both names.
        const QString previous = ms_selectedItemName;
        ms_selectedItemName = objectName();
        repaintAll();
        emit signalItemSelectedChanged(ms_selectedItemName, previous);
    }
    QPushButton::mousePressEvent(event);
}

void KModelItem::enterEvent(QEvent *event)
{
    ms_hoverItemName = objectName();
    repaintAll();
    QPushButton::enterEvent(event);
}

void KModelItem::leaveEvent(QEvent *event)
{
    ms_hoverItemName.clear();
    repaintAll();
    QPushButton::leaveEvent(event);
}

void KModelItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = painter.font();
    font.setFamily(QStringLiteral("microsoft yahei"));
    font.setPixelSize(14);
    font.setWeight(50);
    painter.setFont(font);
    painter.setPen(QColor(QStringLiteral("#FFFFFF")));

    const QString name = objectName();
    // Both shared names start empty, so without the first test an unnamed button would count as
    // selected.
    if (!name.isEmpty() && (name == ms_hoverItemName || name == ms_selectedItemName))
        painter.drawPixmap(rect(), QPixmap(QLatin1String(kHighlightImage)));

    if (!m_icon.isNull())
        painter.drawPixmap(m_iconRect, m_icon);
    painter.drawText(m_textRect, Qt::AlignHCenter | Qt::AlignTop, m_title);
}

} // namespace KMODBASE

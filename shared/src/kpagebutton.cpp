/*
 * A button that also stores a page number and its place in a row of buttons. Setting either one
 * leaves the text alone, so the owner has to set that itself.
 */
#include "kshared/kpagebutton.h"

#include <QFontMetrics>
#include <QVariant>

namespace KSHARED {

namespace {
const int kPagePadding = 21;
const int kPageHeight = 28;
} // namespace

KPageButton::KPageButton(QWidget *parent)
    : QPushButton(parent)
{
    setProperty("KPageButton", true);
    setCursor(Qt::PointingHandCursor);
}

KPageButton::~KPageButton() = default;

void KPageButton::setPageNumber(int page)
{
    m_pageNumber = page;
}

int KPageButton::pageNumber() const
{
    return m_pageNumber;
}

void KPageButton::setPosition(int position)
{
    m_position = position;
}

int KPageButton::position() const
{
    return m_position;
}

QSize KPageButton::sizeHint() const
{
    // An empty button is measured as if it showed one letter. A text 14 pixels wide gives a hint
    // of 35 by 28.
    const QString t = text().isEmpty() ? QStringLiteral("X") : text();
    return QSize(fontMetrics().size(Qt::TextShowMnemonic, t).width() + kPagePadding, kPageHeight);
}

} // namespace KSHARED

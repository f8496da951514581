/*
 * A push button styled through a property, carrying a separate name and sized tightly around its
 * text.
 */
#include "kshared/ktabbutton.h"

#include <QFontMetrics>
#include <QVariant>

namespace KSHARED {

namespace {
const int kTabPadding = 12;
const int kTabHeight = 28;
} // namespace

KTabButton::KTabButton(QWidget *parent)
    : QPushButton(parent)
{
    setProperty("KTabButton", true);
    setCursor(Qt::PointingHandCursor);
}

KTabButton::~KTabButton() = default;

void KTabButton::setName(const QString &name)
{
    m_name = name;
}

QString KTabButton::name() const
{
    return m_name;
}

QSize KTabButton::sizeHint() const
{
    // An empty text is measured as "X", so the button keeps a usable width. A 50 pixel text gives
    // 62 by 28.
    const QString t = text().isEmpty() ? QStringLiteral("X") : text();
    const int w = fontMetrics().size(Qt::TextShowMnemonic, t).width();
    return QSize(w + kTabPadding, kTabHeight);
}

} // namespace KSHARED

/*
 * Labels a pie slice with its name and a whole count. The constructor and slotUpdateLabel() both
 * build the text through labelFor(), so a refreshed label has the same form as the first.
 */
#include "kdatagartenpieslice.h"

#include <QFont>

#include <cmath>

namespace KMODDATA {

KDataGartenPieSlice::KDataGartenPieSlice(const QString &name, qreal value, QObject *parent)
    : QPieSlice(parent)
    , m_name(name)
{
    setValue(value);
    setLabel(labelFor(m_name, this->value()));
    QFont font = labelFont();
    font.setWeight(50);
    font.setPixelSize(14);
    font.setFamily(QStringLiteral("microsoft yahei"));
    setLabelFont(font);
}

KDataGartenPieSlice::~KDataGartenPieSlice() = default;

// Name "a" and 12.9 give "a (12人 )". NaN and infinity become 0, as converting them to an integer
// is undefined.
QString KDataGartenPieSlice::labelFor(const QString &name, qreal value)
{
    // Counts come from ints; the 64-bit truncation keeps any of them exact.
    const qint64 count = std::isfinite(value) ? static_cast<qint64>(std::trunc(value)) : 0;
    return name + QStringLiteral(" (") + QString::number(count) + QStringLiteral("人") + QStringLiteral(" ")
        + QStringLiteral(")");
}

void KDataGartenPieSlice::slotUpdateLabel()
{
    setLabel(labelFor(m_name, value()));
}

} // namespace KMODDATA

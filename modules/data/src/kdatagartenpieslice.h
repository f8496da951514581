#ifndef KMODDATA_KDATAGARTENPIESLICE_H
#define KMODDATA_KDATAGARTENPIESLICE_H

#include <QPieSlice>
#include <QString>

namespace KMODDATA {

// A slice of the statistics pies: its label is always its name and its
// count of persons, never the percentage.
class KDataGartenPieSlice : public QtCharts::QPieSlice
{
    Q_OBJECT

public:
    KDataGartenPieSlice(const QString &name, qreal value, QObject *parent = nullptr);
    ~KDataGartenPieSlice() override;

    QString name() const { return m_name; }

    // "name (count人 )", the count truncated to a whole number.
    static QString labelFor(const QString &name, qreal value);

public slots:
    void slotUpdateLabel();

private:
    QString m_name;
};

} // namespace KMODDATA

#endif

#ifndef KSHARED_KTABLEWIDGETHORIZONTALHEADERVIEW_H
#define KSHARED_KTABLEWIDGETHORIZONTALHEADERVIEW_H

#include "kshared/kshared_global.h"

#include <QHeaderView>

class QStyleOptionHeader;

namespace KSHARED {

// The header of KTableWidget. On a checkable table it draws a check box in
// section 0 that shows the rows' aggregate state; a click on it asks the
// table to check or uncheck every row.
class KSHARED_EXPORT KTableWidgetHorizontalHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    KTableWidgetHorizontalHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    ~KTableWidgetHorizontalHeaderView() override;

    void setCheckable(bool checkable);
    bool isCheckable() const;
    void setChecked(bool checked);
    // The state the check box shows.
    Qt::CheckState checkState() const;
    // The width a section needs to show its text whole as the header draws
    // it (a narrower section shows it shortened with "…").
    int wholeTextWidth(int logicalIndex) const;

signals:
    void signalStateChanged(const Qt::CheckState state);

public slots:
    void slotStateChanged(const Qt::CheckState &state);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QStyleOptionHeader sectionOption(const QRect &rect, int logicalIndex) const;
    // The width the style leaves the text of a section.
    int textRoom(const QStyleOptionHeader &opt) const;

    bool m_checkable = false;
    bool m_pressed = false;
    bool m_checked = false;
    bool m_partialSeen = false;
    bool m_partialNow = false;
};

} // namespace KSHARED

#endif

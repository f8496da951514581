#ifndef KSHARED_KFLOWLAYOUT_H
#define KSHARED_KFLOWLAYOUT_H

#include "kshared/kshared_global.h"

#include <QLayout>
#include <QList>
#include <QStyle>

namespace KSHARED {

// Places its items left to right and starts a new row when the next item
// would cross the right edge; its height depends on its width. A negative
// spacing is taken from the environment (the parent's style or layout).
class KSHARED_EXPORT KFlowLayout : public QLayout
{
public:
    KFlowLayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit KFlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~KFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    int horizontalSpacing() const;
    int verticalSpacing() const;

private:
    // Places the items in rect (or only measures, with testOnly) and returns
    // the height needed.
    int doLayout(const QRect &rect, bool testOnly) const;
    int smartSpacing(QStyle::PixelMetric pm) const;

    QList<QLayoutItem *> m_items;
    int m_hSpace;
    int m_vSpace;
};

} // namespace KSHARED

#endif

#ifndef KSHARED_KPAGEBUTTON_H
#define KSHARED_KPAGEBUTTON_H

#include "kshared/kshared_global.h"

#include <QPushButton>

namespace KSHARED {

// A button of the pager: the page a click selects, and for the numbered
// buttons their position 1 to 5 in the window (0 for the others).
class KSHARED_EXPORT KPageButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KPageButton(QWidget *parent = nullptr);
    ~KPageButton() override;

    void setPageNumber(int page);
    int pageNumber() const;
    void setPosition(int position);
    int position() const;

    // As wide as the text plus 21 pixels, 28 pixels high.
    QSize sizeHint() const override;

private:
    int m_pageNumber = 0;
    int m_position = 0;
};

} // namespace KSHARED

#endif

#ifndef KMODINFO_KINFOTABSPAGEFRAME_H
#define KMODINFO_KINFOTABSPAGEFRAME_H

#include "kshared/kprogressivecontentframe.h"

#include <QString>

class QPushButton;

namespace KSHARED {
class KTabWidget;
}

namespace KMODINFO {

namespace Ui {
class KInfoTabsPageFrame;
}

// A detail page of the information tab: horizontal tabs of paged lists and
// an export button at the end of the tab row. The kindergarten and the
// class pages are built on it.
class KInfoTabsPageFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    ~KInfoTabsPageFrame() override;

    KSHARED::KTabWidget *tabWidget() const;

protected:
    KInfoTabsPageFrame(const QString &title, QWidget *parent);

    // Appends the export button (text, fixed size) to the tab row; its
    // clicked() goes to slotExport() of the page.
    QPushButton *addExportButton(const QString &text, int width);

private:
    Ui::KInfoTabsPageFrame *ui;
};

} // namespace KMODINFO

#endif

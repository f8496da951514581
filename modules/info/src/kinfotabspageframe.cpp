/*
 * Wraps the form shared by the detail pages: its frame is the tab widget, which also takes the
 * export button.
 */
#include "kinfotabspageframe.h"

#include "ui_kinfotabspageframe.h"

#include <QPushButton>

namespace KMODINFO {

KInfoTabsPageFrame::KInfoTabsPageFrame(const QString &title, QWidget *parent)
    : KProgressiveContentFrame(parent)
    , ui(new Ui::KInfoTabsPageFrame)
{
    ui->setupUi(this);
    setTitle(title);
}

KInfoTabsPageFrame::~KInfoTabsPageFrame()
{
    delete ui;
}

KSHARED::KTabWidget *KInfoTabsPageFrame::tabWidget() const
{
    return ui->frame;
}

QPushButton *KInfoTabsPageFrame::addExportButton(const QString &text, int width)
{
    auto *button = new QPushButton(text);
    button->setFixedSize(width, 28);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("export_button", true);
    button->setAutoDefault(false);
    button->setFlat(true);
    // The slot is looked up by name at run time on the object's current class, so call this no
    // earlier than from the constructor of the class that declares slotExport().
    connect(button, SIGNAL(clicked()), this, SLOT(slotExport()));
    ui->frame->addWidgetBack(button);
    return button;
}

} // namespace KMODINFO

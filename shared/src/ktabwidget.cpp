/*
 * Joins a row of tab buttons to a stack of pages through two maps keyed by tab name. No field
 * holds the current tab: the selected button is the disabled one, and getSelectedTabName reads it
 * back from that. Selection goes through slotTabClicked, which leaves the shown page, switches the
 * stack and enters the new page; switchToTab gets there by clicking the button in code. A name may
 * have a page without a button or a button without a page, so each map is looked up on its own.
 */
#include "kshared/ktabwidget.h"

#include "kshared/ktabbaseframe.h"
#include "kshared/ktabbutton.h"
#include "kshared/ktabhelpbutton.h"

#include "ui_ktabwidget.h"

#include <QVariant>

namespace KSHARED {

KTabWidget::KTabWidget(QWidget *parent)
    : KWidget(parent)
    , ui(new Ui::KTabWidget)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentIndex(-1);
    ui->btnHelp->hide();
    setProperty("KTabWidget", true);
}

KTabWidget::~KTabWidget()
{
    delete ui;
}

void KTabWidget::addTabWidget(const QString &name, const QString &title, KTabBaseFrame *page)
{
    auto *button = new KTabButton();
    button->setText(title);
    button->setName(name);
    // Tabs stand left to right in the order added, before the help button
    // (pages registered without a button must not push a tab past it).
    const int position = qMin(m_pages.size(), ui->horizontalLayout->indexOf(ui->btnHelp));
    ui->stackedWidget->addWidget(page);
    ui->horizontalLayout->insertWidget(position, button);
    m_buttons.insert(name, button);
    m_pages.insert(name, page);
    connect(button, SIGNAL(clicked()), this, SLOT(slotTabClicked()));
}

// Qt ignores click() on a disabled button, so switching to the tab that is already selected does
// nothing and its page is not entered twice. An unknown name is ignored too.
void KTabWidget::switchToTab(const QString &name)
{
    KTabButton *button = m_buttons.value(name, nullptr);
    if (button != nullptr)
        button->click();
}

QString KTabWidget::getSelectedTabName() const
{
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        if (!it.value()->isEnabled())
            return it.key();
    }
    return QString();
}

void KTabWidget::removeTabWidget(const QString &name)
{
    // Must be read before the button goes: once it is out of the map, the scan can no longer find
    // it.
    const QString selected = getSelectedTabName();
    if (KTabButton *button = m_buttons.take(name)) {
        ui->horizontalLayout->removeWidget(button);
        delete button;
    }
    if (QWidget *page = m_pages.take(name)) {
        ui->stackedWidget->removeWidget(page);
        delete page;
    }
    // The replacement is the first name in key order, not the leftmost tab: with "b" added before
    // "a", "a" is selected.
    if (selected == name && !m_buttons.isEmpty())
        switchToTab(m_buttons.firstKey());
}

// Hands the page to the caller, who then owns it. The stack's removeWidget leaves the parent in
// place, hence the setParent. The button stays, and clicking it changes the selection but not the
// stack until setTabWidget supplies a page.
QWidget *KTabWidget::takeWidget(const QString &name)
{
    QWidget *page = m_pages.take(name);
    if (page != nullptr) {
        ui->stackedWidget->removeWidget(page);
        page->setParent(nullptr);
    }
    return page;
}

void KTabWidget::setTabWidget(const QString &name, KTabBaseFrame *page)
{
    m_pages.insert(name, page);
    ui->stackedWidget->addWidget(page);
}

void KTabWidget::addHelp(QWidget *widget)
{
    if (widget != nullptr) {
        widget->hide();
        widget->setParent(this);
    }
    ui->btnHelp->show();
    ui->btnHelp->setHelpWidget(widget);
}

void KTabWidget::addWidgetBack(QWidget *widget)
{
    if (widget != nullptr)
        ui->horizontalLayout->addWidget(widget, ui->horizontalLayout->count());
}

void KTabWidget::setTitleHeight(int height)
{
    ui->tabBackWidget->setFixedHeight(height);
}

void KTabWidget::slotTabClicked()
{
    auto *clicked = qobject_cast<KTabButton *>(sender());
    if (clicked == nullptr)
        return;
    const QString name = clicked->name();
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setEnabled(it.key() != name);
    // A second button added under the same name is no longer in the map but
    // still marks the same tab.
    clicked->setEnabled(false);

    // Also runs for the page the stack shows by default before the first
    // selection, which has never been entered.
    if (auto *shown = qobject_cast<KTabBaseFrame *>(ui->stackedWidget->currentWidget()))
        shown->leaveFrame();

    QWidget *page = m_pages.value(name, nullptr);
    if (page != nullptr) {
        ui->stackedWidget->setCurrentWidget(page);
        if (auto *tabPage = qobject_cast<KTabBaseFrame *>(page))
            tabPage->enterFrame();
    }
}

} // namespace KSHARED

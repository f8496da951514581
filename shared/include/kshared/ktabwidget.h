#ifndef KSHARED_KTABWIDGET_H
#define KSHARED_KTABWIDGET_H

#include "kshared/kshared_global.h"
#include "kshared/kwidget.h"

#include <QMap>
#include <QString>

namespace KSHARED {

class KTabBaseFrame;
class KTabButton;

namespace Ui {
class KTabWidget;
}

// The horizontal tab view: a row of text tabs, an optional help button and
// extra widgets, and a stack of KTabBaseFrame pages. Tabs are addressed by a
// name of the caller's choosing; the title is the visible text. Selecting a
// tab calls leaveFrame of the page shown so far, shows the new page and calls
// its enterFrame, so a page starts its requests on its first selection.
class KSHARED_EXPORT KTabWidget : public KWidget
{
    Q_OBJECT

public:
    explicit KTabWidget(QWidget *parent = nullptr);
    ~KTabWidget() override;

    // Adds a tab at the end of the row; selects nothing.
    void addTabWidget(const QString &name, const QString &title, KTabBaseFrame *page);
    // Clicks the tab's button; nothing for the selected tab or an unknown name.
    void switchToTab(const QString &name);
    // The selected tab's name, or empty before the first selection.
    QString getSelectedTabName() const;
    // Deletes the tab's button and page; when it was the selected tab, the
    // remaining tab whose name sorts first is selected.
    void removeTabWidget(const QString &name);
    // Takes the page out (the caller owns it); its button stays.
    QWidget *takeWidget(const QString &name);
    // Registers a page under a name without a button.
    void setTabWidget(const QString &name, KTabBaseFrame *page);
    // Shows the help button; the widget pops up while the pointer is over it.
    void addHelp(QWidget *widget);
    // Appends a widget at the end of the title row.
    void addWidgetBack(QWidget *widget);
    void setTitleHeight(int height);

private slots:
    void slotTabClicked();

private:
    Ui::KTabWidget *ui;
    QMap<QString, KTabButton *> m_buttons;
    QMap<QString, QWidget *> m_pages;
};

} // namespace KSHARED

#endif

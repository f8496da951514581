#ifndef KMODBASE_KMODELITEM_H
#define KMODBASE_KMODELITEM_H

#include "kmodbase/kmodbase_global.h"

#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace KMODBASE {

class KTabItemMgrFrame;
class KModelItemContentFrame;

// One module's button in the main window's module bar. Its object name is
// the module key: the one selection of the client, the hover mark and the
// main window's maps all use it. A module derives its own button whose
// constructor calls its own init(), which calls createTabMgr().
class KMODBASE_EXPORT KModelItem : public QPushButton
{
    Q_OBJECT

public:
    explicit KModelItem(QWidget *parent = nullptr);
    ~KModelItem() override;

    // Object name of the selected module button (empty before the first
    // selection) and of the button under the mouse (empty when none).
    static QString ms_selectedItemName;
    static QString ms_hoverItemName;

    static constexpr int kButtonWidth = 98;
    static constexpr int kButtonHeight = 84;
    // Drawn over a hovered or selected button; the module manager's
    // resources provide it.
    static const char kHighlightImage[];

    // Icon path (any format Qt reads) and title; called by the module manager.
    void setIconTitle(const QString &iconPath, const QString &title);
    QString getTitle() const;

    KTabItemMgrFrame *tabMgrFrame() const;
    KModelItemContentFrame *contentFrame() const;

    static QString currentItemName();
    // Preselects a module without a signal.
    static void setSelectedName(const QString &name);

signals:
    void signalItemSelectedChanged(const QString &newItemName, const QString &oldItemName);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Hooks of a module's button: create the tab manager (or the content
    // frame of a single-page module) with no parent and store it below.
    virtual void createTabMgr();
    virtual void createContentFrame();

    KTabItemMgrFrame *m_tabMgrFrame = nullptr;
    KModelItemContentFrame *m_contentFrame = nullptr;

private:
    void init();
    void updateIconGeommetry();
    // The highlight belongs to whichever button holds the selection or the
    // mouse, so a change repaints all of them.
    static void repaintAll();

    QPixmap m_icon;
    QString m_title;
    QRect m_iconRect;
    QRect m_textRect;
};

} // namespace KMODBASE

#endif

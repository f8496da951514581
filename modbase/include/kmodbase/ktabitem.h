#ifndef KMODBASE_KTABITEM_H
#define KMODBASE_KTABITEM_H

#include "kmodbase/kmodbase_global.h"

#include <QPushButton>
#include <QString>

namespace KMODBASE {

// One button of a module's vertical tab bar. Its role data is the tab key
// (module word, "#", page word), which also names the tab's page.
class KMODBASE_EXPORT KTabItem : public QPushButton
{
    Q_OBJECT

public:
    explicit KTabItem(QWidget *parent = nullptr);
    ~KTabItem() override;

    void setTitleData(const QString &title, const QString &key);
    QString getRoleData() const;
    // Selected exactly when the key is this button's own.
    void setSelectedTab(const QString &key);
    bool isSelectedTab() const { return m_selected; }

signals:
    // On every press, also of the selected tab.
    void signalTabItemClicked(const QString &tabName);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    virtual void createTabFrames();

private:
    QString m_roleData;
    bool m_selected = false;
};

} // namespace KMODBASE

#endif

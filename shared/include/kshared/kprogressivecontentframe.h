#ifndef KSHARED_KPROGRESSIVECONTENTFRAME_H
#define KSHARED_KPROGRESSIVECONTENTFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>
#include <QString>

namespace KSHARED {

// A page of a drill-down stack (KProgressiveFrame). Its title is its label
// in the stack's breadcrumb row. The hooks have empty bodies, so a page
// overrides only what it needs; the stack calls none of them, its owner does.
class KSHARED_EXPORT KProgressiveContentFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KProgressiveContentFrame(QWidget *parent = nullptr);
    ~KProgressiveContentFrame() override;

    void enterFrame();
    void leaveFrame();

    // Marks the page; going back deletes every page whatever the mark says.
    void setDeleteAfterLeave();
    bool deleteAfterLeave() const;

    QString title() const;

protected:
    virtual void enterIntoFrame();
    // Spelled as the page classes of the modules override it.
    virtual void leaveFraomFrame();
    virtual void firstEnterIntoFrame();

    void setTitle(const QString &title);

private:
    bool m_firstEnter = true;
    bool m_deleteAfterLeave = false;
    QString m_title;
};

} // namespace KSHARED

#endif

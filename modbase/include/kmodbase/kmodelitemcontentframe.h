#ifndef KMODBASE_KMODELITEMCONTENTFRAME_H
#define KMODBASE_KMODELITEMCONTENTFRAME_H

#include "kmodbase/kmodbase_global.h"

#include <QFrame>

namespace KMODBASE {

// The page of a module that has no tab bar. The main window calls
// enterFrame() when the module is selected.
class KMODBASE_EXPORT KModelItemContentFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KModelItemContentFrame(QWidget *parent = nullptr);
    ~KModelItemContentFrame() override;

    // firstEnterIntoFrame() once in the object's life, then enterIntoFrame().
    void enterFrame();
    void leaveFrame();

protected:
    virtual void enterIntoFrame() = 0;
    virtual void leaveFromFrame() = 0;
    virtual void firstEnterIntoFrame();

private:
    bool m_firstEnter = true;
};

} // namespace KMODBASE

#endif

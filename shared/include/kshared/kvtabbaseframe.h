#ifndef KSHARED_KVTABBASEFRAME_H
#define KSHARED_KVTABBASEFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>

namespace KSHARED {

// A top-level page of a module, chosen by the module's vertical tab bar; the
// main window calls enterFrame and leaveFrame when the user switches tabs.
// The first entry runs firstEnterIntoFrame() before enterIntoFrame().
class KSHARED_EXPORT KVTabBaseFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KVTabBaseFrame(QWidget *parent = nullptr);
    ~KVTabBaseFrame() override;

    void enterFrame();
    void leaveFrame();

protected:
    virtual void enterIntoFrame() = 0;
    virtual void leaveFromFrame() = 0;
    virtual void firstEnterIntoFrame();

private:
    bool m_firstEnter = true;
};

} // namespace KSHARED

#endif

/*
 * Declares the kitchen camera wall, a widget with a single shared instance: its constructor and
 * destructor are private, so the befriended KSingleton creates and destroys it, and callers reach
 * its frame through allFrame().
 */
#ifndef KMODMONITOR_KBRIGHTKITCHENSTOVECENTERWT_H
#define KMODMONITOR_KBRIGHTKITCHENSTOVECENTERWT_H

#include "kmodmonitor/kmodmonitor_global.h"
#include "kshared/kwallcenterwt.h"

#include "kshared/ksingleton.h"

namespace KMODMONITOR {

class KBrightKitchenStoveAllFrame;

// The kitchen camera wall; held like the campus wall.
class KMODMONITOR_EXPORT KBrightKitchenStoveCenterWt
    : public KSHARED::KWallCenterWt,
      public KSHARED::KSingleton<KBrightKitchenStoveCenterWt>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KBrightKitchenStoveCenterWt>;

public:
    KBrightKitchenStoveAllFrame *allFrame() const { return m_allFrame; }

private:
    explicit KBrightKitchenStoveCenterWt(QWidget *parent);
    ~KBrightKitchenStoveCenterWt() override;

    KBrightKitchenStoveAllFrame *m_allFrame = nullptr;
};

} // namespace KMODMONITOR

// Keeps files that include this header from instantiating the singleton themselves; they link to
// one explicit instantiation.
extern template class KSHARED::KSingleton<KMODMONITOR::KBrightKitchenStoveCenterWt>;

#endif

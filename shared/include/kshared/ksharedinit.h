#ifndef KSHARED_KSHAREDINIT_H
#define KSHARED_KSHAREDINIT_H

#include "kshared/kshared_global.h"
#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

#include <cstdint>

namespace KSHARED {

// KShared's initialisation object. Created by the client shell on the GUI
// thread at start-up; its constructor starts the player facade, registers
// the facade's callback and the library's meta-types, moduleInit() appends
// the library's style sheet.
class KSHARED_EXPORT KSharedInit : public ModuleInitialization, public KSingleton<KSharedInit>
{
    Q_OBJECT
    friend class KSingleton<KSharedInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    // Re-emits a report of the player facade (called on its manager thread).
    void trriggerVideoDataStateChanged(unsigned int playerId, unsigned int event,
                                       unsigned int state);

signals:
    // Player id, event type and code of a facade report; the video frames
    // receive it queued on the GUI thread.
    void sig_videoDataStateChanged(uint32_t playerId, uint32_t event, uint32_t state);

private:
    explicit KSharedInit(QObject *parent = nullptr);
    ~KSharedInit() override;
    void init() override;
};

} // namespace KSHARED

extern template class KSHARED::KSingleton<KSHARED::KSharedInit>;

#endif

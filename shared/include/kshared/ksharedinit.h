#ifndef KSHARED_KSHAREDINIT_H
#define KSHARED_KSHAREDINIT_H

#include "kshared/kshared_global.h"
#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KSHARED {

// KShared's initialisation object. Created by the client shell on the GUI
// thread at start-up; its constructor registers the library's meta-types,
// moduleInit() appends the library's style sheet.
class KSHARED_EXPORT KSharedInit : public ModuleInitialization, public KSingleton<KSharedInit>
{
    Q_OBJECT
    friend class KSingleton<KSharedInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

private:
    explicit KSharedInit(QObject *parent = nullptr);
    ~KSharedInit() override;
    void init() override;
};

} // namespace KSHARED

extern template class KSHARED::KSingleton<KSHARED::KSharedInit>;

#endif

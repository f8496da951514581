#ifndef KSIGNIN_KSIGNINMODULEINIT_H
#define KSIGNIN_KSIGNINMODULEINIT_H

#include "ksignin/ksignin_global.h"

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

namespace KSIGNIN {

// The library's initialisation object: appends the sign-in style sheet to
// the application's sheet. The sheet also draws every password field of the
// client.
class KSIGNIN_EXPORT KSignInModuleInit : public KSHARED::ModuleInitialization,
                                         public KSHARED::KSingleton<KSignInModuleInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<KSignInModuleInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

private:
    explicit KSignInModuleInit(QObject *parent);
    ~KSignInModuleInit() override;

    void init() override;
};

} // namespace KSIGNIN

extern template class KSHARED::KSingleton<KSIGNIN::KSignInModuleInit>;

#endif

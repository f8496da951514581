#ifndef CLIENTMODULEINIT_H
#define CLIENTMODULEINIT_H

#include "kshared/ksingleton.h"
#include "kshared/moduleinitialization.h"

// The program's own initialisation object: the client's style sheet and the
// Chinese translation of Qt's own texts.
class ClientModuleInit : public KSHARED::ModuleInitialization,
                         public KSHARED::KSingleton<ClientModuleInit>
{
    Q_OBJECT
    friend class KSHARED::KSingleton<ClientModuleInit>;

public:
    void recoveryToInitialState() override;
    void moduleInit() override;

    static const char kStyleSheet[];
    static const char kTranslation[];

private:
    explicit ClientModuleInit(QObject *parent);
    ~ClientModuleInit() override;
    void init() override;
};

extern template class KSHARED::KSingleton<ClientModuleInit>;

#endif

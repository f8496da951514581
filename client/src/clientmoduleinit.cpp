/*
 * Passes the client's style sheet and translation paths to the base class's loaders in
 * moduleInit(), which InitModules() calls ahead of the other libraries; construction runs just an
 * empty init().
 */
#include "clientmoduleinit.h"

template class KSHARED::KSingleton<ClientModuleInit>;

const char ClientModuleInit::kStyleSheet[] = ":/style/Resources/client_style.qss";
const char ClientModuleInit::kTranslation[] = ":/Resources/languages/qt_zh_CN.qm";

ClientModuleInit::ClientModuleInit(QObject *parent)
    : ModuleInitialization(parent)
{
    init();
}

ClientModuleInit::~ClientModuleInit() = default;

void ClientModuleInit::init()
{
}

void ClientModuleInit::recoveryToInitialState()
{
}

void ClientModuleInit::moduleInit()
{
    loadStyleSheet(QLatin1String(kStyleSheet));
    loadTranslator(QLatin1String(kTranslation));
}

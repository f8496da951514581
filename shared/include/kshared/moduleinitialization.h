#ifndef KSHARED_MODULEINITIALIZATION_H
#define KSHARED_MODULEINITIALIZATION_H

#include "kshared/kshared_global.h"

#include <QObject>
#include <QString>

namespace KSHARED {

// Base of every library's initialisation object. The client shell takes each
// library's object at start-up and calls its moduleInit() in a fixed order.
class KSHARED_EXPORT ModuleInitialization : public QObject
{
public:
    virtual void recoveryToInitialState() = 0;
    virtual void moduleInit() = 0;

protected:
    explicit ModuleInitialization(QObject *parent);
    ~ModuleInitialization() override;

    // Empty here. The base constructor runs only this body, so each subclass
    // calls its own init() from its own constructor.
    virtual void init();

    // Appends the sheet at the path (file or resource) to the application's
    // style sheet; a sheet that cannot be read adds nothing.
    void loadStyleSheet(const QString &path);
    // Installs a translator, parented to the application, loaded from path.
    void loadTranslator(const QString &path);
};

} // namespace KSHARED

#endif

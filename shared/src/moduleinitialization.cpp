#include "kshared/moduleinitialization.h"

#include <QApplication>
#include <QFile>
#include <QTextCodec>
#include <QTextStream>
#include <QTranslator>

namespace KSHARED {

ModuleInitialization::ModuleInitialization(QObject *parent)
    : QObject(parent)
{
    init();
}

ModuleInitialization::~ModuleInitialization() = default;

void ModuleInitialization::init()
{
}

void ModuleInitialization::loadStyleSheet(const QString &path)
{
    QString sheet = qApp->styleSheet();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QTextStream stream(&file);
        // A byte-order mark selects its Unicode encoding, otherwise the
        // system's local encoding applies.
        stream.setCodec(QTextCodec::codecForLocale());
        stream.setAutoDetectUnicode(true);
        sheet += stream.readAll();
        file.close();
    }
    qApp->setStyleSheet(sheet);
}

void ModuleInitialization::loadTranslator(const QString &path)
{
    auto *translator = new QTranslator(qApp);
    // A translation that does not load leaves an empty translator, which
    // changes no text.
    (void)translator->load(path);
    QCoreApplication::installTranslator(translator);
}

} // namespace KSHARED

// platform-standin: runs the stand-in platform server on 127.0.0.1 with the
// sample data of a folder until it is killed.

#include "platformserver.h"
#include "statisticsstandin.h"
#include "storagestandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("platform-standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in platform server on 127.0.0.1 with sample data."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"),
                                        QStringLiteral("Folder of sample data (*.json)."),
                                        QStringLiteral("DIR"));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "platform-standin: bad port '%s'\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }

    vktest::PlatformServer server;
    if (parser.isSet(dataOption) && !server.loadSampleData(parser.value(dataOption))) {
        std::fprintf(stderr, "platform-standin: cannot load sample data from '%s'\n",
                     qPrintable(parser.value(dataOption)));
        return 1;
    }
    if (!server.start(quint16(port)))
        return 1;
    // The upload token route and the upload endpoint of the object storage.
    vktest::StorageStandIn storage(server);
    // The health chart, made for the asked days.
    vktest::StatisticsStandIn statistics(server);

    // One line per request: method and path only, never the query, headers
    // or body, which may hold passwords or the token.
    QObject::connect(&server, &vktest::PlatformServer::requestReceived, &server, [&server] {
        const auto all = server.requests();
        if (all.isEmpty())
            return;
        std::fprintf(stderr, "%s %s\n", all.last().method.constData(), all.last().path.constData());
        std::fflush(stderr);
        // The program runs for hours; nobody reads the record here.
        server.clearRequests();
    });

    std::printf("%s\n", qPrintable(server.address()));
    std::fflush(stdout);
    return app.exec();
}

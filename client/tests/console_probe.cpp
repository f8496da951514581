// A process that only logs, the way the client does: the client's message
// handler and the player library's log, from the main thread and two
// workers, onto whatever standard output and error the test gave it. It
// writes the longest single log call it saw into a result file and ends.
//   console_probe <folder> <records per thread>
#include "clientlog.h"

#include "miravant_player_sdk/miravant_player_sdk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int records = std::atoi(argv[2]);
    if (!QDir::setCurrent(folder) || records <= 0)
        return 2;
    qInstallMessageHandler(ClientMessageHandler);
    miravant_player_log_config(QFile::encodeName(folder + QStringLiteral("/player")).constData(), 1);

    using Clock = std::chrono::steady_clock;
    std::atomic<long long> longestUs{0};
    const auto timed = [&longestUs](const auto &call) {
        const Clock::time_point start = Clock::now();
        call();
        const long long us =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        long long seen = longestUs.load();
        while (us > seen && !longestUs.compare_exchange_weak(seen, us)) {
        }
    };
    const auto logMany = [&](int who) {
        const std::string pad(900, 'x');
        for (int i = 0; i < records; ++i) {
            timed([&] { qDebug("console probe %d-%d %s", who, i, pad.c_str()); });
            // Not an address: the player library logs two lines and refuses.
            timed([] { miravant_player_connect("console probe", 1, 0); });
        }
    };
    std::thread first(logMany, 1);
    std::thread second(logMany, 2);
    logMany(0);
    first.join();
    second.join();

    QFile result(QStringLiteral("result.txt"));
    if (!result.open(QIODevice::WriteOnly))
        return 3;
    result.write(QByteArray::number(longestUs.load()));
    result.close();
    return 0;
}

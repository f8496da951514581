#pragma once

// The health chart beside the stand-in platform server:
// "/statistics/healthChart" answers one point per day of the asked range
// ("startDate" to "endDate", "yyyy-MM-dd"), made when the request comes so
// the demo always has a line to draw, plus one point with an empty
// "checkDate" as real servers send for days without checks. The counts
// follow from the day and the "kid" field, so a test can predict them.

#include "platformserver.h"

#include <QDate>

namespace vktest {

class StatisticsStandIn
{
public:
    explicit StatisticsStandIn(PlatformServer &server);

    // The count the stand-in reports for a day and kindergarten (0: all).
    static int countFor(const QDate &day, qint64 kid);
    // Days answered at most; a longer range is cut at its end.
    static constexpr int kMaxDays = 366;

    static PlatformServer::Reply healthChart(const PlatformServer::Request &request);
};

} // namespace vktest

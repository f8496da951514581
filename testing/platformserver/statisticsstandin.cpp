/*
 * Answers the health chart route with counts computed from the day and the kid alone, so equal
 * requests get equal replies. The registered handler is a static method, so it does not depend on
 * the lifetime of the object that registered it.
 */
#include "statisticsstandin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vktest {

StatisticsStandIn::StatisticsStandIn(PlatformServer &server)
{
    server.setHandler(QStringLiteral("/statistics/healthChart"), &StatisticsStandIn::healthChart);
}

// Day 10 with kid 1 gives (70 + 3) % 11 = 7. qAbs() is needed because the remainder of a negative
// sum is negative.
int StatisticsStandIn::countFor(const QDate &day, qint64 kid)
{
    // A wavy line between 0 and 10.
    return int(qAbs((day.toJulianDay() * 7 + kid * 3) % 11));
}

PlatformServer::Reply StatisticsStandIn::healthChart(const PlatformServer::Request &request)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QDate start = QDate::fromString(request.formValue(QStringLiteral("startDate")), format);
    const QDate end = QDate::fromString(request.formValue(QStringLiteral("endDate")), format);
    if (!start.isValid() || !end.isValid() || start > end)
        return PlatformServer::Reply::envelope(-1, "null", QStringLiteral("日期错误"),
                                               QStringLiteral("bad startDate or endDate"));
    // A missing or non-numeric kid reads as 0.
    const qint64 kid = request.formValue(QStringLiteral("kid")).toLongLong();
    QJsonArray points;
    for (QDate day = start; day <= end && points.size() < kMaxDays; day = day.addDays(1))
        points.append(QJsonObject{{QStringLiteral("checkDate"), day.toString(format)},
                                  {QStringLiteral("number"), countFor(day, kid)}});
    // Added after the cap, so a reply can hold kMaxDays + 1 = 367 points.
    points.append(QJsonObject{{QStringLiteral("checkDate"), QString()}, {QStringLiteral("number"), 99}});
    return PlatformServer::Reply::envelope(0, QJsonDocument(points).toJson(QJsonDocument::Compact));
}

} // namespace vktest

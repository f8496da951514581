// Two requests of one page answered in reverse order: the table-driven test
// every module runs over its pages. A case names the path, how the page asks
// its first and its second question, and what the page shows of an answer.
// The page must end showing the second answer, and the first answer must be
// dropped (its log line names the path), whichever order they come in.
#ifndef VKTEST_REPLYRACE_H
#define VKTEST_REPLYRACE_H

#include "clienttest.h"
#include "platformserver.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace vktest {

struct ReplyRace
{
    // The page, entered, with its first requests sent.
    std::function<std::unique_ptr<QWidget>()> makePage;
    QString path;
    std::function<void(QWidget *)> askFirst;
    std::function<void(QWidget *)> askSecond;
    // What the page shows of the last answer it applied (table rows, combo
    // items, chart points, a script call).
    std::function<QString(QWidget *)> shown;
};

// Answers as the route did for requests whose form field has the value,
// and with every list of that answer emptied for the others, so the two
// answers of a case show differently whatever the sample holds.
inline PlatformServer::Handler onlyAnswering(const PlatformServer &server, const QString &path,
                                             const QString &field, const QString &value)
{
    const PlatformServer::Handler sample = server.handler(path);
    return [sample, field, value](const PlatformServer::Request &request) {
        PlatformServer::Reply reply = sample ? sample(request) : PlatformServer::Reply();
        if (request.formValue(field) == value)
            return reply;
        QJsonObject root = QJsonDocument::fromJson(reply.body).object();
        const QJsonValue result = root.value(QLatin1String("result"));
        if (result.isArray()) {
            root.insert(QLatin1String("result"), QJsonArray());
        } else if (result.isObject()) {
            QJsonObject r = result.toObject();
            for (const char *member : {"list", "buses"})
                if (r.contains(QLatin1String(member)))
                    r.insert(QLatin1String(member), QJsonArray());
            if (r.value(QLatin1String("pageInfo")).isObject()) {
                QJsonObject info = r.value(QLatin1String("pageInfo")).toObject();
                info.insert(QLatin1String("list"), QJsonArray());
                r.insert(QLatin1String("pageInfo"), info);
            }
            root.insert(QLatin1String("result"), r);
        }
        reply.body = QJsonDocument(root).toJson(QJsonDocument::Compact);
        return reply;
    };
}

// The rows of a page's table, cell texts joined: what a list page shows.
inline QString tableText(QWidget *page, const char *name = "tableWidget")
{
    const auto *table = page->findChild<QTableWidget *>(QLatin1String(name));
    if (table == nullptr)
        return QStringLiteral("<no table>");
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

// The items of a page's combo box.
inline QString comboText(QWidget *page, const char *name)
{
    const auto *box = page->findChild<QComboBox *>(QLatin1String(name));
    if (box == nullptr)
        return QStringLiteral("<no combo>");
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items.join(QLatin1Char('|'));
}

// A step that shows the page's table (tableText).
inline std::function<QString(QWidget *)> showsTable()
{
    return [](QWidget *page) { return tableText(page); };
}

// A page's kindergarten combo box ("cbGarten").
inline QComboBox *gartenCombo(QWidget *page)
{
    return page->findChild<QComboBox *>(QStringLiteral("cbGarten"));
}

// A step that chooses a kindergarten by name, from the placeholder
// (quietly), so the choice is a change each time.
inline std::function<void(QWidget *)> chooseGarten(const char *garten)
{
    return [garten](QWidget *page) {
        {
            const QSignalBlocker quiet(gartenCombo(page));
            gartenCombo(page)->setCurrentIndex(0);
        }
        gartenCombo(page)->setCurrentIndex(gartenCombo(page)->findText(QString::fromUtf8(garten)));
    };
}

// Waits until no request job runs and what they sent back was delivered.
inline bool settle()
{
    if (!QTest::qWaitFor([] { return requestsDone(); }, 20000))
        return false;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return requestsDone();
}

// Runs one case against server (the stand-in with its sample data).
inline void runReplyRace(PlatformServer &server, const ReplyRace &race)
{
    const std::unique_ptr<QWidget> page = race.makePage();
    QVERIFY(settle());

    // Asked one after the other, the two answers show differently.
    race.askSecond(page.get());
    QVERIFY(settle());
    const QString second = race.shown(page.get());
    race.askFirst(page.get());
    QVERIFY(settle());
    const QString first = race.shown(page.get());
    QVERIFY2(first != second, qPrintable(QStringLiteral("both answers show as: ") + first));

    // The first answer held back until the second has been applied.
    LogCapture::clear();
    server.holdReplies(race.path, true);
    race.askFirst(page.get());
    QTRY_COMPARE_WITH_TIMEOUT(server.heldReplyCount(race.path), 1, 20000);
    server.holdReplies(race.path, false);
    race.askSecond(page.get());
    QTRY_COMPARE_WITH_TIMEOUT(race.shown(page.get()), second, 20000);
    QCOMPARE(server.releaseHeldReplies(race.path), 1);
    // The late answer has arrived once every job has ended.
    QVERIFY(settle());
    QCOMPARE(race.shown(page.get()), second);
    QVERIFY(LogCapture::contains(QStringLiteral("reply to a replaced request dropped: http://%1%2")
                                     .arg(server.address(), race.path)));
}

} // namespace vktest

#endif

// What the map page tests share to look into a page in a real web view: a
// script's result, and the calls the stand-in server's map API stub
// recorded in window.__mapCalls.
#ifndef VKTEST_MAPSTUB_H
#define VKTEST_MAPSTUB_H

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QtTest>

#include <memory>

namespace vktest {

// The web engine starts slowly on a busy machine.
const int kMapPageTimeoutMs = 90000;

// The result of a script in the page; invalid when it did not come back.
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    auto result = std::make_shared<QPair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [result](const QVariant &v) {
        result->first = true;
        result->second = v;
    });
    QTest::qWaitFor([result] { return result->first; }, kMapPageTimeoutMs);
    return result->second;
}

// Every call the stub recorded, in order.
inline QJsonArray mapCalls(QWebEnginePage *page)
{
    const QString text =
        evaluate(page, QStringLiteral("JSON.stringify(window.__mapCalls || [])")).toString();
    return QJsonDocument::fromJson(text.toUtf8()).array();
}

// The calls of one type among them.
inline QJsonArray callsOf(const QJsonArray &calls, const QString &type)
{
    QJsonArray out;
    for (const QJsonValue &v : calls)
        if (v.toObject().value(QStringLiteral("type")).toString() == type)
            out.append(v);
    return out;
}

inline QJsonArray callsOf(QWebEnginePage *page, const QString &type)
{
    return callsOf(mapCalls(page), type);
}

} // namespace vktest

#endif

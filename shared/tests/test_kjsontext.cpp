// Server values as the pages show them: figures sent as numbers or strings
// read alike, and missing ones show as nothing rather than a stand-in figure.
#include "kshared/kjsontext.h"

#include <cJSON.h>

#include <QtTest>

#include <memory>

using namespace KSHARED;

namespace {

// The deleter travels with the pointer, so the tree is freed when the caller's variable leaves
// scope. cJSON_Parse gives null for malformed text; the result then holds null, no deleter runs,
// and the caller has to test for it.
std::unique_ptr<cJSON, void (*)(cJSON *)> parse(const QByteArray &json)
{
    return {cJSON_Parse(json.constData()), cJSON_Delete};
}

} // namespace

class TestKJsonText : public QObject
{
    Q_OBJECT

private slots:
    // Each row puts one value under the key v and lists what the three readers must make of it. In
    // the number column -1 stands for no usable figure, while zero stays a real value.
    void values_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("temperature");

        QTest::newRow("missing") << QByteArray("{}") << "" << -1 << "";
        QTest::newRow("null") << QByteArray(R"({"v":null})") << "" << -1 << "";
        QTest::newRow("object") << QByteArray(R"({"v":{}})") << "" << -1 << "";
        QTest::newRow("whole number") << QByteArray(R"({"v":1})") << "1" << 1 << "1.0";
        QTest::newRow("whole number as text") << QByteArray(R"({"v":"1"})") << "1" << 1 << "1.0";
        QTest::newRow("zero is a value") << QByteArray(R"({"v":0})") << "0" << 0 << "0.0";
        // The integer is cut, not rounded: 0.92 gives 0, while the temperature is shown to one
        // decimal, 0.9.
        QTest::newRow("fraction") << QByteArray(R"({"v":0.92})") << "0.92" << 0 << "0.9";
        QTest::newRow("long fraction") << QByteArray(R"({"v":36.123456})") << "36.123456" << 36 << "36.1";
        // The same digits differ by JSON type: sent as a number they read as 36, sent as text they
        // are no whole number and give -1.
        QTest::newRow("long fraction as text")
            << QByteArray(R"({"v":"36.123456"})") << "36.123456" << -1 << "36.1";
        QTest::newRow("temperature") << QByteArray(R"({"v":36.5})") << "36.5" << 36 << "36.5";
        QTest::newRow("big count") << QByteArray(R"({"v":1000000})") << "1000000" << 1000000 << "1000000.0";
        // Figures outside the int range are held at its ends instead of wrapping, and the text
        // form keeps all digits without an exponent.
        QTest::newRow("beyond int") << QByteArray(R"({"v":1e12})") << "1000000000000" << INT_MAX
                                    << "1000000000000.0";
        QTest::newRow("below int as text")
            << QByteArray(R"({"v":"-99999999999"})") << "-99999999999" << INT_MIN << "-99999999999.0";
        // Text that is no plain number passes through to the temperature unchanged.
        QTest::newRow("percent text") << QByteArray(R"({"v":"95%"})") << "95%" << -1 << "95%";
        QTest::newRow("empty text") << QByteArray(R"({"v":""})") << "" << -1 << "";
        QTest::newRow("boolean") << QByteArray(R"({"v":true})") << "" << -1 << "";
    }

    void values()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(QString, temperature);
        const auto root = parse(json);
        QVERIFY(root);
        QCOMPARE(JsonText(root.get(), "v"), text);
        QCOMPARE(JsonInt(root.get(), "v"), number);
        QCOMPARE(TemperatureText(root.get(), "v"), temperature);
    }

    void countText()
    {
        // The -1 that JsonInt returns for no figure turns into empty text here, so the two can be
        // chained; 0 must still show.
        QCOMPARE(CountText(-1), QString());
        QCOMPARE(CountText(0), QStringLiteral("0"));
        QCOMPARE(CountText(31), QStringLiteral("31"));
    }
};

// These tests touch no widgets, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestKJsonText)
#include "test_kjsontext.moc"

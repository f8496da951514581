// The map pages' settings file: what counts as a key and an API address,
// the script that hands both to a page, and the key taken out of log texts.
#include "kshared/kmapsettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using KSHARED::KMapSettings;

namespace {
// 32 hex digits in both cases, so reading must keep the case as written and redacting has to cope
// with either.
const QString kKey = QStringLiteral("0123456789abcdef0123456789ABCDEF");
}

class TestKMapSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row. The path is relative to the working
    // directory, and a file left behind would give missingFileIsUnusable a key to find.
    void cleanup() { QFile::remove(QStringLiteral("map.ini")); }

    // The first two columns are written, the last two are what reading must give back; an empty
    // expected value means the written one was refused.
    void readsFile_data()
    {
        QTest::addColumn<QString>("apiBase");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("readBase");
        QTest::addColumn<QString>("readKey");
        QTest::newRow("both good") << "http://127.0.0.1:8080/mapapi" << kKey
                                   << "http://127.0.0.1:8080/mapapi" << kKey;
        QTest::newRow("trailing slashes go") << "https://maps.example.com/api//" << kKey
                                             << "https://maps.example.com/api" << kKey;
        // One digit short of 32. The address still comes back, so the two values are judged apart
        // and a bad one does not take the other with it.
        QTest::newRow("key too short") << "http://h/a" << kKey.left(31) << "http://h/a" << "";
        QTest::newRow("key not hex") << "http://h/a" << QString(kKey).replace(0, 1, "g")
                                     << "http://h/a" << "";
        QTest::newRow("key with quote") << "http://h/a" << QString(kKey).replace(5, 1, "\"")
                                        << "http://h/a" << "";
        // Only http and https addresses appear among the accepted rows; here the address is
        // dropped and the key stays.
        QTest::newRow("script scheme") << "javascript:alert(1)" << kKey << "" << kKey;
        QTest::newRow("file scheme") << "file:///etc" << kKey << "" << kKey;
        QTest::newRow("query in base") << "http://h/a?x=1" << kKey << "" << kKey;
        QTest::newRow("nothing") << "" << "" << "" << "";
    }
    void readsFile()
    {
        QFETCH(QString, apiBase);
        QFETCH(QString, key);
        QFETCH(QString, readBase);
        QFETCH(QString, readKey);
        // A round trip through the file: only what read returns is compared, so the rows do not
        // say whether a bad value is stopped on writing or on reading.
        KMapSettings::write(apiBase, key);
        const KMapSettings s = KMapSettings::read();
        QCOMPARE(s.apiBase, readBase);
        QCOMPARE(s.key, readKey);
        // One good value is not enough: the settings are usable only with both an address and a
        // key.
        QCOMPARE(s.isUsable(), !readBase.isEmpty() && !readKey.isEmpty());
    }

    void missingFileIsUnusable()
    {
        // No write comes first, so this reads with no file present.
        const KMapSettings s = KMapSettings::read();
        QVERIFY(!s.hasKey());
        QVERIFY(!s.isUsable());
    }

    // The script's object is JSON: both values come back as they were.
    void pageScriptCarriesBoth()
    {
        KMapSettings s;
        // Set directly instead of through the file, with the characters most likely to break a
        // script string: both quotes, a backslash and a closing script tag.
        s.apiBase = QStringLiteral("http://h/a'b\"c\\</script>");
        s.key = kKey;
        const QString script = s.pageScript();
        const QString head = QStringLiteral("window.vkMapSettings = Object.freeze(");
        QVERIFY(script.startsWith(head));
        QVERIFY(script.endsWith(QStringLiteral(");")));
        // Cuts off the head and the two closing characters, leaving just the argument of
        // Object.freeze, which has to parse as a JSON object.
        const QString json = script.mid(head.size(), script.size() - head.size() - 2);
        const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(o.value("apiBase").toString(), s.apiBase);
        QCOMPARE(o.value("key").toString(), kKey);
    }

    void redactTakesOutTheKey()
    {
        KMapSettings s;
        s.key = kKey;
        // The key appears once in lower case and once as stored. Both must go, and the text around
        // them must stay as it was.
        const QString text = "GET http://h/maps?v=1.4.3&key=" + kKey.toLower() + " and " + kKey;
        const QString clean = s.redact(text);
        QVERIFY(!clean.contains(kKey, Qt::CaseInsensitive));
        QCOMPARE(clean, QStringLiteral("GET http://h/maps?v=1.4.3&key=<key> and <key>"));
        // Settings that were never given a key return the text unchanged.
        QCOMPARE(KMapSettings().redact(text), text);
    }
};

// Only files and strings are used here, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestKMapSettings)
#include "test_kmapsettings.moc"

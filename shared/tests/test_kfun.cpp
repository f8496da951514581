// Settings files, window position, token store, password digest, fonts and
// Chinese sorting.
#include "kshared/kfun.h"
#include "kshared/kmapsettings.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QtTest>

#include <sys/stat.h>

using namespace KSHARED;

// The functions under test keep their state in files of the current directory, in the user's
// settings and in the process itself. init() clears the stored settings before each case, but not
// the token, so the token tests depend on their order.
class TestKFun : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(QStringLiteral("server.ini"));
        QFile::remove(QStringLiteral("user.ini"));
        // This is the store that UpdateScreenPos writes to. Without clearing it, a window position
        // from one row would still be found in the next.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, "vk", "app").clear();
    }

    void serverAddressMissingIsEmpty()
    {
        QCOMPARE(GetServerAddr(), QString());
    }

    void serverAddressKeptExactly()
    {
        // The spaces at both ends are there on purpose: the address must come back untrimmed.
        SetServerAddr(QStringLiteral(" 192.168.1.20:8080 "));
        QCOMPARE(GetServerAddr(), QStringLiteral(" 192.168.1.20:8080 "));
        QVERIFY2(QFile::exists(QDir::current().filePath("server.ini")),
                 "server.ini belongs in the current directory");
        QSettings ini(QStringLiteral("server.ini"), QSettings::IniFormat);
        // No groups means that the key stands at the top level of the file, so its plain name is
        // enough to find it.
        QCOMPARE(ini.childGroups(), QStringList());
        QCOMPARE(ini.value("serverAddr").toString(), QStringLiteral(" 192.168.1.20:8080 "));
    }

    void rememberedPasswordErasedWhenFlagOff()
    {
        SaveUserInfo(true, QStringLiteral("园长"), QStringLiteral("c0de"));
        bool save = false;
        QString name, code;
        ReadUserInfo(save, name, code);
        QVERIFY(save);
        QCOMPARE(name, QStringLiteral("园长"));
        QCOMPARE(code, QStringLiteral("c0de"));

        // The code is handed over again although the flag is off. It must be erased from the file
        // and not merely left out when reading, so the file is opened directly.
        SaveUserInfo(false, QStringLiteral("园长"), QStringLiteral("c0de"));
        QSettings ini(QStringLiteral("user.ini"), QSettings::IniFormat);
        QCOMPARE(ini.value("code").toString(), QString());
        ReadUserInfo(save, name, code);
        QVERIFY(!save);
        QCOMPARE(name, QStringLiteral("园长"));
        QCOMPARE(code, QString());
    }

    void handEditedCodeIgnoredWhenFlagOff()
    {
        {
            // The block makes the settings object go away, and so write its values to disk, before
            // ReadUserInfo opens the same file.
            QSettings ini(QStringLiteral("user.ini"), QSettings::IniFormat);
            ini.setValue("savepw", false);
            ini.setValue("name", "u");
            ini.setValue("code", "left-over");
        }
        // The variables start with values that differ from the expected ones, so an output that is
        // left unset is noticed.
        bool save = true;
        QString name, code = QStringLiteral("x");
        ReadUserInfo(save, name, code);
        QVERIFY(!save);
        QCOMPARE(name, QStringLiteral("u"));
        QCOMPARE(code, QString());
    }

    void missingUserIni()
    {
        bool save = true;
        QString name = QStringLiteral("x"), code = QStringLiteral("y");
        ReadUserInfo(save, name, code);
        QVERIFY(!save);
        QVERIFY(name.isEmpty());
        QVERIFY(code.isEmpty());
    }

    void maxStateDefaultsAndRoundTrip()
    {
        QVERIFY(!GetMaxState());
        // Passes the same position both times, so only the flag can make the difference.
        UpdateScreenPos(QPoint(5, 6), true);
        QVERIFY(GetMaxState());
        UpdateScreenPos(QPoint(5, 6), false);
        QVERIFY(!GetMaxState());
    }

    // The settings files hold the server, the map key and the window: each
    // is written readable by its user alone, also over a file an earlier
    // version left readable to all, and a folder made for one is the
    // user's alone too.
    void settingsFilesAreTheUsersAlone_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("leftReadable");
        QTest::newRow("server address, new file") << 0 << false;
        QTest::newRow("server address, readable before") << 0 << true;
        QTest::newRow("window position, new file and folder") << 1 << false;
        QTest::newRow("window position, readable before") << 1 << true;
        QTest::newRow("map settings, new file") << 2 << false;
        QTest::newRow("map settings, readable before") << 2 << true;
    }

    void settingsFilesAreTheUsersAlone()
    {
        QFETCH(int, which);
        QFETCH(bool, leftReadable);
        // 0 is the server file, 1 the window settings in the user's own settings folder and 2 the
        // map file. The switch below uses the same numbers.
        const QString path = which == 0 ? QDir::current().filePath("server.ini")
                             : which == 1
                                 ? QSettings(QSettings::NativeFormat, QSettings::UserScope, "vk", "app").fileName()
                                 : QDir::current().filePath("map.ini");
        const QString folder = QFileInfo(path).absolutePath();
        QFile::remove(path);
        // rmdir removes an empty folder only. The call makes the code under test create the folder
        // itself, so that its mode can be checked as well.
        if (which == 1)
            QDir().rmdir(folder);
        if (leftReadable) {
            QVERIFY(QDir().mkpath(folder));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            // Qt spells permissions in hex digits for owner, user, group and other, so 0x6644 is
            // mode 0644: readable by everyone, writable by the owner.
            QVERIFY(QFile::setPermissions(path, QFile::Permissions(0x6644)));
        }
        // A fixed mask makes the outcome the same on each machine: by default a new file would
        // become 0644 and a folder 0755. Under a stricter mask the checks could pass without the
        // code doing anything.
        const mode_t previousMask = umask(022);
        switch (which) {
        case 0:
            SetServerAddr(QStringLiteral("127.0.0.1:8080"));
            break;
        case 1:
            UpdateScreenPos(QPoint(1, 2), false);
            break;
        default:
            KMapSettings::write(QStringLiteral("http://127.0.0.1/mapapi"), QStringLiteral("k3y"));
            break;
        }
        umask(previousMask);

        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask 07777 drops the file type bits from st_mode and keeps the permission and
        // special bits.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        // When the file was there before, the test made the folder itself, so the folder's mode
        // says nothing about the code.
        if (which == 1 && !leftReadable) {
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
        }
        // init() does not remove map.ini, so it is done here.
        QFile::remove(QDir::current().filePath("map.ini"));
    }

    void windowPosition_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("keepsStored");

        QTest::newRow("nothing stored centres") << false << QPoint() << false;
        QTest::newRow("on screen is kept") << true << QPoint(10, 20) << true;
        // At x = -150 a window 200 wide still shows its last 50 pixels, so the stored place is
        // kept. In the last row, -900 + 200 = -700 is still left of the screen, and the window is
        // centred.
        QTest::newRow("partly off screen is kept") << true << QPoint(-150, 10) << true;
        QTest::newRow("off every screen centres") << true << QPoint(5000, 5000) << false;
        QTest::newRow("left of every screen centres") << true << QPoint(-900, 0) << false;
    }

    void windowPosition()
    {
        QFETCH(bool, stored);
        QFETCH(QPoint, pos);
        QFETCH(bool, keepsStored);

        if (stored)
            UpdateScreenPos(pos, false);
        QWidget w;
        w.resize(200, 100);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Centring uses the available area, which leaves out panels, and its top left corner. In
        // an area of 800 by 600 at the origin, a window of 200 by 100 goes to (300, 250).
        const QPoint centred = area.topLeft()
            + QPoint((area.width() - 200) / 2, (area.height() - 100) / 2);
        QCOMPARE(GetDefPosFromScreen(&w), keepsStored ? pos : centred);
    }

    void screenHelpers()
    {
        // -1 is no screen number, so the check for 0 proves that the number was filled in.
        int number = -1;
        QRect screenRect, available;
        QVERIFY(CurrentScreen(number, screenRect, available));
        QCOMPARE(number, 0);
        QCOMPARE(screenRect, QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(available, QGuiApplication::primaryScreen()->availableGeometry());
        QWidget w;
        // A widget's screen geometry must be the available area, not the whole screen.
        QCOMPARE(ScreenGeometry(&w), available);
    }

    // Kept last among the token cases: the store is process-wide.
    void tokenStore()
    {
        // Holds only while nothing in the process has set a token yet, so no test that runs
        // earlier may call SetToken.
        QCOMPARE(GetToken(), QString());
        QCOMPARE(GetBearerToken(), QString());
        SetToken(QString());
        // A token that was set but is empty still gives the prefix, unlike one that was never set,
        // which gives an empty string.
        QCOMPARE(GetBearerToken(), QStringLiteral("Bearer "));
        SetToken(QStringLiteral("abc.def"));
        QCOMPARE(GetToken(), QStringLiteral("abc.def"));
        QCOMPARE(GetBearerToken(), QStringLiteral("Bearer abc.def"));
    }

    void encry_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        // md5("Hb6nXe3u" + password as Latin-1), worked out independently.
        QTest::newRow("empty is the salt alone") << QString() << "4dc76ea625bdbe1b1353a72de4e707e5";
        QTest::newRow("digits") << "123456" << "d48fb6036b8e351fbe5fcf97f83ad556";
        QTest::newRow("mixed") << "Admin@2024" << "8da81beab22943d8da860535b3093a71";
        // In Latin-1 the accented letter is the single byte E9. UTF-8 would give two bytes and so
        // another digest.
        QTest::newRow("latin-1 letter is one byte") << QStringLiteral("caf\u00e9")
                                                    << "d888933efcffb30b2fd3b1a70f6f6c41";
        QTest::newRow("chinese hashes as ?") << QStringLiteral("ab密码") << "480140079b9784e1bb1318b5ed03c615";
        QTest::newRow("other chinese same digest") << QStringLiteral("ab口令")
                                                   << "480140079b9784e1bb1318b5ed03c615";
    }

    void encry()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QCOMPARE(Encry(password), digest);
        QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(Encry(password)).hasMatch());
    }

    void saltIsTheStoredOne()
    {
        // Changing this value would change the digest of each password, so it is checked by itself
        // as well as through the table.
        QCOMPARE(QString::fromLatin1(kPasswordSalt), QStringLiteral("Hb6nXe3u"));
    }

    void fontFile()
    {
        // A missing file and a file that is no font both give an empty name, so callers have one
        // case to test for.
        QCOMPARE(loadFontFile(QStringLiteral("/nonexistent/font.ttf")), QString());
        QFile notAFont(QStringLiteral("not-a-font.ttf"));
        QVERIFY(notAFont.open(QIODevice::WriteOnly));
        notAFont.write("plain text");
        notAFont.close();
        QCOMPARE(loadFontFile(notAFont.fileName()), QString());

        const QString wqy = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
        // A loadable font is needed for the last check only; the two failure cases above have
        // already run when the test is skipped.
        if (!QFile::exists(wqy))
            QSKIP("fonts-wqy-microhei is not installed");
        QVERIFY(!loadFontFile(wqy).isEmpty());
    }

    void sortChinese()
    {
        QStringList empty;
        SortChinese(empty);
        QVERIFY(empty.isEmpty());
        QStringList one{QStringLiteral("张")};
        SortChinese(one);
        QCOMPARE(one, QStringList{QStringLiteral("张")});

        // Pinyin order: a, bei, zhang.
        QStringList names{QStringLiteral("张"), QStringLiteral("阿"), QStringLiteral("北")};
        // Sorting by character code would put 北 first and 阿 last, so the expected order can only
        // come from a comparison by Chinese rules.
        SortChinese(names);
        QCOMPARE(names, (QStringList{QStringLiteral("阿"), QStringLiteral("北"), QStringLiteral("张")}));
    }
};

QTEST_MAIN(TestKFun)
#include "test_kfun.moc"

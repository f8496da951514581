/*
 * Shared helpers for stored settings, window placement, the session token and text. The server
 * address and the user's sign-in data live in two ini files, the window's position and maximized
 * state in the per-user native settings. Window placement reads the stored position back and
 * checks it against the screens attached now. The token is held in memory only, in two forms that
 * SetToken updates together.
 */
#include "kshared/kfun.h"

#include "kshared/kownerfile.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSettings>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace KSHARED {

// Part of the input to Encry: another value changes each digest it gives.
const char kPasswordSalt[] = "Hb6nXe3u";

namespace {

// Relative names, so both ini files are looked up in the current working directory.
const char kServerIni[] = "server.ini";
const char kUserIni[] = "user.ini";
const char kOrganisation[] = "vk";
const char kApplication[] = "app";

// Written by the sign-in page and read by request constructors, both on the
// GUI thread, so no lock.
QString g_token;
QString g_bearerToken;

std::unique_ptr<QSettings> windowSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QLatin1String(kOrganisation), QLatin1String(kApplication));
}

// Null only when the program has no screen at all; callers have to check.
QScreen *screenOf(QWidget *widget)
{
    QScreen *screen = widget != nullptr ? widget->screen() : nullptr;
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// An 800x600 window in a 1920x1040 area at (0, 0) gets (560, 220).
QPoint centredIn(const QRect &area, const QSize &size)
{
    return area.topLeft() + QPoint((area.width() - size.width()) / 2,
                                   (area.height() - size.height()) / 2);
}

} // namespace

QString GetServerAddr()
{
    QSettings settings(QLatin1String(kServerIni), QSettings::IniFormat);
    return settings.value(QStringLiteral("serverAddr")).toString();
}

void SetServerAddr(const QString &addr)
{
    PrepareOwnerOnlyFile(QLatin1String(kServerIni));
    {
        // The inner scope matters: QSettings writes the file when it is destroyed, and
        // RestrictToOwner has to run on the written file.
        QSettings settings(QLatin1String(kServerIni), QSettings::IniFormat);
        settings.setValue(QStringLiteral("serverAddr"), addr);
    }
    RestrictToOwner(QLatin1String(kServerIni));
}

void SaveUserInfo(bool savePassword, const QString &name, const QString &code)
{
    QSettings settings(QLatin1String(kUserIni), QSettings::IniFormat);
    settings.setValue(QStringLiteral("savepw"), savePassword);
    settings.setValue(QStringLiteral("name"), name);
    // With saving off, an empty string replaces a code stored earlier.
    settings.setValue(QStringLiteral("code"), savePassword ? code : QString());
}

void ReadUserInfo(bool &savePassword, QString &name, QString &code)
{
    QSettings settings(QLatin1String(kUserIni), QSettings::IniFormat);
    savePassword = settings.value(QStringLiteral("savepw"), false).toBool();
    name = settings.value(QStringLiteral("name")).toString();
    // The flag decides, so a code left in the file is ignored while it is off.
    code = savePassword ? settings.value(QStringLiteral("code")).toString() : QString();
}

bool GetMaxState()
{
    return windowSettings()->value(QStringLiteral("ismax"), false).toBool();
}

// Gives the stored position if the window would still show on some screen, else a centred one.
// With nothing stored it centres on the widget's own screen; with a position off the screens, on
// the primary one.
QPoint GetDefPosFromScreen(QWidget *widget)
{
    const QSize size = widget != nullptr ? widget->size() : QSize();
    const QVariant stored = windowSettings()->value(QStringLiteral("pos"));
    if (!stored.isValid())
        return centredIn(ScreenGeometry(widget), size);

    // A position stored while another monitor was attached may lie off every
    // screen now; the window would then open where nobody can reach it.
    const QPoint pos = stored.toPoint();
    // Without a usable size, one pixel at the position stands for the window, since an empty
    // rectangle would not intersect a screen.
    const QRect window(pos, size.isValid() && !size.isEmpty() ? size : QSize(1, 1));
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->availableGeometry().intersects(window))
            return pos;
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    return centredIn(primary != nullptr ? primary->availableGeometry() : QRect(), size);
}

void UpdateScreenPos(const QPoint &pos, bool maximized)
{
    QString path;
    {
        const std::unique_ptr<QSettings> settings = windowSettings();
        // Taken now because the path is needed after the settings object is gone.
        path = settings->fileName();
        PrepareOwnerOnlyFile(path);
        settings->setValue(QStringLiteral("pos"), pos);
        settings->setValue(QStringLiteral("ismax"), maximized);
    }
    RestrictToOwner(path);
}

QRect ScreenGeometry(QWidget *widget)
{
    QScreen *screen = screenOf(widget);
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Describes the primary screen, and returns true even when there is none: the index is then 0 and
// both rectangles are null.
bool CurrentScreen(int &screen, QRect &screenRect, QRect &availableRect)
{
    QScreen *primary = QGuiApplication::primaryScreen();
    screen = std::max(0, QGuiApplication::screens().indexOf(primary));
    screenRect = primary != nullptr ? primary->geometry() : QRect();
    availableRect = primary != nullptr ? primary->availableGeometry() : QRect();
    return true;
}

void SetToken(const QString &token)
{
    g_token = token;
    // Built once here, so request constructors need not join the strings each time.
    g_bearerToken = QStringLiteral("Bearer ") + token;
}

QString GetToken()
{
    return g_token;
}

QString GetBearerToken()
{
    return g_bearerToken;
}

QString Encry(const QString &text)
{
    // The salt goes in front of the text; the result is 32 lower-case hex digits.
    const QByteArray bytes = (QLatin1String(kPasswordSalt) + text).toLatin1();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Registers the font with the application and returns its first family name, the one to pass to
// QFont. An empty string means the file is missing, could not be loaded or holds no family.
QString loadFontFile(const QString &path)
{
    if (!QFile::exists(path)) {
        qDebug().noquote() << " file " + path + " not exists";
        return QString();
    }
    const int id = QFontDatabase::addApplicationFont(path);
    if (id == -1) {
        qDebug() << " add application font failed, id" << id;
        return QString();
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qDebug().noquote() << " font list is empty";
        return QString();
    }
    qDebug() << families;
    return families.first();
}

void SortChinese(QStringList &list)
{
    if (list.size() < 2)
        return;
    const QCollator collator(QLocale(QLocale::Chinese, QLocale::AnyCountry));
    // The collator itself is the comparison, so the order follows Chinese locale rules instead of
    // code points.
    std::sort(list.begin(), list.end(), collator);
}

QString PlainToolTip(const QString &text)
{
    // A tooltip guesses its format from the text. Text that looks like markup is escaped and
    // wrapped, so "<b>1</b>" appears with its tags visible; other text needs no change.
    if (!Qt::mightBeRichText(text))
        return text;
    // Spaces and line breaks kept as sent, no wrapping.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace KSHARED

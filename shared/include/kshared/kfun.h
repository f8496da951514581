#ifndef KSHARED_KFUN_H
#define KSHARED_KFUN_H

// Small persistent settings, the sign-in token, the password digest and a few
// screen, font and sorting helpers shared by every library of the client.

#include "kshared/kshared_global.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace KSHARED {

// Salt that Encry puts in front of a password. The server's stored digests
// were made with it, so it must never change.
KSHARED_EXPORT extern const char kPasswordSalt[];

// "serverAddr" of "server.ini" in the current directory; empty when missing.
KSHARED_EXPORT QString GetServerAddr();
KSHARED_EXPORT void SetServerAddr(const QString &addr);

// "savepw", "name" and "code" of "user.ini"; the code is kept (and read
// back) only while the remember flag is true.
KSHARED_EXPORT void SaveUserInfo(bool savePassword, const QString &name, const QString &code);
KSHARED_EXPORT void ReadUserInfo(bool &savePassword, QString &name, QString &code);

// Main window state in the per-user settings of organisation "vk",
// application "app".
KSHARED_EXPORT bool GetMaxState();
KSHARED_EXPORT QPoint GetDefPosFromScreen(QWidget *widget);
KSHARED_EXPORT void UpdateScreenPos(const QPoint &pos, bool maximized);

// Available geometry (without the task bar) of the screen holding the widget.
KSHARED_EXPORT QRect ScreenGeometry(QWidget *widget);
// Number, full geometry and available geometry of the primary screen.
KSHARED_EXPORT bool CurrentScreen(int &screen, QRect &screenRect, QRect &availableRect);

// Sign-in token, in memory only. GUI thread only.
KSHARED_EXPORT void SetToken(const QString &token);
KSHARED_EXPORT QString GetToken();
KSHARED_EXPORT QString GetBearerToken();

// Salted MD5 of a password as 32 lower-case hex digits.
KSHARED_EXPORT QString Encry(const QString &text);

// Registers an application font and returns its first family, or empty.
KSHARED_EXPORT QString loadFontFile(const QString &path);
// Sorts in Chinese collation order.
KSHARED_EXPORT void SortChinese(QStringList &list);

// A text from the server as a tooltip shows it: word for word. Tooltips take
// what looks like markup as rich text, so such a text is handed over escaped
// (and unwrapped, as a plain tooltip is); any other text stays as it is.
KSHARED_EXPORT QString PlainToolTip(const QString &text);

} // namespace KSHARED

#endif

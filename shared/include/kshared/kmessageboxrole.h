#ifndef KSHARED_KMESSAGEBOXROLE_H
#define KSHARED_KMESSAGEBOXROLE_H

#include <QMetaType>

// Role of a message box; picks the icon through the KShared style sheet.
enum _K_Messagebox_Role {
    KMessageBox_Message = 1,
    KMessageBox_Info = 2,
    KMessageBox_Warning = 3,
    KMessageBox_Critical = 4
};
// The name under which the role travels in queued and by-name calls.
typedef _K_Messagebox_Role KMessageBoxRole;

Q_DECLARE_METATYPE(KMessageBoxRole)

#endif

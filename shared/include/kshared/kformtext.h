#ifndef KSHARED_KFORMTEXT_H
#define KSHARED_KFORMTEXT_H

#include "kshared/kshared_global.h"

#include <QList>
#include <QPair>
#include <QString>

class QUrlQuery;

namespace KSHARED {

// Form fields in order: name, value (both as the user sees them).
using KFormFields = QList<QPair<QString, QString>>;

// Renders form fields as the body (or query) of a request with every
// character but the unreserved ones (letters, digits, "-", ".", "_", "~")
// percent-encoded as UTF-8: "+" goes out as %2B, "&" as %26, "=" as %3D, a
// space as %20. A form rendered by QUrlQuery leaves "+" raw, which the server
// reads as a space. The request runnables send the text they are given
// unchanged, so a text made here is never encoded twice.
KSHARED_EXPORT QString FormText(const KFormFields &fields);
// The same for the decoded items of a query.
KSHARED_EXPORT QString FormText(const QUrlQuery &query);

} // namespace KSHARED

#endif

#ifndef KSHARED_KMODALSEAM_H
#define KSHARED_KMODALSEAM_H

#include "kshared/kshared_global.h"

#include <functional>
#include <optional>

class QDialog;

namespace KSHARED {

// Every modal dialog and message box of the library runs through ExecModal,
// so a test can answer it instead of blocking in a nested event loop: the
// answerer gets the dialog (filled in, not shown) and returns the result to
// give back, or nullopt to let the dialog run as usual. GUI thread only; an
// empty function removes the answerer.
using ModalAnswerer = std::function<std::optional<int>(QDialog *dialog)>;
KSHARED_EXPORT void SetModalAnswerer(ModalAnswerer answerer);

// dialog->exec(), unless the answerer answers.
KSHARED_EXPORT int ExecModal(QDialog *dialog);

} // namespace KSHARED

#endif

#include "kshared/kmodalseam.h"

#include <QDialog>

namespace KSHARED {

namespace {
ModalAnswerer &answerer()
{
    static ModalAnswerer a;
    return a;
}
} // namespace

void SetModalAnswerer(ModalAnswerer a)
{
    answerer() = std::move(a);
}

int ExecModal(QDialog *dialog)
{
    if (answerer()) {
        // Copied: an answerer may replace itself while it runs.
        const ModalAnswerer a = answerer();
        if (const std::optional<int> answer = a(dialog))
            return *answer;
    }
    return dialog->exec();
}

} // namespace KSHARED

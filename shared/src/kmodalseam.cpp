#include "kshared/kmodalseam.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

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
    // Without a window manager nothing gives the activation back to the
    // window the dialog belonged to; an inactive main window hides its
    // camera overlays until it is clicked. (A dialog that deletes itself on
    // close is gone after exec(), hence the guards.)
    const QPointer<QWidget> owner =
        dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
    const QPointer<QDialog> guard(dialog);
    // While a modal dialog runs, every other window of the program ignores
    // the user: one left open where nobody sees it (under the main window,
    // off the screen) looks like a frozen program, and these two lines are
    // what tells it apart.
    const QString name = QString::fromLatin1(dialog->metaObject()->className());
    qInfo().noquote() << "modal dialog opens:" << name << "over"
                      << (owner ? QString::fromLatin1(owner->metaObject()->className())
                                : QStringLiteral("no window"));
    QElapsedTimer open;
    open.start();
    const int result = dialog->exec();
    qInfo().noquote() << "modal dialog closed:" << name << "result" << result << "after"
                      << open.elapsed() << "ms";
    QWidget *active = QApplication::activeWindow();
    if (owner && owner->isVisible() && (active == nullptr || active == guard.data()))
        owner->activateWindow();
    return result;
}

} // namespace KSHARED

/*
 * Keeps content pages in a stack, with a back button and a path of titles above them. goDeepFrame
 * puts a page on top and shows it; going back removes and deletes the page shown. Each of these
 * changes ends in updateTitleState, which rebuilds the path from the stack. The stack becomes the
 * parent of the pages, so a pointer to a page must not be used after going back from it.
 */
#include "kshared/kprogressiveframe.h"

#include "kshared/kprogressivecontentframe.h"

#include "ui_kprogressiveframe.h"

#include <QLabel>
#include <QLayoutItem>

namespace KSHARED {

namespace {
const char kTitleDark[] =
    "QLabel{color:#222222;font-size:14px;font-family:\"microsoft yahei\";font-weight:Regular;}";
const char kTitleGrey[] =
    "QLabel{color:#9999A6;font-size:14px;font-family:\"microsoft yahei\";font-weight:Regular;}";
} // namespace

KProgressiveFrame::KProgressiveFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KProgressiveFrame)
{
    ui->setupUi(this);
    connect(ui->buttonGoBack, SIGNAL(clicked()), this, SLOT(slotGoBack()));
    updateTitleState();
}

KProgressiveFrame::~KProgressiveFrame()
{
    delete ui;
}

void KProgressiveFrame::setDefaultFrame(KProgressiveContentFrame *frame)
{
    // Index 0 is the root: it has no title in the path and no back button.
    ui->stackedWidget->insertWidget(0, frame);
    updateTitleState();
}

void KProgressiveFrame::goDeepFrame(KProgressiveContentFrame *frame)
{
    ui->stackedWidget->addWidget(frame);
    ui->stackedWidget->setCurrentWidget(frame);
    updateTitleState();
}

void KProgressiveFrame::slotGoBack()
{
    QWidget *top = ui->stackedWidget->currentWidget();
    if (top == nullptr)
        return;
    // removeWidget only takes the page out of the stack and does not delete it, hence the delete
    // that follows.
    ui->stackedWidget->removeWidget(top);
    delete top;
    updateTitleState();
}

void KProgressiveFrame::updateTitleState()
{
    QStackedWidget *stack = ui->stackedWidget;
    // The index is -1 while the stack is empty.
    ui->buttonGoBack->setVisible(stack->currentIndex() != 0 && stack->currentIndex() != -1);

    // Deleting a layout item does not delete its widget, so both are deleted; otherwise the old
    // labels would stay on the frame.
    while (QLayoutItem *item = ui->labLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }

    const int count = stack->count();
    // A root with pages A and B above it gives "A / B", with A and the slash grey and B, the last,
    // dark.
    for (int i = 1; i < count; ++i) {
        auto *page = qobject_cast<KProgressiveContentFrame *>(stack->widget(i));
        if (page == nullptr)
            continue;
        auto *title = new QLabel(page->title(), this);
        // Titles carry names from the server: shown as they are, never as markup.
        title->setTextFormat(Qt::PlainText);
        ui->labLayout->addWidget(title);
        title->setStyleSheet(QString::fromUtf8(kTitleDark));
        if (i + 1 < count) {
            auto *separator = new QLabel(QStringLiteral("/"), this);
            title->setStyleSheet(QString::fromUtf8(kTitleGrey));
            separator->setStyleSheet(QString::fromUtf8(kTitleGrey));
            ui->labLayout->addWidget(separator);
        }
    }
}

} // namespace KSHARED

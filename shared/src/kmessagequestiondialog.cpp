/*
 * A modal question with a title, a message and two buttons. The constructor builds the form and
 * init fills it in; the buttons end the dialog as accepted or rejected, and that is the result its
 * exec returns.
 */
#include "kshared/kmessagequestiondialog.h"

#include "ui_kmessagequestiondialog.h"

namespace KSHARED {

KMessageQuestionDialog::KMessageQuestionDialog(const QString &message, const QString &title,
                                               QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KMessageQuestionDialog)
    , m_message(message)
    , m_title(title)
{
    ui->setupUi(this);
    // Texts from the server are shown as they are, never as markup.
    ui->labelMessage->setTextFormat(Qt::PlainText);
    // Needs the widgets that setupUi has just created.
    init();
}

KMessageQuestionDialog::~KMessageQuestionDialog()
{
    // The form object is no QObject, so no parent deletes it; its widgets belong to the dialog.
    delete ui;
}

void KMessageQuestionDialog::init()
{
    ui->labelIcon->setProperty("KMessageQuestionDialog_icon", true);
    ui->labelMessage->setProperty("KMessageQuestionDialog_message", true);
    ui->buttonSave->setProperty("KDialog_button_save", true);
    ui->buttonCancel->setProperty("KDialog_button_cancel", true);
    setWindowTitle(m_title);
    ui->labelMessage->setText(m_message);
    createTitleFrame(m_title, ui->verticalLayout, 0);
    connectSignalsAndSlots();
}

void KMessageQuestionDialog::connectSignalsAndSlots()
{
    connect(ui->buttonSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace KSHARED

/*
 * Shows a closing message with one button and turns a button click and the Enter keys into the
 * same signal. Both paths end in slotNext, so the code that shows the page has a single signalNext
 * to connect.
 */
#include "ksignin/ksigninsuccesswt.h"

#include "ui_ksigninsuccesswt.h"

#include <QDebug>
#include <QKeyEvent>

namespace KSIGNIN {

KSignInSuccessWt::KSignInSuccessWt(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KSignInSuccessWt)
{
    ui->setupUi(this);
    init();
}

KSignInSuccessWt::~KSignInSuccessWt()
{
    delete ui;
}

void KSignInSuccessWt::init()
{
    connect(ui->btnSuccess, &QPushButton::clicked, this, &KSignInSuccessWt::slotNext);
}

void KSignInSuccessWt::setSuccessText(const QString &text)
{
    // The format is set before the text, so markup characters in the message appear literally.
    ui->labelSuccess->setTextFormat(Qt::PlainText);
    ui->labelSuccess->setText(text);
}

void KSignInSuccessWt::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        slotNext();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KSignInSuccessWt::slotNext()
{
    qDebug();
    emit signalNext();
}

} // namespace KSIGNIN

/*
 * Shows a title with a close button, whose click is passed on as signalClosed(). The frame does
 * not hide or delete itself on that click; that is left to whoever receives the signal. setData()
 * and getData() hold a value for the caller that nothing here interprets.
 */
#include "kshared/kclosableflowitemframe.h"

#include "kshared/kfun.h"

#include "ui_kclosableflowitemframe.h"

#include <QDebug>
#include <QFontMetrics>

namespace KSHARED {

KClosableFlowItemFrame::KClosableFlowItemFrame(const QString &title, QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KClosableFlowItemFrame)
    , m_title(title)
{
    ui->setupUi(this);
    init();
}

KClosableFlowItemFrame::~KClosableFlowItemFrame()
{
    qDebug() << "KClosableFlowItemFrame" << ui->labelItemTitle->text();
    delete ui;
}

void KClosableFlowItemFrame::init()
{
    setProperty("KClosableFlowItemFrame", true);
    ui->labelItemTitle->setProperty("KClosableFlowItemFrame_label_title", true);
    ui->buttonClose->setProperty("KClosableFlowItemFrame_button_close", true);
    // Keeps markup in a title visible as typed instead of rendered.
    ui->labelItemTitle->setTextFormat(Qt::PlainText);
    ui->labelItemTitle->setText(getShowTitle());
    // Built from the full title, since the label may hold a shortened one.
    ui->labelItemTitle->setToolTip(PlainToolTip(m_title));
    connectSignalsAndSlots();
}

void KClosableFlowItemFrame::connectSignalsAndSlots()
{
    connect(ui->buttonClose, SIGNAL(clicked()), this, SIGNAL(signalClosed()));
}

QString KClosableFlowItemFrame::getShowTitle()
{
    // Runs before the frame is laid out, so the label still has the width
    // a new widget starts with.
    const int width = ui->labelItemTitle->width();
    const QFontMetrics metrics(ui->labelItemTitle->font());
    // At a width of 100, a title 100 wide stays whole and one of 101 is elided.
    if (metrics.horizontalAdvance(m_title) > width)
        return metrics.elidedText(m_title, Qt::ElideRight, width);
    return m_title;
}

void KClosableFlowItemFrame::setData(const QVariant &data)
{
    m_data = data;
}

QVariant KClosableFlowItemFrame::getData() const
{
    return m_data;
}

} // namespace KSHARED

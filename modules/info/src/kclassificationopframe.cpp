/*
 * Turns clicks on a table row's buttons into signals that carry the type id stored in the cell.
 * The cell sends no requests itself; KClassificationFrame listens and acts.
 */
#include "kclassificationopframe.h"

#include "ui_kclassificationopframe.h"

#include <QDebug>

namespace KMODINFO {

KClassificationOpFrame::KClassificationOpFrame(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KClassificationOpFrame)
{
    ui->setupUi(this);
    setContentsMargins(0, 0, 0, 0);
    for (QWidget *button : {ui->buttonChoose, ui->buttonEdit, ui->buttonDelete})
        button->setProperty("tableOpButton", true);
    connect(ui->buttonChoose, SIGNAL(clicked()), this, SLOT(slotChoose()));
    connect(ui->buttonEdit, SIGNAL(clicked()), this, SLOT(slotEdit()));
    connect(ui->buttonDelete, SIGNAL(clicked()), this, SLOT(slotDelete()));
}

KClassificationOpFrame::~KClassificationOpFrame()
{
    qDebug() << "KMODINFO::KClassificationOpFrame::~KClassificationOpFrame";
    delete ui;
}

// Call this before the buttons can be used: until then the id is -1, and the signals would report
// that. KClassificationFrame does so before it connects them.
void KClassificationOpFrame::setClassificationId(int id)
{
    m_id = id;
}

void KClassificationOpFrame::slotChoose()
{
    emit signalChooseKidGarten(m_id);
}

void KClassificationOpFrame::slotEdit()
{
    emit signalEditClassification(m_id);
}

void KClassificationOpFrame::slotDelete()
{
    emit signalDeleteClassification(m_id);
}

} // namespace KMODINFO

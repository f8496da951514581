/*
 * Lists the travels of one bus in a table. The caller sets the bus with setParams, and the first
 * entry posts "bus/travels" with those values. A readable reply rebuilds the table with one button
 * per row, and a click on a button emits the travel's id for the owner to open.
 */
#include "ksbsuperviselistdetailframe.h"

#include "kbustravelsdetailbutton.h"
#include "ui_ksbsuperviselistdetailframe.h"

#include "kshared/kpostform.h"

namespace KMODMONITOR {

KSBSuperviseListDetailFrame::KSBSuperviseListDetailFrame(QWidget *parent)
    : KProgressiveContentFrame(parent)
    , ui(new Ui::KSBSuperviseListDetailFrame)
{
    ui->setupUi(this);
    init();
}

KSBSuperviseListDetailFrame::~KSBSuperviseListDetailFrame()
{
    delete ui;
}

void KSBSuperviseListDetailFrame::init()
{
    // There is no paging here: the request carries no page number.
    ui->pageFrame->hide();
    connectSignalsAndSlots();
}

void KSBSuperviseListDetailFrame::connectSignalsAndSlots()
{
    // Row buttons are connected as they are made.
}

// Stores the values without sending anything; firstEnterIntoFrame reads them later.
void KSBSuperviseListDetailFrame::setParams(int kid, const QString &deviceNo, const QString &title)
{
    m_kid = kid;
    m_deviceNo = deviceNo;
    setTitle(title);
}

// Runs on the first entry only, so coming back from a trip map keeps the rows already shown.
void KSBSuperviseListDetailFrame::firstEnterIntoFrame()
{
    requestTravels(m_kid, m_deviceNo);
}

void KSBSuperviseListDetailFrame::requestTravels(int kid, const QString &deviceNo)
{
    // Both items always go out; a bus without a device number sends it empty.
    const KSHARED::KFormFields form{{QStringLiteral("kid"), QString::number(kid)},
                                    {QStringLiteral("deviceNo"), deviceNo}};
    KSHARED::PostForm(this, QStringLiteral("bus/travels"), form,
                      SLOT(slotRequesTravelsBack(const QByteArray &)));
}

// A reply that readTravels rejects leaves the table as it was.
void KSBSuperviseListDetailFrame::slotRequesTravelsBack(const QByteArray &content)
{
    QList<_K_Bus_Travel_Item> travels;
    if (KBusReplies::readTravels(content, &travels))
        setTravelTable(travels);
}

// Replaces all rows, numbering them from 1. Seven texts cover columns 0 to 6; the last is empty
// because the button sits in column 6.
void KSBSuperviseListDetailFrame::setTravelTable(const QList<_K_Bus_Travel_Item> &travels)
{
    ui->tableWidget->deleteAllRows();
    int n = 1;
    for (const _K_Bus_Travel_Item &travel : travels) {
        QStringList texts{QString::number(n++), travel.deviceName, travel.teacherPhone,
                          travel.linenum,       travel.startTime,  travel.endTime,
                          QString()};
        QString key = QString::number(travel.id);
        QMap<int, QWidget *> widgets;
        widgets.insert(6, createTravelButton(travel.id));
        ui->tableWidget->insertRowContent(texts, key, widgets);
    }
}

KBusTravelsDetailButton *KSBSuperviseListDetailFrame::createTravelButton(int id)
{
    auto *button = new KBusTravelsDetailButton(QStringLiteral("查看"));
    // The button carries its travel's id, so one slot can serve all rows without looking up the
    // table.
    button->id = id;
    connect(button, &QPushButton::clicked, this, &KSBSuperviseListDetailFrame::slotShowDetail);
    return button;
}

void KSBSuperviseListDetailFrame::slotShowDetail()
{
    // sender() is the clicked button; when the slot is called directly the cast gives null and
    // nothing is emitted.
    auto *button = qobject_cast<KBusTravelsDetailButton *>(sender());
    if (button == nullptr)
        return;
    emit signalShowDetail(button->id);
}

} // namespace KMODMONITOR

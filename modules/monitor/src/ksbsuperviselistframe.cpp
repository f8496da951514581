/*
 * Shows the buses in a table, with combos to filter by kindergarten and bus. The first entry loads
 * the kindergartens, and each entry loads the unfiltered bus list. Choosing a kindergarten fetches
 * its buses for the second combo but leaves the table alone until the search button is clicked.
 * Both bus requests post to "bus/list", yet have separate guards and reply slots, so filling the
 * combo does not cancel a table search.
 */
#include "ksbsuperviselistframe.h"

#include "kbusdetailbutton.h"
#include "ui_ksbsuperviselistframe.h"

#include "kshared/kgartenrecord.h"
#include "kshared/kpostform.h"

#include <QDebug>

namespace KMODMONITOR {

KSBSuperviseListFrame::KSBSuperviseListFrame(QWidget *parent)
    : KProgressiveContentFrame(parent)
    , ui(new Ui::KSBSuperviseListFrame)
{
    ui->setupUi(this);
    init();
}

KSBSuperviseListFrame::~KSBSuperviseListFrame()
{
    delete ui;
}

void KSBSuperviseListFrame::init()
{
    // The list is not paged: the pager stays hidden at page 1.
    ui->pageFrame->hide();
    connectSignalsAndSlots();
}

void KSBSuperviseListFrame::connectSignalsAndSlots()
{
    // The string form names the QString overload of currentIndexChanged, which has to match the
    // slot's parameter.
    connect(ui->cbGarten, SIGNAL(currentIndexChanged(const QString &)), this,
            SLOT(slotGartenSelectChanged(const QString &)));
    connect(ui->buttonSearch, &QPushButton::clicked, this, &KSBSuperviseListFrame::slotButtonSearch);
    connect(ui->buttonPositioning, &QPushButton::clicked, this,
            &KSBSuperviseListFrame::slotButtonPositioning);
}

void KSBSuperviseListFrame::firstEnterIntoFrame()
{
    qDebug("KMODMONITOR::KSBSuperviseListFrame::firstEnterIntoFrame");
    requestGartens();
}

// Kid 0 and an empty device number mean no filter, so this posts pageNum=1 alone, whatever the
// combos show.
void KSBSuperviseListFrame::enterIntoFrame()
{
    requestBus(0, 1, QString());
}

void KSBSuperviseListFrame::requestGartens()
{
    KSHARED::PostForm(this, QStringLiteral("education/getAllKindergartens"), {},
                      SLOT(slotRequestGartenBack(const QByteArray &)));
}

// Fields without a usable value are left out instead of being sent empty. For example, kid 12,
// page 1 and no device number post pageNum=1 and kid=12.
void KSBSuperviseListFrame::requestBus(int kid, int pageNum, const QString &deviceNo)
{
    KSHARED::KFormFields form;
    if (pageNum > 0)
        form.append({QStringLiteral("pageNum"), QString::number(pageNum)});
    if (kid > 0)
        form.append({QStringLiteral("kid"), QString::number(kid)});
    if (!deviceNo.isEmpty())
        form.append({QStringLiteral("deviceNo"), deviceNo});
    KSHARED::PostForm(this, QStringLiteral("bus/list"), form, SLOT(slotRequestBusBack(const QByteArray &)),
                      &m_listRequests);
}

// Fetches choices for the bus combo, not rows for the table; the reply goes to
// slotRequestByKidBack.
void KSBSuperviseListFrame::requestBusByKid(int kid)
{
    KSHARED::KFormFields form{{QStringLiteral("pageNum"), QStringLiteral("1")}};
    if (kid > 0)
        form.append({QStringLiteral("kid"), QString::number(kid)});
    KSHARED::PostForm(this, QStringLiteral("bus/list"), form, SLOT(slotRequestByKidBack(const QByteArray &)),
                      &m_busChoiceRequests);
}

void KSBSuperviseListFrame::slotRequestGartenBack(const QByteArray &content)
{
    // Item 0 stays as the entry for no filter. Counting down matters because a removal shifts the
    // later items: with 4 items, 3, 2 and 1 are removed in turn.
    for (int i = ui->cbGarten->count() - 1; i >= 1; --i)
        ui->cbGarten->removeItem(i);
    for (const KGartenRecord &garten : KGartenRecord::readList(content))
        ui->cbGarten->addItem(garten.kindergartenName, garten.kindergartenId);
}

void KSBSuperviseListFrame::slotGartenSelectChanged(const QString &)
{
    // The item data holds the kindergarten id. An entry without one converts to 0 and takes the
    // other branch, which drops pending replies so that a late one cannot fill the bus combo.
    const int kid = ui->cbGarten->currentData().toInt();
    if (kid > 0)
        requestBusByKid(kid);
    else
        m_busChoiceRequests.dropOutstanding();
}

void KSBSuperviseListFrame::slotRequestByKidBack(const QByteArray &content)
{
    for (int i = ui->cbBus->count() - 1; i >= 1; --i)
        ui->cbBus->removeItem(i);
    QList<_K_Bus_Item> buses;
    // The result is not tested: the old choices are already gone, so a reply that yields no buses
    // leaves just item 0.
    KBusReplies::readBusList(content, &buses);
    for (const _K_Bus_Item &bus : qAsConst(buses))
        ui->cbBus->addItem(bus.deviceName, bus.deviceNo);
}

void KSBSuperviseListFrame::slotButtonSearch()
{
    const int kid = ui->cbGarten->currentData().toInt();
    // The combo shows the device name, but the filter uses the device number kept as item data.
    const QString deviceNo = ui->cbBus->currentData().toString();
    requestBus(kid, ui->pageFrame->currentPage(), deviceNo);
}

void KSBSuperviseListFrame::slotButtonPositioning()
{
    emit signalShowCurrent(ui->pageFrame->currentPage());
}

// A rejected reply keeps the rows on show.
void KSBSuperviseListFrame::slotRequestBusBack(const QByteArray &content)
{
    QList<_K_Bus_Item> buses;
    if (KBusReplies::readBusList(content, &buses))
        setBusTable(buses);
}

// Rebuilds the table from scratch, numbering rows from 1. Six texts cover columns 0 to 5; the last
// is empty to make room for the button in column 5.
void KSBSuperviseListFrame::setBusTable(const QList<_K_Bus_Item> &buses)
{
    ui->tableWidget->deleteAllRows();
    int n = 1;
    for (const _K_Bus_Item &bus : buses) {
        QStringList texts{QString::number(n++), bus.kindergartenName, bus.deviceName,
                          bus.plateNumber,      bus.driverPhone,      QString()};
        QString key = bus.deviceNo;
        QMap<int, QWidget *> widgets;
        widgets.insert(5, createDetailButton(bus.kindergartenId, bus.deviceNo, bus.deviceName));
        ui->tableWidget->insertRowContent(texts, key, widgets);
    }
    setTableColumnWidths();
}

KBusDetailButton *KSBSuperviseListFrame::createDetailButton(int kid, const QString &deviceNo,
                                                            const QString &deviceName)
{
    // The button keeps what the travels page needs: kid and device number for its request, device
    // name for its title.
    auto *button = new KBusDetailButton(QStringLiteral("查看"));
    button->kid = kid;
    button->deviceNo = deviceNo;
    button->deviceName = deviceName;
    connect(button, &QPushButton::clicked, this, &KSBSuperviseListFrame::slotShowDetail);
    return button;
}

// Called after each refill; it sets columns 0, 3 and 5 and leaves the other widths alone.
void KSBSuperviseListFrame::setTableColumnWidths()
{
    ui->tableWidget->setFixedColumnWidth(0, 50);
    ui->tableWidget->setFixedColumnWidth(3, 100);
    ui->tableWidget->setFixedColumnWidth(5, 100);
}

void KSBSuperviseListFrame::slotShowDetail()
{
    auto *button = qobject_cast<KBusDetailButton *>(sender());
    if (button == nullptr)
        return;
    emit signalShowDetail(button->kid, button->deviceNo, button->deviceName);
}

} // namespace KMODMONITOR

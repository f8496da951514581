/*
 * Sets up a camera wall for kitchen streams by giving the base frame a list URL, an icon mode and
 * one extra name/value pair. The city and kindergarten requests wait for firstEnterIntoFrame().
 */
#include "kbrightkitchenstoveallframe.h"
#include "ui_kbrightkitchenstoveallframe.h"

namespace KMODMONITOR {

KBrightKitchenStoveAllFrame::KBrightKitchenStoveAllFrame(QWidget *parent)
    : KMonitorWallFrame({QStringLiteral("http://%1/video/kitchenListV2"),
                         KSHARED::KBaseVideoFrame::NoShowIcon,
                         {{QStringLiteral("streamStyle"), QStringLiteral("1")}}},
                        parent)
    , ui(new Ui::KBrightKitchenStoveAllFrame)
{
    init();
    connectSignalsAndSlots();
}

KBrightKitchenStoveAllFrame::~KBrightKitchenStoveAllFrame()
{
    delete ui;
}

void KBrightKitchenStoveAllFrame::init()
{
    // Creates the widgets, so it has to run before attachForm() takes their pointers.
    ui->setupUi(this);
    attachForm({ui->cbCity, ui->cbCounty, ui->cbGarten, ui->buttonSure, ui->label,
                ui->cbSplitScreenCount, ui->frame});
    clearCounties();
    clearGartens();
}

void KBrightKitchenStoveAllFrame::firstEnterIntoFrame()
{
    requestCities();
    requestGartens(QString());
}

} // namespace KMODMONITOR

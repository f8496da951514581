/*
 * Sets up a camera wall for a general video list, differing from its base frame in list URL, icon
 * mode and form. Cities and kindergartens are requested in firstEnterIntoFrame(), not during
 * construction.
 */
#include "kmonitorallframe.h"
#include "ui_kmonitorallframe.h"

namespace KMODMONITOR {

KMonitorAllFrame::KMonitorAllFrame(QWidget *parent)
    : KMonitorWallFrame({QStringLiteral("http://%1/video/listV2"),
                         KSHARED::KBaseVideoFrame::ShowNormal, {}},
                        parent)
    , ui(new Ui::KMonitorAllFrame)
{
    init();
    connectSignalsAndSlots();
}

KMonitorAllFrame::~KMonitorAllFrame()
{
    delete ui;
}

void KMonitorAllFrame::init()
{
    ui->setupUi(this);
    // Needs the widgets that setupUi() has just created.
    attachForm({ui->cbCity, ui->cbCounty, ui->cbGarten, ui->buttonSure, ui->label,
                ui->cbSplitScreenCount, ui->frame});
    clearCounties();
    clearGartens();
}

void KMonitorAllFrame::firstEnterIntoFrame()
{
    requestCities();
    requestGartens(QString());
}

} // namespace KMODMONITOR

/*
 * Runs the wall page for the cameras on the important list. The constructor hands the form's
 * widgets to the KMonitorWallFrame base, which does the combo, paging and request work; this class
 * adds two count labels and the button for the area dialog. init has to run before
 * connectSignalsAndSlots, because attachForm sets the pointers that the connects use.
 */
#include "kmonitorimportentframe.h"
#include "ui_kmonitorimportentframe.h"

#include "kmonitorareadialog.h"
#include "kmonitorvediosframe.h"

#include "kshared/kmodalseam.h"
#include "kshared/kpushbutton.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QResizeEvent>

namespace KMODMONITOR {

KMonitorImportentFrame::KMonitorImportentFrame(QWidget *parent)
    : KMonitorWallFrame({QStringLiteral("http://%1/video/listFollowV2"),
                         KSHARED::KBaseVideoFrame::ShowInImportant, {}},
                        parent)
    , ui(new Ui::KMonitorImportentFrame)
{
    init();
    connectSignalsAndSlots();
}

KMonitorImportentFrame::~KMonitorImportentFrame()
{
    delete ui;
}

// Unlike the other walls this page asks for its regions at once, not on its
// first entry.
void KMonitorImportentFrame::init()
{
    ui->setupUi(this);
    // The list is positional: its order has to follow the members of FormWidgets, so label_5 ends
    // up as label.
    attachForm({ui->cbCity, ui->cbCounty, ui->cbGarten, ui->buttonSure, ui->label_5,
                ui->cbSplitScreenCount, ui->frame, ui->buttonManager, ui->labImportentCount,
                ui->labImportentAreaCount});
    requestCities();
    requestGartens(QString());
}

void KMonitorImportentFrame::connectSignalsAndSlots()
{
    KMonitorWallFrame::connectSignalsAndSlots();
    connect(buttonManager, &QPushButton::clicked, this,
            &KMonitorImportentFrame::slotManagerAreaButton);
    connect(frame, &KMonitorVediosFrame::signalCountComming, this,
            &KMonitorImportentFrame::slotCountComming);
}

void KMonitorImportentFrame::firstEnterIntoFrame()
{
    qDebug() << "important cameras page entered";
}

void KMonitorImportentFrame::leaveFromFrame()
{
    qDebug() << "important cameras page left";
    KMonitorWallFrame::leaveFromFrame();
}

void KMonitorImportentFrame::slotCountComming(const QString &content)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8(), &error);
    // Text that is not JSON leaves both labels as they were.
    if (error.error != QJsonParseError::NoError)
        return;
    const QJsonObject counts = doc.object();
    // A count the reply does not hold is unknown: its label stays empty.
    auto textOf = [&counts](const char *key) {
        // Numbers are cut to whole ones, so 12 shows as "12"; a string value gives an empty text,
        // like a missing key.
        const QJsonValue v = counts.value(QLatin1String(key));
        return v.isDouble() ? QString::number(static_cast<int>(v.toDouble())) : QString();
    };
    labImportentCount->setText(textOf("kidNum"));
    labImportentAreaCount->setText(textOf("total"));
}

void KMonitorImportentFrame::slotManagerAreaButton()
{
    KMonitorAreaDialog dialog(this);
    if (KSHARED::ExecModal(&dialog) != QDialog::Accepted)
        return;
    // The grid is rebuilt before the request, because createVideoFrame drops outstanding list
    // requests and would discard one sent earlier.
    frame->createVideoFrame(splitCount());
    requestVideoPage(1);
}

void KMonitorImportentFrame::resizeEvent(QResizeEvent *event)
{
    KMonitorWallFrame::resizeEvent(event);
    if (frame)
        emit frame->signalUpdateVideoSize();
}

} // namespace KMODMONITOR

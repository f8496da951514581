#include "kmonitorwallframe.h"

#include "kmonitorrecords.h"
#include "kmonitorvediosframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/kgartenrecord.h"
#include "kshared/kmessagebox.h"
#include "kshared/kpushbutton.h"
#include "kshared/krequestpostrannable.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QThreadPool>
#include <QVBoxLayout>

namespace KMODMONITOR {

namespace {

// One authorised form POST whose reply reaches `onReply` on the receiver's
// thread.
template <class F>
void post(QObject *receiver, const QString &url, const KSHARED::KFormFields &form, F onReply)
{
    auto *job = new KSHARED::KRequestPostRannable(url, KSHARED::FormText(form));
    QObject::connect(job, &KSHARED::KRequestPostRannable::signalFinished, receiver, onReply);
    QThreadPool::globalInstance()->start(job);
}

} // namespace

KMonitorWallFrame::KMonitorWallFrame(const Options &options, QWidget *parent)
    : KTabBaseFrame(parent)
    , m_options(options)
{
}

KMonitorWallFrame::~KMonitorWallFrame() = default;

void KMonitorWallFrame::attachForm(const FormWidgets &widgets)
{
    cbCity = widgets.cbCity;
    cbCounty = widgets.cbCounty;
    cbGarten = widgets.cbGarten;
    buttonSure = widgets.buttonSure;
    label = widgets.label;
    cbSplitScreenCount = widgets.cbSplitScreenCount;
    frame = widgets.frame;
    buttonManager = widgets.buttonManager;
    labImportentCount = widgets.labImportentCount;
    labImportentAreaCount = widgets.labImportentAreaCount;
    frame->setMonitorLevel(m_options.level);
    frame->setRequestUrl(m_options.url);
    fillCombos();
}

KMonitorWallFrame::FormWidgets KMonitorWallFrame::buildForm()
{
    const bool important = m_options.important;
    if (important) {
        resize(882, 549);
        setWindowTitle(QStringLiteral("KMonitorImportentFrame"));
    } else {
        resize(845, 488);
        setWindowTitle(QStringLiteral("KMonitorAllFrame"));
    }

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    auto *row = new QHBoxLayout();
    row->setSpacing(important ? 30 : 0);

    auto *filter = new QHBoxLayout();
    filter->setSpacing(10);
    cbCity = new KSHARED::KComboBox(this);
    cbCity->setObjectName(QStringLiteral("cbCity"));
    cbCity->setFixedSize(120, 26);
    cbCounty = new KSHARED::KComboBox(this);
    cbCounty->setObjectName(QStringLiteral("cbCounty"));
    cbCounty->setFixedSize(120, 26);
    cbGarten = new KSHARED::KComboBox(this);
    cbGarten->setObjectName(QStringLiteral("cbGarten"));
    cbGarten->setFixedSize(160, 26);
    filter->addWidget(cbCity);
    filter->addWidget(cbCounty);
    filter->addWidget(cbGarten);
    filter->addSpacing(14 - 10);
    buttonSure = new KSHARED::KPushButton(this);
    buttonSure->setObjectName(QStringLiteral("buttonSure"));
    buttonSure->setFlat(true);
    buttonSure->setFixedSize(100, 26);
    buttonSure->setText(QStringLiteral("确定"));
    filter->addWidget(buttonSure);
    row->addLayout(filter);

    auto *split = new QHBoxLayout();
    split->setSpacing(important ? 6 : 10);
    if (!important)
        split->addItem(new QSpacerItem(30, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    label = new QLabel(this);
    label->setObjectName(important ? QStringLiteral("label_5") : QStringLiteral("label"));
    label->setText(QStringLiteral("分屏数量"));
    if (important)
        label->setAlignment(Qt::AlignCenter);
    cbSplitScreenCount = new KSHARED::KComboBox(this);
    cbSplitScreenCount->setObjectName(QStringLiteral("cbSplitScreenCount"));
    if (important) {
        cbSplitScreenCount->setMinimumSize(66, 28);
        cbSplitScreenCount->setMaximumHeight(28);
    } else {
        cbSplitScreenCount->setFixedSize(66, 28);
    }
    split->addWidget(label);
    split->addWidget(cbSplitScreenCount);
    row->addLayout(split);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    if (important) {
        buttonManager = new KSHARED::KPushButton(this);
        buttonManager->setObjectName(QStringLiteral("buttonManager"));
        buttonManager->setFlat(true);
        buttonManager->setMinimumSize(100, 28);
        buttonManager->setText(QStringLiteral("管理区域"));
        row->addWidget(buttonManager);
    }
    mainLayout->addLayout(row);

    if (important) {
        auto *counts = new QHBoxLayout();
        counts->setSpacing(6);
        counts->setContentsMargins(0, 15, 0, 0);
        counts->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        auto makePair = [this, counts](const QString &name, const QString &text,
                                       const QString &valueName) {
            auto *pair = new QHBoxLayout();
            pair->setSpacing(6);
            auto *title = new QLabel(text, this);
            title->setObjectName(name);
            auto *value = new QLabel(this);
            value->setObjectName(valueName);
            pair->addWidget(title);
            pair->addWidget(value);
            counts->addLayout(pair);
            return value;
        };
        labImportentCount = makePair(QStringLiteral("labelImportent"),
                                     QStringLiteral("重点园所数量："),
                                     QStringLiteral("labImportentCount"));
        counts->addSpacing(30 - 6);
        labImportentAreaCount = makePair(QStringLiteral("labelImportentArea"),
                                         QStringLiteral("重点监控区域数量："),
                                         QStringLiteral("labImportentAreaCount"));
        mainLayout->addLayout(counts);
    }

    frame = new KMonitorVediosFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    mainLayout->addWidget(frame);
    setLayout(mainLayout);
    return {cbCity, cbCounty, cbGarten, buttonSure, label, cbSplitScreenCount, frame,
            buttonManager, labImportentCount, labImportentAreaCount};
}

void KMonitorWallFrame::fillCombos()
{
    cbCity->addItem(QStringLiteral("选择市"));
    cbCounty->addItem(QStringLiteral("选择区县"));
    cbCounty->setCurrentIndex(0);
    for (int count : {1, 2, 6, 8, 18})
        cbSplitScreenCount->addItem(QString::number(count), count);
    cbSplitScreenCount->setCurrentText(QStringLiteral("8"));
}

void KMonitorWallFrame::connectSignalsAndSlots()
{
    connect(cbSplitScreenCount, &QComboBox::currentTextChanged, this,
            &KMonitorWallFrame::slotSplitCountChanged);
    connect(cbCity, QOverload<const QString &>::of(&QComboBox::currentIndexChanged), this,
            &KMonitorWallFrame::slotCityChanged);
    connect(cbCounty, QOverload<const QString &>::of(&QComboBox::currentIndexChanged), this,
            &KMonitorWallFrame::slotCountryChanged);
    connect(buttonSure, &QPushButton::clicked, this, &KMonitorWallFrame::slotRefindVideo);
    connect(frame, &KMonitorVediosFrame::signalPageChanged, this,
            &KMonitorWallFrame::slotPageChanged);
    connect(this, &KTabBaseFrame::signalFrameActivate, frame,
            &KMonitorVediosFrame::slotParentActivate);
    connect(this, &KTabBaseFrame::signalFrameDeactivate, frame,
            &KMonitorVediosFrame::slotParentDeactivate);
    connect(this, &KTabBaseFrame::signalFrameHide, this, &KMonitorWallFrame::slotFrameHide);
    connect(this, &KTabBaseFrame::signalFrameShow, this, &KMonitorWallFrame::slotFrameShow);
}

void KMonitorWallFrame::enterIntoFrame()
{
}

void KMonitorWallFrame::leaveFromFrame()
{
    frame->deleteVideoFrames();
}

int KMonitorWallFrame::splitCount() const
{
    return cbSplitScreenCount->currentText().toInt();
}

void KMonitorWallFrame::clearCounties()
{
    while (cbCounty->count() > 1)
        cbCounty->removeItem(cbCounty->count() - 1);
}

void KMonitorWallFrame::clearGartens()
{
    cbGarten->clear();
}

void KMonitorWallFrame::requestCities()
{
    const quint64 request = ++m_cityRequest;
    post(this, QStringLiteral("http://%1/index/findCityByProvince").arg(KSHARED::GetServerAddr()),
         {}, [this, request](const QByteArray &bytes) {
             if (request == m_cityRequest)
                 slotFindCityRequestBack(bytes);
         });
}

void KMonitorWallFrame::requestCounties(const QString &city)
{
    const quint64 request = ++m_countyRequest;
    post(this, QStringLiteral("http://%1/index/findCountyByCity").arg(KSHARED::GetServerAddr()),
         {{QStringLiteral("city"), city}}, [this, request](const QByteArray &bytes) {
             if (request == m_countyRequest)
                 slotFindCountyRequestBack(bytes);
         });
}

void KMonitorWallFrame::requestGartens(const QString &county)
{
    KSHARED::KFormFields form;
    if (!county.isEmpty())
        form.append({QStringLiteral("county"), county});
    const quint64 request = ++m_gartenRequest;
    post(this,
         QStringLiteral("http://%1/education/getAllKindergartens").arg(KSHARED::GetServerAddr()),
         form, [this, request](const QByteArray &bytes) {
             if (request == m_gartenRequest)
                 slotFindGartenRequestBack(bytes);
             else
                 qDebug() << "kindergarten reply of an earlier choice dropped";
         });
}

void KMonitorWallFrame::requestVideoPage(int page)
{
    const QString kid = cbGarten->count() > 0 ? cbGarten->currentData().toString() : QString();
    // The combo holds the id as a double; the field carries it whole.
    const QString kidText = kid.isEmpty() ? QString()
                                          : KGartenRecord::idText(cbGarten->currentData().toDouble());
    frame->requestVideo(kidText, page, cbSplitScreenCount->currentText(), m_options.extra);
}

void KMonitorWallFrame::slotFindCityRequestBack(const QByteArray &content)
{
    QList<_K_City> cities;
    if (!parseCities(content, cities))
        return;
    qDebug() << "cities:" << cities.size();
    // A reply replaces the list, so the combo never holds a city twice.
    const QSignalBlocker blocker(cbCity);
    while (cbCity->count() > 1)
        cbCity->removeItem(cbCity->count() - 1);
    cbCity->setCurrentIndex(0);
    for (const _K_City &city : qAsConst(cities))
        cbCity->addItem(city.name, city.code);
}

void KMonitorWallFrame::slotFindCountyRequestBack(const QByteArray &content)
{
    QList<_K_City> counties;
    if (!parseCities(content, counties))
        return;
    {
        const QSignalBlocker blocker(cbCounty);
        clearCounties();
        cbCounty->setCurrentIndex(0);
        for (const _K_City &county : qAsConst(counties))
            cbCounty->addItem(county.name, county.code);
    }
    slotCountryChanged(cbCounty->currentText());
}

void KMonitorWallFrame::slotFindGartenRequestBack(const QByteArray &content)
{
    const QList<KGartenRecord> gartens = KGartenRecord::readList(content);
    // The reply stands for the whole list: what an earlier reply put in the
    // combo goes.
    clearGartens();
    for (const KGartenRecord &garten : gartens)
        cbGarten->addItem(garten.kindergartenName, garten.kindergartenId);
}

void KMonitorWallFrame::slotCityChanged(const QString &text)
{
    qDebug().noquote() << text;
    const QString code = cbCity->currentData().toString();
    if (code.isEmpty())
        return;
    clearCounties();
    clearGartens();
    requestCounties(code);
}

void KMonitorWallFrame::slotCountryChanged(const QString &text)
{
    Q_UNUSED(text);
    const QString code = cbCounty->currentData().toString();
    qDebug().noquote() << code;
    clearGartens();
    requestGartens(code);
}

void KMonitorWallFrame::slotSplitCountChanged(const QString &text)
{
    frame->createVideoFrame(text.toInt());
    requestVideoPage(1);
}

void KMonitorWallFrame::slotRefindVideo()
{
    frame->createVideoFrame(splitCount());
    if (cbGarten->count() == 0 || cbGarten->currentData().toString().isEmpty()) {
        KSHARED::MessageBox(KMessageBox_Warning, QStringLiteral("请选择幼儿园"), this);
        return;
    }
    requestVideoPage(1);
}

void KMonitorWallFrame::slotPageChanged(int page)
{
    frame->createVideoFrame(splitCount());
    requestVideoPage(page);
}

void KMonitorWallFrame::slotFrameShow()
{
    frame->createVideoFrame(splitCount());
    requestVideoPage(1);
}

void KMonitorWallFrame::slotFrameHide()
{
    frame->deleteVideoFrames();
}

} // namespace KMODMONITOR

/*
 * Fetches the address of a server-made page and shows that page with the sign-in token attached.
 * firstEnterIntoFrame() posts the page type from a pool thread, slotRequestBack() sorts the reply
 * with readPageReply(), and pageUrlWithToken() builds the address that the view loads. The two
 * static helpers touch no widget, so they can run without a frame.
 */
#include "kmodbase/kwebviewextendframe.h"

#include "ui_kwebviewextendframe.h"
#include "webengineprofilemanager.h"

#include "kshared/kformtext.h"
#include "kshared/kfun.h"
#include "kshared/kmessagebox.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/krequestpostrannable.h"
#include "kshared/kwebprofile.h"

#include <QThreadPool>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace KMODBASE {

KWebViewExtendFrame::KWebViewExtendFrame(QWidget *parent)
    : KSHARED::KVTabBaseFrame(parent)
    , ui(new Ui::KWebViewExtendFrame)
{
    ui->setupUi(this);
    init();
}

KWebViewExtendFrame::~KWebViewExtendFrame()
{
    delete ui;
}

void KWebViewExtendFrame::init()
{
    // The pages are loaded with the sign-in token in their address.
    KSHARED::RestrictWebProfile(ui->webEngineView->page()->profile());
    connectSignalsAndSlots();
}

void KWebViewExtendFrame::connectSignalsAndSlots()
{
    // Every view uses the default profile: one connection serves all pages,
    // so one download opens one save dialog.
    connect(ui->webEngineView->page()->profile(), &QWebEngineProfile::downloadRequested,
            &WebEngineProfileManager::_instance(), &WebEngineProfileManager::onDownloadRequested,
            Qt::UniqueConnection);
}

QWebEngineView *KWebViewExtendFrame::webView() const
{
    return ui->webEngineView;
}

QUrl KWebViewExtendFrame::pageUrlWithToken(const QString &pageAddress, const QString &token)
{
    if (pageAddress.trimmed().isEmpty())
        return QUrl();
    // Tolerant parsing accepts slightly malformed addresses. setQuery() then replaces the whole
    // query: an address ending in page?id=5 ends in page?token=... and loses the id.
    QUrl url(pageAddress.trimmed(), QUrl::TolerantMode);
    // Fully encoded, so a token holding "+" or "&" reaches the page as it is.
    url.setQuery(KSHARED::FormText(KSHARED::KFormFields{{QStringLiteral("token"), token}}),
                 QUrl::StrictMode);
    return url;
}

KWebViewExtendFrame::ReplyKind KWebViewExtendFrame::readPageReply(const QByteArray &content,
                                                                  QString *address,
                                                                  QString *message)
{
    if (content.isEmpty())
        return ReplyNotJson;
    const KSHARED::KReplyEnvelope reply(content);
    if (!reply.isJson())
        return ReplyNotJson;
    // The out parameters may be null, and each is written only for its own kind of reply, so the
    // caller's strings stay untouched otherwise.
    if (reply.status() != KSHARED::KReplyEnvelope::StatusSuccess) {
        if (message)
            *message = reply.message();
        return ReplyRefused;
    }
    if (address)
        *address = reply.resultString();
    return ReplyAddress;
}

void KWebViewExtendFrame::firstEnterIntoFrame()
{
    const QString url = QStringLiteral("http://%1/index/getWebUrl").arg(KSHARED::GetServerAddr());
    // The type is read here, so the property must be set before the first entry.
    const int type = property("type").toInt();
    const QString form =
        KSHARED::FormText(KSHARED::KFormFields{{QStringLiteral("type"), QString::number(type)}});

    auto *job = new KSHARED::KRequestPostRannable(url, form, QVariant());
    // Connected before the job starts, so a quick reply is not missed; with this frame as
    // receiver, Qt drops the connection if the frame is destroyed first.
    connect(job, &KSHARED::KRequestPostRannable::signalFinished, this,
            &KWebViewExtendFrame::slotRequestBack);
    QThreadPool::globalInstance()->start(job);
}

void KWebViewExtendFrame::enterIntoFrame()
{
    // Reloads whatever the view holds; the address itself is not asked for again.
    ui->webEngineView->reload();
}

void KWebViewExtendFrame::leaveFromFrame()
{
    // The page stays loaded while another tab is shown.
}

void KWebViewExtendFrame::slotRequestBack(const QByteArray &content)
{
    QString address;
    QString message;
    switch (readPageReply(content, &address, &message)) {
    case ReplyRefused:
        KSHARED::MessageBox(KMessageBox_Warning, message, this);
        return;
    case ReplyAddress:
        m_pageAddress = address;
        break;
    // m_pageAddress is left alone; before any good reply it is empty, and the check below then
    // ends without a load.
    case ReplyNotJson:
        break;
    }

    const QUrl url = pageUrlWithToken(m_pageAddress, KSHARED::GetToken());
    // Catches an empty address as well as one that the tolerant parser could not read.
    if (url.isEmpty() || !url.isValid()) {
        qWarning("web page (type %d): no page address to load", property("type").toInt());
        return;
    }
    ui->webEngineView->show();
    ui->webEngineView->load(QWebEngineHttpRequest(url, QWebEngineHttpRequest::Get));
}

} // namespace KMODBASE

/*
 * Checks a new password while it is typed and sends the change when the user saves. Each edit
 * updates the strength meter and the field outlines; slotButtonSave() tests length and equality
 * again before sendChangeRequest() builds the form and gives it to the thread pool. The reply
 * returns to slotRequestChangePasswordBack() and ends in the tip line. m_loginPassword selects the
 * length limit, the hint and the encoding, m_urlTemplate the address.
 */
#include "kmodifypasswordframe.h"

#include "ui_kmodifypasswordframe.h"

#include "kshared/kfun.h"
#include "kshared/kreplyenvelope.h"
#include "kshared/krequestpostrannable.h"

#include "jsonutil/cjson_getters.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>
#include <QTimer>
#include <QVariant>

namespace KCLIENT {

namespace {

const int kMinimumLength = 6;
// The two maximums are set on the input fields, so longer text cannot be typed; the minimum is
// tested in code.
const int kLoginMaxLength = 20;
const int kServiceMaxLength = 10;

// Shared by all pages, so a change through setTipInterval() applies to both tabs, from the next
// tip on.
int g_tipInterval = 2000;

// The selectors read the number that setPasswordLevel() stores on each bar, from 0 for an unlit
// bar to 3.
const char kLevelSheet[] =
    "QLabel[KModifyPassword_level=\"0\"]{background-color:#EBEDF0;}"
    "QLabel[KModifyPassword_level=\"1\"]{background-color:#F9F059;}"
    "QLabel[KModifyPassword_level=\"2\"]{background-color:#FFA184;}"
    "QLabel[KModifyPassword_level=\"3\"]{background-color:#FA5E5F;}";
const char kFieldError[] = "QLineEdit{border:1px solid red;}";
const char kFieldNormal[] = "QLineEdit{border:1px solid #D0D1DD;}";

} // namespace

int KModifyPasswordFrame::tipInterval()
{
    return g_tipInterval;
}

void KModifyPasswordFrame::setTipInterval(int milliseconds)
{
    g_tipInterval = milliseconds;
}

KModifyPasswordFrame::KModifyPasswordFrame(bool loginPassword, const QString &urlTemplate,
                                           QWidget *parent)
    : KTabBaseFrame(parent)
    , ui(new Ui::KModifyPasswordFrame)
    , m_urlTemplate(urlTemplate)
    , m_loginPassword(loginPassword)
{
    ui->setupUi(this);
    setProperty("KModifyPasswordFrame", true);
    for (QLabel *tag : {ui->labelTag1, ui->labelTag2, ui->labelTag3})
        tag->setProperty("KModifyPassword_tag", true);
    for (QLabel *label : {ui->labelOldPw, ui->labelNewPw, ui->labelComfirmPw})
        label->setProperty("KModifyPassword_label", true);
    for (QLabel *label : {ui->labelPwTip, ui->labLevelName1, ui->labLevelName2, ui->labLevelName3})
        label->setProperty("KModifyPassword_level_name", true);
    ui->labelTip->setProperty("KModifyPassword_label_tip", true);
    ui->buttonCancel->setProperty("KModifyPassword_cancel_button", true);
    ui->buttonSave->setProperty("KModifyPassword_save_button", true);
    for (QLineEdit *field : {ui->edtOldPw, ui->edtNewPw, ui->edtComfirmPw}) {
        field->setProperty("KModifyPassword_password_edit", true);
        field->setMaxLength(m_loginPassword ? kLoginMaxLength : kServiceMaxLength);
        // The field's own outline from the start: the application's style
        // for password fields (the sign-in window's) draws none.
        setFieldError(field, false);
    }
    // The service page has the shorter limit, so its hint must name 10 as the upper bound, in line
    // with kServiceMaxLength.
    if (!m_loginPassword)
        ui->labelPwTip->setText(QStringLiteral("6-10位（区分大小写）"));
    setPasswordLevel(Level_None);

    connect(ui->edtNewPw, SIGNAL(textChanged(const QString &)), this,
            SLOT(slotNewPasswordChanged(const QString &)));
    connect(ui->edtComfirmPw, SIGNAL(textChanged(const QString &)), this,
            SLOT(slotComfirmPasswordChanged(const QString &)));
    connect(ui->buttonSave, SIGNAL(clicked()), this, SLOT(slotButtonSave()));
    // The signal is passed straight on: the page closes nothing itself and leaves that to the
    // dialog around it.
    connect(ui->buttonCancel, SIGNAL(clicked()), this, SIGNAL(signalReject()));
}

KModifyPasswordFrame::~KModifyPasswordFrame()
{
    delete ui;
}

// Switching tabs neither clears the fields nor resets the meter: this hook and the two below do
// nothing.
void KModifyPasswordFrame::enterIntoFrame()
{
}

void KModifyPasswordFrame::leaveFromFrame()
{
}

void KModifyPasswordFrame::firstEnterIntoFrame()
{
}

KModifyPasswordFrame::_Password_Level KModifyPasswordFrame::passwordLevel(const QString &text)
{
    if (text.size() < kMinimumLength)
        return Level_None;
    bool digit = false;
    bool letter = false;
    bool other = false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Compares plain codes instead of asking QChar, which also accepts digits and letters of
        // other scripts; a full-width digit therefore counts as "other".
        if (u >= '0' && u <= '9')
            digit = true;
        else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'))
            letter = true;
        else
            other = true;
    }
    // The text is not empty here, so the sum lies between 1 and 3 and fits the enum. "abcdef"
    // gives 1, "abc123" gives 2 and "abc12!" gives 3, while "ab12!" has only five characters and
    // has already returned 0.
    return _Password_Level(int(digit) + int(letter) + int(other));
}

KSHARED::KFormFields KModifyPasswordFrame::changeForm(bool loginPassword, const QString &oldPassword,
                                                      const QString &newPassword)
{
    // The field names are the same on both pages, so only the address tells the server which
    // password is meant.
    if (loginPassword)
        return {{QStringLiteral("opassword"), KSHARED::Encry(oldPassword)},
                {QStringLiteral("npassword"), KSHARED::Encry(newPassword)}};
    return {{QStringLiteral("opassword"), oldPassword}, {QStringLiteral("npassword"), newPassword}};
}

void KModifyPasswordFrame::setPasswordLevel(_Password_Level level)
{
    qDebug() << "" << int(level);
    QLabel *bars[] = {ui->labLevel1, ui->labLevel2, ui->labLevel3};
    // All bars are reset first, so that a drop in level also turns off the upper ones.
    for (QLabel *bar : bars)
        bar->setProperty("KModifyPassword_level", 0);
    // Each lit bar gets its own number and thus its own colour: level 2 leaves the bars at 1, 2
    // and 0.
    for (int i = 0; i < int(level) && i < 3; ++i)
        bars[i]->setProperty("KModifyPassword_level", i + 1);
    // Property selectors are matched when a sheet is set.
    for (QLabel *bar : bars)
        bar->setStyleSheet(QLatin1String(kLevelSheet));
}

void KModifyPasswordFrame::setFieldError(QLineEdit *field, bool error)
{
    field->setStyleSheet(QLatin1String(error ? kFieldError : kFieldNormal));
}

void KModifyPasswordFrame::slotNewPasswordChanged(const QString &text)
{
    setPasswordLevel(passwordLevel(text));
    // An emptied field is marked as well, since 0 is below the minimum.
    setFieldError(ui->edtNewPw, text.size() < kMinimumLength);
    // Whether the confirmation matches depends on this text too, so its outline is worked out
    // again although its own content has not changed.
    slotComfirmPasswordChanged(ui->edtComfirmPw->text());
}

void KModifyPasswordFrame::slotComfirmPasswordChanged(const QString &text)
{
    // An empty confirmation is not marked while the user is still typing. slotButtonSave() refuses
    // it all the same, because it differs from a new password of at least 6 characters.
    setFieldError(ui->edtComfirmPw, !(text.isEmpty() || text == ui->edtNewPw->text()));
}

void KModifyPasswordFrame::slotButtonSave()
{
    // The outlines only inform and block nothing, so both conditions are tested again here. Length
    // goes first; two equal but short texts get the length message.
    if (ui->edtNewPw->text().size() < kMinimumLength) {
        ui->edtNewPw->setFocus();
        showTip(QStringLiteral("密码长度不应小于6位！"), false);
        return;
    }
    if (ui->edtComfirmPw->text() != ui->edtNewPw->text()) {
        showTip(QStringLiteral("密码输入不一致！"), false);
        return;
    }
    sendChangeRequest();
}

void KModifyPasswordFrame::sendChangeRequest()
{
    // The server address is read for each request, so a change to it takes effect without
    // rebuilding the page.
    const QString url = m_urlTemplate.arg(KSHARED::GetServerAddr());
    // Fully encoded: a "+" typed in a service password must not reach the
    // server as a space.
    const QString form = KSHARED::FormText(
        changeForm(m_loginPassword, ui->edtOldPw->text(), ui->edtNewPw->text()));
    auto *job = new KSHARED::KRequestPostRannable(url, form, QVariant());
    // Connected before start(), because the job may finish on a pool thread before this method
    // returns. The connection type is automatic: a signal emitted on that thread is queued to the
    // frame's own thread, where the slot may touch widgets.
    connect(job, SIGNAL(signalFinished(const QByteArray &)), this,
            SLOT(slotRequestChangePasswordBack(const QByteArray &)));
    QThreadPool::globalInstance()->start(job);
}

void KModifyPasswordFrame::slotRequestChangePasswordBack(const QByteArray &content)
{
    const KSHARED::KReplyEnvelope reply(content);
    // Without a JSON object there is no status or message to show, so the page stays as it is.
    if (!reply.isJson() || !cJSON_IsObject(reply.root()))
        return;
    const bool success = reply.status() == KSHARED::KReplyEnvelope::StatusSuccess;
    // The server's message is shown whatever the status, green for success and red otherwise; only
    // negative statuses are logged as well.
    showTip(reply.message(), success);
    if (success)
        emit signalPasswordChangedSuccess();
    if (reply.status() < 0) {
        qCritical().noquote() << reply.message();
        qDebug().noquote() << reply.debugMessage();
    }
}

void KModifyPasswordFrame::showTip(const QString &text, bool success)
{
    // The tip may be the server's message: plain text, never markup.
    ui->labelTip->setTextFormat(Qt::PlainText);
    ui->labelTip->setText(text);
    ui->labelTip->setStyleSheet(success ? QStringLiteral("QLabel{color:green;}")
                                        : QStringLiteral("QLabel{color:red;}"));
    // With this as the context object, the call is dropped if the frame is destroyed before the
    // interval ends.
    QTimer::singleShot(g_tipInterval, this, [this] { ui->labelTip->clear(); });
}

} // namespace KCLIENT

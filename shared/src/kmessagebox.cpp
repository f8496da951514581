#include "kshared/kmessagebox.h"

#include "kshared/kmessagequestiondialog.h"
#include "kshared/kmodalseam.h"
#include "kstackabove.h"
#include "ui_kmessagebox.h"

#include <QAbstractButton>
#include <QStyle>

#include <atomic>

template class KSHARED::KSingleton<KSHARED::KMessageBox>;

namespace KSHARED {

namespace {
std::atomic<int> g_noticeInterval{KMessageBox::kNoticeIntervalMs};
} // namespace

int KMessageBox::noticeInterval()
{
    return g_noticeInterval.load();
}

void KMessageBox::setNoticeInterval(int milliseconds)
{
    g_noticeInterval.store(milliseconds);
}

KMessageBox::KMessageBox(_K_Messagebox_Role role, const QString &message, QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KMessageBox)
    , m_role(role)
    , m_message(message)
{
    ui->setupUi(this);
    init();
    m_timer.start(noticeInterval());
}

KMessageBox::KMessageBox()
    : KDialog(nullptr)
    , ui(new Ui::KMessageBox)
    , m_role(_K_Messagebox_Role(0))
{
    ui->setupUi(this);
    init();
    m_timer.setSingleShot(true);
}

KMessageBox::~KMessageBox()
{
    delete ui;
}

void KMessageBox::init()
{
    setProperty("KMessageBox", true);
    ui->labelIcon->setProperty("KMessageBox_role", int(m_role));
    ui->labelMessage->setProperty("KMessageBox_message", true);
    // Messages come from the server: shown as they are, never as markup.
    ui->labelMessage->setTextFormat(Qt::PlainText);
    ui->labelMessage->setText(m_message);
    // A notice holds the input while it is up, so it must be seen: the
    // shared one shown again would otherwise stay under a main window
    // raised since its last showing.
    KeepAbove(this);
    connectSignalsAndSlots();
}

void KMessageBox::connectSignalsAndSlots()
{
    connect(&m_timer, &QTimer::timeout, this, &QDialog::accept);
}

void KMessageBox::showRole()
{
    ui->labelIcon->setProperty("KMessageBox_role", int(m_role));
    // Property selectors are matched at polish time; without a fresh polish
    // the shared box would keep the icon of its first role.
    QStyle *style = ui->labelIcon->style();
    style->unpolish(ui->labelIcon);
    style->polish(ui->labelIcon);
    ui->labelIcon->update();
}

int KMessageBox::infomation(KMessageBoxRole role, const QString &message, int milliSecend)
{
    m_role = role;
    showRole();
    m_message = message;
    ui->labelMessage->setText(m_message);
    m_timer.start(milliSecend);
    return ExecModal(this);
}

int MessageBox(_K_Messagebox_Role role, const QString &message, QWidget *parent)
{
    KMessageBox box(role, message, parent);
    return ExecModal(&box);
}

int MessageQuestionBox(const QString &title, const QString &message, QWidget *parent)
{
    KMessageQuestionDialog dialog(message, title, parent);
    return ExecModal(&dialog);
}

int MessageBox(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok | QMessageBox::No, parent,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::No)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::No);
    box.setTextFormat(Qt::PlainText);
    return ExecModal(&box);
}

} // namespace KSHARED

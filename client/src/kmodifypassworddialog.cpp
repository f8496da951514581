/*
 * Puts two pages of the same class into a tabbed widget and opens the login password first. The
 * flag and address template passed to each page decide how it encodes its passwords and where it
 * sends them. Cancel on either page and the close button all end in reject(); a successful change
 * is not connected to anything here, so it leaves the dialog open.
 */
#include "kmodifypassworddialog.h"

#include "kmodifypasswordframe.h"
#include "ui_kmodifypassworddialog.h"

#include <QVariant>

namespace KCLIENT {

KModifyPasswordDialog::KModifyPasswordDialog(QWidget *parent)
    : KDialog(parent)
    , ui(new Ui::KModifyPasswordDialog)
{
    ui->setupUi(this);
    ui->contentWidget->setTitleHeight(24);
    ui->closeButton->setProperty("KDialog_close_button", true);

    // The %1 stays in the template until the page sends a request and fills in the server address.
    m_userPasswordFrame =
        new KModifyPasswordFrame(true, QStringLiteral("http://%1/index/changePwd"), nullptr);
    m_servicePasswordFrame =
        new KModifyPasswordFrame(false, QStringLiteral("http://%1/index/changeSPwd"), nullptr);
    m_userPasswordFrame->setObjectName(QStringLiteral("userPasswordFrame"));
    m_servicePasswordFrame->setObjectName(QStringLiteral("servicePasswordFrame"));
    ui->contentWidget->addTabWidget(QStringLiteral("userPasswordFrame"), QStringLiteral("修改密码"),
                                    m_userPasswordFrame);
    ui->contentWidget->addTabWidget(QStringLiteral("servicePasswordFrame"),
                                    QStringLiteral("修改服务密码"), m_servicePasswordFrame);
    ui->contentWidget->switchToTab(QStringLiteral("userPasswordFrame"));

    connect(ui->closeButton, SIGNAL(clicked()), this, SLOT(reject()));
    connect(m_userPasswordFrame, SIGNAL(signalReject()), this, SLOT(reject()));
    connect(m_servicePasswordFrame, SIGNAL(signalReject()), this, SLOT(reject()));
}

KModifyPasswordDialog::~KModifyPasswordDialog()
{
    delete ui;
}

} // namespace KCLIENT

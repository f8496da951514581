#include "kmonitorinfodialog.h"

#include <QGridLayout>
#include <QTextEdit>

namespace KMODMONITOR {

KMonitorInfoDialog::KMonitorInfoDialog(QWidget *parent)
    : KDialog(parent)
{
    resize(260, 95);
    setWindowTitle(QStringLiteral("KMonitorInfoDialog"));
    auto *layout = new QGridLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    m_textEdit->setProperty("KMonitorInfo_textedit", true);
    m_textEdit->setHtml(QStringLiteral(
        "<p style=\"font-family:'microsoft yahei'; font-size:14px; font-weight:400; "
        "color:#363636;\">点击视频右上角“+”或“×”按钮，可以将视频区域添加或者移出“重点监控区域”。</p>"));
    layout->addWidget(m_textEdit, 0, 0);
}

KMonitorInfoDialog::~KMonitorInfoDialog() = default;

} // namespace KMODMONITOR

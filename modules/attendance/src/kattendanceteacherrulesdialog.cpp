/*
 * Builds a fixed rich-text page of attendance rules and shows it in a read-only editor. Small
 * helpers nest the markup: span escapes and styles text, paragraph wraps finished spans, and line
 * joins a term and its meaning. rulesHtml strings these together and needs no dialog, while the
 * constructor only displays the result.
 */
#include "kattendanceteacherrulesdialog.h"

#include <QTextEdit>
#include <QVBoxLayout>

namespace MODATTENDANCE {

namespace {

// %1 takes extra CSS and may be empty; %2 takes the escaped text.
const char kSpan[] = "<span style=\"font-family:'microsoft yahei'; font-size:14px; color:#222222;%1\">%2</span>";

// Expects finished markup and does not escape it, so plain text has to go through span first.
QString paragraph(const QString &spans)
{
    return QStringLiteral("<p style=\"margin:0px; -qt-block-indent:0; text-indent:0px;\">%1</p>\n").arg(spans);
}

QString span(const QString &text, bool bold = false)
{
    // Both values go in with one arg call, so a percent sign followed by a digit in the text is
    // not taken for a place marker.
    return QString::fromUtf8(kSpan).arg(bold ? QStringLiteral(" font-weight:600;") : QString(), text.toHtmlEscaped());
}

QString line(const char *term, const char *meaning)
{
    return paragraph(span(QString::fromUtf8(term) + QStringLiteral("：") + QString::fromUtf8(meaning)));
}

QString empty()
{
    return paragraph(QStringLiteral("<br />"));
}

} // namespace

QString KAttendanceTeacherRulesDialog::rulesHtml()
{
    QString body;
    body += paragraph(span(QStringLiteral("考勤规则："), true));
    body += line("应出勤天数", "幼儿园规定需要出勤的天数。");
    body += line("实际出勤天数", "有打卡记录的天数。");
    body += line("正常出勤天数", "上班和下班都正常打卡的天数。");
    body += line("请假天数", "提交请假申请并已审批通过的天数。");
    body += line("旷工天数", "全天没有任何打卡记录，也没有审批通过的请假的天数。");
    body += line("少卡次数", "缺少上班或下班打卡，且没有审批通过的补卡申请的次数。");
    body += line("迟到次数", "当月迟到的次数。");
    body += line("早退次数", "当月早退的次数。");
    body += line("其它异常天数",
                 "适用于一天规定打四次卡的教师：既不是正常出勤、也不是审批通过的请假的每一天都算异常，异常天数即异常的天数。");
    body += empty();
    // With A at 08:00 and B at 17:00, mid is 12:30. Punches at 08:10 and 17:05 then read as 迟到,
    // and punches at 07:55 and 16:30 as 早退.
    body += paragraph(span(QStringLiteral("一天规定打两次卡的考勤状态规则"), true)
                      + span(QStringLiteral("（假设规定上班时间是A，规定下班时间是B，A和B之间的时间中间点是mid）：")));
    body += line("正常出勤", "在A之前有打卡，并且在B之后有打卡。");
    body += line("旷工", "全天没有任何打卡，也没有审批通过的请假。");
    body += line("请假", "有审批通过的请假。");
    body += line("早退", "在A之前有打卡，最后一次打卡在mid之后、B之前。");
    body += line("迟到", "第一次打卡在A之后、mid之前，并且在B之后有打卡。");
    body += line("少卡", "mid之前没有打卡但B之后有打卡，或者A之前有打卡但mid之后没有打卡。");
    body += line("迟到和少卡", "A之前没有打卡，A和mid之间有打卡，mid之后没有打卡。");
    body += line("早退和少卡", "mid之前没有打卡，mid和B之间有打卡，B之后没有打卡。");
    body += line("迟到和早退", "A之前没有打卡，A和mid之间有打卡，mid和B之间有打卡，B之后没有打卡。");
    body += empty();
    // Here mid lies in the lunch break: with B at 12:00 and C at 14:00 it is 13:00. The states are
    // fewer, and whatever is neither normal nor approved leave falls under 其它异常, the term the
    // first section counts in days.
    body += paragraph(span(QStringLiteral("一天规定打四次卡的考勤状态规则"), true)
                      + span(QStringLiteral("（假设规定上午上班时间为A，上午下班时间为B，下午上班时间为C，下午下班时间为D，B和C之间的时间中间点为mid）：")));
    body += line("正常出勤", "A之前至少有一次打卡，B和mid之间有一次打卡，mid和C之间有一次打卡，并且D之后有一次打卡。");
    body += line("请假", "有审批通过的请假。");
    body += line("其它异常", "既不是正常出勤、也不是审批通过的请假的，都算异常。");
    return QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
                          "<html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
                          "<body style=\"font-family:'SimSun'; font-size:9pt; font-weight:400; font-style:normal;\">\n")
           + body + QStringLiteral("</body></html>");
}

KAttendanceTeacherRulesDialog::KAttendanceTeacherRulesDialog(QWidget *parent)
    : KDialog(parent)
{
    resize(886, 613);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);
    // Owned by the dialog as its parent, so the destructor has nothing to delete.
    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setReadOnly(true);
    layout->addWidget(m_textEdit);
    m_textEdit->setHtml(rulesHtml());
    createTitleFrame(QStringLiteral("考勤规则"), layout, 0);
    // A dynamic property that a style sheet can select on.
    m_textEdit->setProperty("KAttendance_TextEdit", true);
}

KAttendanceTeacherRulesDialog::~KAttendanceTeacherRulesDialog() = default;

} // namespace MODATTENDANCE

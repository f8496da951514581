#ifndef KMODATTENDANCE_KATTENDANCETEACHERRULESDIALOG_H
#define KMODATTENDANCE_KATTENDANCETEACHERRULESDIALOG_H

#include "kshared/kdialog.h"

class QTextEdit;

namespace MODATTENDANCE {

// The fixed text that explains the teachers' attendance figures and the
// statuses the server reports. The client computes none of them.
class KAttendanceTeacherRulesDialog : public KSHARED::KDialog
{
    Q_OBJECT

public:
    explicit KAttendanceTeacherRulesDialog(QWidget *parent = nullptr);
    ~KAttendanceTeacherRulesDialog() override;

    // The rules as rich text.
    static QString rulesHtml();

private:
    QTextEdit *m_textEdit;
};

} // namespace MODATTENDANCE

#endif

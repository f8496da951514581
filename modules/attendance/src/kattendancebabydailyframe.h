#ifndef KMODATTENDANCE_KATTENDANCEBABYDAILYFRAME_H
#define KMODATTENDANCE_KATTENDANCEBABYDAILYFRAME_H

#include "kattendancereportframe.h"

namespace MODATTENDANCE {

// One day of a kindergarten's children: entry, punches in between, pick-up
// and status per child. The first entry loads the class filter only; the
// table fills when the user searches.
class KAttendanceBabyDailyFrame : public KAttendanceReportFrame
{
    Q_OBJECT

public:
    explicit KAttendanceBabyDailyFrame(QWidget *parent = nullptr);

public slots:
    void slotRequestBabyAttendDayBack(const QByteArray &bytes);


protected:
    void firstEnterIntoFrame() override;
    void search(int page) override;
    KSHARED::KFormFields exportFields() const override;
};

} // namespace MODATTENDANCE

#endif

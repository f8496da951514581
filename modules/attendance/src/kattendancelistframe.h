#ifndef KMODATTENDANCE_KATTENDANCELISTFRAME_H
#define KMODATTENDANCE_KATTENDANCELISTFRAME_H

#include "kattendancerecords.h"

#include "kshared/kprogressivecontentframe.h"
#include "kshared/krequestguard.h"

#include <QDate>

class QLabel;

namespace KSHARED {
class KComboBox;
class KDateEdit;
class KPageWt;
class KPushButton;
class KTableWidget;
} // namespace KSHARED

namespace MODATTENDANCE {

// The per-kindergarten attendance of one day, the children's and the
// teachers' lists alike: date and kindergarten filters, a paged table whose
// rows open the kindergarten's monthly and daily reports, and an export.
// The reports open for the day of the rows on screen (searchDate), not for
// a date changed since.
class KAttendanceListFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    ~KAttendanceListFrame() override;

    QDate searchDate() const { return m_searchDate; }

signals:
    void signalMonthly(int kid, const QString &title, const QString &date);
    void signalDaily(int kid, const QString &title, const QString &date);

public slots:
    void slotButtonSearch();
    void slotButtonExport();
    void slotRequestExportBack(const QString &path);
    void slotPageChanged(int page);
    void slotRequestGartenBack(const QByteArray &bytes);
    void slotButtonMonthly();
    void slotButtonDaily();

protected:
    // One row of the list, whatever the counters are called in the reply.
    struct Row
    {
        int expected;
        int present;
        QString rate;
        int kindergartenId;
        QString kindergartenName;
    };

    KAttendanceListFrame(const QString &gartenPlaceholder, const char *listPath,
                         const char *exportPath, const char *replySlot, bool fixFirstColumnNow,
                         QWidget *parent);

    void firstEnterIntoFrame() override;

    // Shows a list reply: on success the pager takes its figures; the table
    // is refilled in every case, so a failed reply leaves it empty.
    void showReply(bool ok, const KAttendPage &page, const QList<Row> &rows);

private:
    void search(int page);
    int gartenId() const;

    KSHARED::KDateEdit *m_dateEdit;
    KSHARED::KComboBox *m_cbGarten;
    KSHARED::KPushButton *m_buttonSearch;
    KSHARED::KPushButton *m_buttonExport;
    KSHARED::KTableWidget *m_table;
    KSHARED::KPageWt *m_pager;
    const char *m_listPath;
    const char *m_exportPath;
    const char *m_replySlot;
    QDate m_searchDate;
    // A search or page asked replaces the one asked before it.
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace MODATTENDANCE

#endif

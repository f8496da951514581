#ifndef KMODATTENDANCE_KATTENDANCEREPORTFRAME_H
#define KMODATTENDANCE_KATTENDANCEREPORTFRAME_H

#include "kattendancerecords.h"

#include "kshared/kexportflow.h"
#include "kshared/kformtext.h"
#include "kshared/kprogressivecontentframe.h"
#include "kshared/krequestguard.h"

#include <QStringList>

class QVBoxLayout;

namespace KSHARED {
class KComboBox;
class KDateEdit;
class KPageWt;
class KPushButton;
class KTableWidget;
} // namespace KSHARED

namespace MODATTENDANCE {

// A report of one kindergarten opened from a list row (a day or a month of
// the children or the teachers): an optional class filter, the day or month,
// search, export and, for the teachers, the attendance rules, over a paged
// table. The filters are read from the form at each search and export.
class KAttendanceReportFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    ~KAttendanceReportFrame() override;

    // kid and the breadcrumb title; date in the page's own format
    // ("yyyy-MM-dd" or "yyyy-MM"); a date that does not read leaves the
    // date edit as it was.
    void setData(int kid, const QString &title, const QString &date);
    int kid() const { return m_kid; }

public slots:
    // The class filter: one item per class of the reply, after the
    // placeholder, which stays first.
    void slotRequestGartenClassBack(const QByteArray &bytes);
    void slotButtonSearch();
    void slotPageChanged(int page);
    // Asks the service password and the server's spreadsheet of the
    // filters as they stand; the file ends as the page's options say.
    void slotButtonExport();
    void slotExportBack(const QString &path);
    void slotButtonRules();

protected:
    struct Options
    {
        QString classPlaceholder; // no class filter when empty
        int classWidth = 150;
        QString dateLabel;        // no label when empty
        int dateWidth = 120;
        QString displayFormat;    // the date edit's default when empty
        bool calendarPopup = false;
        bool dateTakesFocus = true;
        QString dateFormat;       // of the requests and setData
        QString exportText;
        bool rulesButton = false;
        const char *exportPath = nullptr;
        KSHARED::KExportEnding ending = KSHARED::KExportEnding::Reveal;
        // Logs the export form (without the password) once it is sent.
        bool logExportForm = false;
        int spacing = 20;
        QStringList headers;
    };

    KAttendanceReportFrame(const Options &options, QWidget *parent);

    // Sends the page's request for page (raised to 1 when below).
    virtual void search(int page) = 0;
    // The fields of the export, without "pwd", which goes first.
    virtual KSHARED::KFormFields exportFields() const = 0;

    void requestClasses();
    // The chosen class's id, 0 for the placeholder (or without a filter).
    int classId() const;
    // The date edit's date in the page's format.
    QString dateText() const;
    // The date, then the class when one is chosen, as a request names them.
    void appendFilters(KSHARED::KFormFields *form, const char *dateName) const;

    void showPager(const KAttendPage &page);

    QVBoxLayout *column() const { return m_column; }
    KSHARED::KTableWidget *table() const { return m_table; }
    KSHARED::KPageWt *pager() const { return m_pager; }
    // The guard of the report's own request: a search, page or class asked
    // replaces the one asked before it.
    KSHARED::KRequestGuard *reportRequests() { return &m_reportRequests; }

private:
    int m_kid = -1;
    QString m_dateFormat;
    const char *m_exportPath;
    KSHARED::KExportEnding m_ending;
    bool m_logExportForm;
    QVBoxLayout *m_column;
    KSHARED::KComboBox *m_cbClass = nullptr;
    KSHARED::KDateEdit *m_dateEdit;
    KSHARED::KPushButton *m_buttonSearch;
    KSHARED::KPushButton *m_buttonExport;
    KSHARED::KPushButton *m_buttonRules = nullptr;
    KSHARED::KTableWidget *m_table;
    KSHARED::KPageWt *m_pager;
    KSHARED::KRequestGuard m_reportRequests;
};

} // namespace MODATTENDANCE

#endif

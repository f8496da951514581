#ifndef KMODATTENDANCE_KATTENDANCEFORM_H
#define KMODATTENDANCE_KATTENDANCEFORM_H

// Pieces of the attendance pages' forms: the pages share one look (a row of
// filters and buttons over a table and its pager).

#include "kshared/kcombobox.h"
#include "kshared/kdateedit.h"
#include "kshared/kpagewt.h"
#include "kshared/kpushbutton.h"
#include "kshared/ktablewidget.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace MODATTENDANCE {

inline KSHARED::KPushButton *FormButton(QWidget *page, const char *name, const QString &text, int width,
                                        bool exportLook)
{
    auto *button = new KSHARED::KPushButton(page);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setFlat(true);
    button->setFixedSize(width, 28);
    if (exportLook)
        button->setProperty("export_button", true);
    return button;
}

inline KSHARED::KComboBox *FormCombo(QWidget *page, const char *name, const QString &placeholder, int width)
{
    auto *combo = new KSHARED::KComboBox(page);
    combo->setObjectName(QLatin1String(name));
    combo->setFixedSize(width, 28);
    combo->addItem(placeholder);
    return combo;
}

inline KSHARED::KDateEdit *FormDate(QWidget *page, int width, const QString &format, bool popup)
{
    auto *edit = new KSHARED::KDateEdit(page);
    edit->setObjectName(QStringLiteral("dateEdit"));
    edit->setFixedSize(width, 28);
    if (!format.isEmpty())
        edit->setDisplayFormat(format);
    edit->setCalendarPopup(popup);
    edit->setDate(QDate::currentDate());
    // The page's width for the field, unless a date in its format (the
    // locale's default one included) and the style sheet's font need more:
    // a date is never cut.
    edit->ensurePolished();
    if (edit->sizeHint().width() > width)
        edit->setFixedWidth(edit->sizeHint().width());
    return edit;
}

inline KSHARED::KTableWidget *FormTable(QWidget *page, const QStringList &headers)
{
    auto *table = new KSHARED::KTableWidget(page);
    table->setObjectName(QStringLiteral("tableWidget"));
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    return table;
}

inline KSHARED::KPageWt *FormPager(QWidget *page)
{
    auto *pager = new KSHARED::KPageWt(page);
    pager->setObjectName(QStringLiteral("pageFrame"));
    pager->setFrameShape(QFrame::StyledPanel);
    pager->setFrameShadow(QFrame::Raised);
    return pager;
}

// The page's vertical layout without outer margins.
inline QVBoxLayout *FormColumn(QWidget *page, int spacing)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace MODATTENDANCE

#endif

#ifndef KMODHEALTH_KHEALTHRECORDFRAME_H
#define KMODHEALTH_KHEALTHRECORDFRAME_H

#include "kshared/kformtext.h"
#include "kshared/kpostform.h"
#include "kshared/kvtabbaseframe.h"

#include <QByteArray>
#include <QString>

namespace KMODHEALTH {

namespace Ui {
class KHealthRecordFrame;
}

// The children's morning checks, temperatures and all-day observations of
// one day, for one kindergarten or all, paged, with a spreadsheet export.
// Nothing is asked before the first entry.
class KHealthRecordFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KHealthRecordFrame(QWidget *parent = nullptr);
    ~KHealthRecordFrame() override;

public slots:
    void slotRequestGartenBack(const QByteArray &bytes);
    void slotRequestKidRecordBack(const QByteArray &bytes);
    void slotButtonSearch();
    void slotButtonExport();
    void slotExportBack(const QString &path);
    void slotPageNumChanged(int page);

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    void search(int page);
    void setFixedWidths();
    QString checkDate() const;
    int kid() const;
    int isCheck() const;

    Ui::KHealthRecordFrame *ui;
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace KMODHEALTH

#endif

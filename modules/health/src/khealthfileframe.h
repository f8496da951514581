#ifndef KMODHEALTH_KHEALTHFILEFRAME_H
#define KMODHEALTH_KHEALTHFILEFRAME_H

#include "kshared/kformtext.h"
#include "kshared/kpostform.h"
#include "kshared/kvtabbaseframe.h"

#include <QByteArray>
#include <QString>

namespace KMODHEALTH {

namespace Ui {
class KHealthFileFrame;
}

// The children's health archives, filtered by kindergarten, class and name,
// paged, with a spreadsheet export. The kindergarten list is asked for as
// soon as the page is built; the first entry searches.
class KHealthFileFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KHealthFileFrame(QWidget *parent = nullptr);
    ~KHealthFileFrame() override;

public slots:
    void slotRequestGartenBack(const QByteArray &bytes);
    void slotRequestClassBack(const QByteArray &bytes);
    void slotRequestHealthArchivesBack(const QByteArray &bytes);
    void slotGartenChanged(const QString &text);
    void slotPageChanged(int page);
    void slotButtonSearch();
    void slotButtonExport();
    void slotExportBack(const QString &path);

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void init();
    void connectSignalsAndSlots();
    void requestClasses(int kid);
    void clearClasses();
    void search(int page);
    int kid() const;
    int cid() const;
    QString babyName() const;

    Ui::KHealthFileFrame *ui;
    KSHARED::KRequestGuard m_classRequests;
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace KMODHEALTH

#endif

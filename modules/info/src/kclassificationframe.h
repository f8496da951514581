#ifndef KMODINFO_KCLASSIFICATIONFRAME_H
#define KMODINFO_KCLASSIFICATIONFRAME_H

#include "kshared/krequestguard.h"
#include "kshared/kvtabbaseframe.h"

#include <QByteArray>
#include <QString>

namespace KMODINFO {

namespace Ui {
class KClassificationFrame;
}

// The kindergarten types page: the server's types page by page, with
// buttons to add a type and, per row, to assign kindergartens to it, rename
// it and delete it.
class KClassificationFrame : public KSHARED::KVTabBaseFrame
{
    Q_OBJECT

public:
    explicit KClassificationFrame(QWidget *parent = nullptr);
    ~KClassificationFrame() override;

public slots:
    void slotRequestRecordsBack(const QByteArray &bytes);
    void slotCurrentPageChanged(int page);
    void slotOpChoose(int typeId);
    void slotGetTypeAllKGBack(const QByteArray &bytes);
    void slotOpChooseBack(const QByteArray &bytes);
    void slotOpEdit(int typeId);
    void slotOpDelete(int typeId);
    void slotOpDeleteBack(const QByteArray &bytes);
    void slotAddClass();
    void slotAddClassBack(const QByteArray &bytes);

protected:
    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

private:
    void requestRecords(int page);
    void parseSimpleBackContent(const QString &text);
    // The second half of an assign flow, for the type whose kindergartens
    // the reply lists.
    void chooseKindergartens(int typeId, const QByteArray &bytes);

    Ui::KClassificationFrame *ui;
    // The type of the last "选择幼儿园" click. Each assign flow sends the id
    // it was started for, not this one: a second click before the first
    // reply must not redirect the first flow.
    int m_chooseTypeId = -1;
    // Set just before slotGetTypeAllKGBack runs for a flow.
    int m_replyTypeId = -1;
    // A page of types asked replaces the one asked before it.
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace KMODINFO

#endif

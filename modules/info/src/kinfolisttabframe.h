#ifndef KMODINFO_KINFOLISTTABFRAME_H
#define KMODINFO_KINFOLISTTABFRAME_H

#include "kinforecords.h"

#include "kshared/kformtext.h"
#include "kshared/krequestguard.h"
#include "kshared/ktabbaseframe.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>

#include <functional>

namespace KSHARED {
class KTableWidget;
}

namespace KMODINFO {

namespace Ui {
class KInfoListTabFrame;
}

// A paged list tab of the detail pages: a table over a pager. The first
// entry requests page 1 and later only the pager requests; each request is
// "pageNum" and the tab's own fields, its reply fills the table (a counter
// from 1 first) and then sets the pager. A reply that fails changes nothing.
class KInfoListTabFrame : public KSHARED::KTabBaseFrame
{
    Q_OBJECT

public:
    ~KInfoListTabFrame() override;

    void setKid(int kid) { m_kid = kid; }
    int kid() const { return m_kid; }
    // A class's tab: "classId" follows "kid" in every request.
    void setClassId(int classId)
    {
        m_classId = classId;
        m_ofClass = true;
    }
    KSHARED::KTableWidget *table() const;

public slots:
    void slotPageChanged(int page);

protected:
    KInfoListTabFrame(const QStringList &headers, const char *path, const char *replySlot,
                      QWidget *parent);

    void enterIntoFrame() override;
    void leaveFromFrame() override;
    void firstEnterIntoFrame() override;

    // Reads a reply into rows and fills the table through fill, which
    // appends each row with appendRow; rowHeight > 0 sets every row's
    // height before the pager. The number of rows, -1 for a failed reply.
    template <class Row>
    int fillFromReply(const QByteArray &bytes, const std::function<void(const Row &)> &fill,
                      int rowHeight = 0);
    void appendRow(const QStringList &texts, const QString &key = QString(),
                   const QMap<int, QWidget *> &widgets = {});
    // The teacher columns shared by the kindergarten and the class tabs.
    void appendTeacher(const KInfoTeacherRow &row);

    static QStringList teacherHeaders();

private:
    void requestPage(int page);
    void clearRows();
    void setPager(const KInfoPage &page, int rowHeight);

    Ui::KInfoListTabFrame *ui;
    const char *m_path;
    const char *m_replySlot;
    int m_kid = -1;
    int m_classId = -1;
    bool m_ofClass = false;
    // A page asked replaces the one asked before it.
    KSHARED::KRequestGuard m_pageRequests;
};

template <class Row>
int KInfoListTabFrame::fillFromReply(const QByteArray &bytes, const std::function<void(const Row &)> &fill,
                                     int rowHeight)
{
    KInfoPage page;
    QList<Row> rows;
    if (!ReadInfoPage(bytes, &page, &rows))
        return -1;
    clearRows();
    for (const Row &row : rows)
        fill(row);
    setPager(page, rowHeight);
    return rows.size();
}

} // namespace KMODINFO

#endif

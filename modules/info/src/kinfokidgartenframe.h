#ifndef KMODINFO_KINFOKIDGARTENFRAME_H
#define KMODINFO_KINFOKIDGARTENFRAME_H

#include "kshared/kprogressivecontentframe.h"
#include "kshared/krequestguard.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace KMODINFO {

namespace Ui {
class KInfoKidGartenFrame;
}

// The kindergarten list, filtered by type and kindergarten, paged, with an
// export and a "查看详情" button per row.
class KInfoKidGartenFrame : public KSHARED::KProgressiveContentFrame
{
    Q_OBJECT

public:
    explicit KInfoKidGartenFrame(QWidget *parent = nullptr);
    ~KInfoKidGartenFrame() override;

signals:
    void signalShowGartenDetail(int kid, const QString &name);

public slots:
    void slotCbKGartenTypeChanged(const QString &text);
    void slotCbKGartenTypeBack(const QByteArray &bytes);
    void slotCbKGartenBack(const QByteArray &bytes);
    void slotKGartenBack(const QByteArray &bytes);
    void slotButtonSearch();
    void slotPageChanged(int page);
    void slotButtonExport();
    void slotExportBack(const QString &path);
    void slotShowDetail();

protected:
    // Every entry refreshes the type filter.
    void enterIntoFrame() override;
    // The first entry searches.
    void firstEnterIntoFrame() override;

private:
    void requestPage(int page);
    int typeId() const;
    int kindergartenId() const;

    Ui::KInfoKidGartenFrame *ui;
    QMap<int, QString> m_names;
    // Each replaces the request of its kind before it.
    KSHARED::KRequestGuard m_typeRequests;
    KSHARED::KRequestGuard m_gartenRequests;
    KSHARED::KRequestGuard m_listRequests;
};

} // namespace KMODINFO

#endif

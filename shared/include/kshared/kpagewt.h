#ifndef KSHARED_KPAGEWT_H
#define KSHARED_KPAGEWT_H

#include "kshared/kshared_global.h"

#include <QFrame>
#include <QMap>

namespace KSHARED {

class KPageButton;

namespace Ui {
class KPageWt;
}

// The page navigator under a paged list: the record count, first, previous,
// next and last, and five numbered buttons around the current page. The
// owner feeds it each reply's figures (setRecordAndPages, then
// setCurrentPage) and requests the page that signalPageChanged names. It is
// hidden while there is one page or none.
class KSHARED_EXPORT KPageWt : public QFrame
{
    Q_OBJECT

public:
    explicit KPageWt(QWidget *parent = nullptr);
    ~KPageWt() override;

    // Back to page 1 with new figures; emits nothing.
    void setRecordAndPages(int records, int pages);
    // Marks the page as current (not clamped); emits nothing.
    void setCurrentPage(int page);
    int currentPage() const;

    // The page shown on the first numbered button.
    static int windowStart(int pages, int current);

signals:
    void signalPageChanged(int page);

private slots:
    void slotClicked();

private:
    void updateButtons();

    Ui::KPageWt *ui;
    int m_records = 0;
    int m_pages = 1;
    int m_current = 1;
    QMap<int, KPageButton *> m_numberButtons;
};

} // namespace KSHARED

#endif

/*
 * Shows a record count and buttons for the first, previous, next and last page, plus up to five
 * numbered ones around the current page. Before it can be clicked, a button is given its target
 * page, so one slot serves them all: it reads the sender's number, makes it current, redraws and
 * emits signalPageChanged. The setters redraw without emitting, so the owner can set a page
 * without triggering a new request.
 */
#include "kshared/kpagewt.h"

#include "kshared/kpagebutton.h"

#include "ui_kpagewt.h"

#include <QVariant>

namespace KSHARED {

namespace {
const int kWindowSize = 5;
} // namespace

KPageWt::KPageWt(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::KPageWt)
{
    ui->setupUi(this);
    setProperty("KPageWt", true);
    ui->labTotal->setProperty("totalCount", true);
    ui->btnFrist->setProperty("firstKPageButton", true);
    ui->btnFrist->setProperty("character", true);
    ui->btnLast->setProperty("character", true);

    KPageButton *numbered[kWindowSize] = {ui->btnNumber1, ui->btnNumber2, ui->btnNumber3,
                                          ui->btnNumber4, ui->btnNumber5};
    for (int position = 1; position <= kWindowSize; ++position) {
        // The position, 1 to 5, is also the map key from which updateButtons derives the page
        // number.
        numbered[position - 1]->setPosition(position);
        m_numberButtons.insert(position, numbered[position - 1]);
    }

    const QList<KPageButton *> all = {ui->btnFrist, ui->btnPrev, ui->btnNumber1, ui->btnNumber2,
                                      ui->btnNumber3, ui->btnNumber4, ui->btnNumber5, ui->btnNext,
                                      ui->btnLast};
    for (KPageButton *button : all)
        connect(button, SIGNAL(clicked()), this, SLOT(slotClicked()));

    updateButtons();
}

KPageWt::~KPageWt()
{
    delete ui;
}

void KPageWt::setRecordAndPages(int records, int pages)
{
    // Goes back to page 1, so an owner that shows another page has to call setCurrentPage after
    // this, not before.
    m_current = 1;
    m_records = records;
    m_pages = pages;
    ui->labTotal->setText(QStringLiteral("共有%1条").arg(records));
    updateButtons();
}

void KPageWt::setCurrentPage(int page)
{
    m_current = page;
    updateButtons();
}

int KPageWt::currentPage() const
{
    return m_current;
}

// Keeps the current page in the middle of the five where possible. With 10 pages, current 2 starts
// at 1, current 6 starts at 4, and current 9 starts at 6 so that the row ends at 10.
int KPageWt::windowStart(int pages, int current)
{
    // The figures come from a reply: the sums are taken in 64 bits so that
    // none can overflow; the result lies between 1 and pages.
    if (pages <= kWindowSize || current <= 3)
        return 1;
    if (qint64(pages) < qint64(current) + 2)
        return pages - 4;
    return current - 2;
}

void KPageWt::updateButtons()
{
    const int start = windowStart(m_pages, m_current);
    // With no pages the start is 1 and lies beyond m_pages, so the numbered buttons are hidden;
    // the last line then hides the whole widget.
    if (start <= 0 || start > m_pages) {
        for (KPageButton *button : qAsConst(m_numberButtons))
            button->hide();
    } else {
        for (auto it = m_numberButtons.cbegin(); it != m_numberButtons.cend(); ++it)
            it.value()->setPageNumber(start + it.key() - 1);

        ui->btnFrist->setPageNumber(1);
        ui->btnFrist->setEnabled(m_current != 1);
        ui->btnLast->setPageNumber(m_pages);
        ui->btnLast->setEnabled(m_current != m_pages);

        ui->btnPrev->setEnabled(m_current > 1);
        if (ui->btnPrev->isEnabled())
            ui->btnPrev->setPageNumber(m_current - 1);
        ui->btnNext->setEnabled(m_current < m_pages);
        // Enabled means the current page is below m_pages, so the sum fits an int again. The lower
        // bound of 1 covers a negative current page.
        if (ui->btnNext->isEnabled())
            ui->btnNext->setPageNumber(int(qMax<qint64>(qint64(m_current) + 1, 1)));

        for (auto it = m_numberButtons.cbegin(); it != m_numberButtons.cend(); ++it) {
            KPageButton *button = it.value();
            button->setText(QString::number(button->pageNumber()));
            // With 3 pages, positions 4 and 5 are hidden.
            button->setVisible(!(m_pages < kWindowSize && it.key() > m_pages));
            // The current page's button cannot be clicked, so it does not ask for the same page
            // again.
            button->setEnabled(button->pageNumber() != m_current);
        }
    }
    setVisible(m_pages > 1);
}

void KPageWt::slotClicked()
{
    auto *button = qobject_cast<KPageButton *>(sender());
    if (button == nullptr)
        return;
    m_current = button->pageNumber();
    // Redrawn before the signal, so that a listener that sets new figures has the last word.
    updateButtons();
    emit signalPageChanged(m_current);
}

} // namespace KSHARED

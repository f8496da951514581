// The pager: the numbered window and the button states for a table of
// (pages, current) cases, the count label, and what a click emits.
#include "kshared/kpagebutton.h"
#include "kshared/kpagewt.h"

#include <QLabel>
#include <QtTest>

using namespace KSHARED;

namespace {

// Drives the pager through its setters and through clicks on its child buttons, then reads the
// outcome back from those children, looked up by object name. The window calculation is tested
// alone through a static call; the pagers are built under a local, never shown QWidget, which
// deletes them when the test ends. The figures have to be set before the current page, because
// setting them goes back to page 1.
KPageButton *button(KPageWt &pager, const char *name)
{
    return pager.findChild<KPageButton *>(QString::fromLatin1(name));
}

// The numbered buttons that are not hidden, as "text" or "text*" when disabled.
QStringList numbered(KPageWt &pager)
{
    QStringList out;
    for (int i = 1; i <= 5; ++i) {
        KPageButton *b = button(pager, QStringLiteral("btnNumber%1").arg(i).toLatin1().constData());
        // The owner is never shown, so isVisible would be false for every button; isHidden tells
        // whether the button itself is hidden.
        if (!b->isHidden())
            out << b->text() + (b->isEnabled() ? "" : "*");
    }
    return out;
}

} // namespace

class TestKPageWt : public QObject
{
    Q_OBJECT

private slots:
    // The rows fit a window of five that begins two before the current page, but no lower than 1
    // and no higher than pages - 4.
    void windowStart_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("start");
        for (int c = 1; c <= 3; ++c)
            QTest::addRow("10 pages, current %d", c) << 10 << c << 1;
        // 4 - 2 = 2 and 7 - 2 = 5 follow the current page; pages 9 and 10 would give 7 and 8 but
        // are held at 10 - 4 = 6.
        QTest::newRow("10 pages, current 4") << 10 << 4 << 2;
        QTest::newRow("10 pages, current 7") << 10 << 7 << 5;
        for (int c = 8; c <= 10; ++c)
            QTest::addRow("10 pages, current %d", c) << 10 << c << 6;
        QTest::newRow("5 pages, current 5") << 5 << 5 << 1;
        QTest::newRow("6 pages, current 6") << 6 << 6 << 2;
        QTest::newRow("current beyond the pages") << 12 << 20 << 8;
        // The reply's figures are not trusted: no sum may overflow an int.
        QTest::newRow("largest int pages at their last")
            << INT_MAX << INT_MAX << INT_MAX - 4;
        QTest::newRow("largest int current") << 12 << INT_MAX << 8;
        // Two less than INT_MIN does not fit an int, nor does INT_MIN - 4 in the next row; both
        // must come out as 1.
        QTest::newRow("smallest int current") << INT_MAX << INT_MIN << 1;
        QTest::newRow("smallest int pages") << INT_MIN << 7 << 1;
    }
    void windowStart()
    {
        QFETCH(int, pages);
        QFETCH(int, current);
        QFETCH(int, start);
        QCOMPARE(KPageWt::windowStart(pages, current), start);
    }

    // A 0 in prevPage or nextPage means that the button's page number is not compared; where the
    // edge states are compared, that button is disabled too.
    void buttonStates_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("numbers");   // "*" marks the disabled one
        QTest::addColumn<QString>("edges");        // first prev next last, "1" enabled
        QTest::addColumn<int>("prevPage");
        QTest::addColumn<int>("nextPage");

        QTest::newRow("no records, no pages")
            << 0 << 0 << 1 << false << QStringList() << QString() << 0 << 0;
        // The pager is hidden, yet its first button is not hidden itself and is still reported,
        // disabled as the current page.
        QTest::newRow("one page hides the pager")
            << 8 << 1 << 1 << false << QStringList{"1*"} << "0000" << 0 << 0;
        QTest::newRow("3 pages at 1")
            << 25 << 3 << 1 << true << QStringList{"1*", "2", "3"} << "0011" << 0 << 2;
        QTest::newRow("12 pages at 7")
            << 120 << 12 << 7 << true << QStringList{"5", "6", "7*", "8", "9"} << "1111" << 6 << 8;
        QTest::newRow("12 pages at 12")
            << 120 << 12 << 12 << true << QStringList{"8", "9", "10", "11", "12*"} << "1100" << 11 << 0;
        // Previous is one less than the current page, 20 - 1 = 19, although that is past the last
        // page too; last stays enabled and leads back to 12.
        QTest::newRow("page above the count marks nothing")
            << 120 << 12 << 20 << true << QStringList{"8", "9", "10", "11", "12"} << "1101" << 19 << 0;
        QTest::newRow("largest int at its last page")
            << INT_MAX << INT_MAX << INT_MAX << true
            << QStringList{"2147483643", "2147483644", "2147483645", "2147483646", "2147483647*"} << "1100"
            << INT_MAX - 1 << 0;
        QTest::newRow("largest int page of 12")
            << 120 << 12 << INT_MAX << true << QStringList{"8", "9", "10", "11", "12"} << "1101" << INT_MAX - 1
            << 0;
        // Next leads to 1 here, not to INT_MIN + 1.
        QTest::newRow("smallest int page has no previous")
            << 120 << 12 << INT_MIN << true << QStringList{"1", "2", "3", "4", "5"} << "1011" << 0 << 1;
    }
    void buttonStates()
    {
        QFETCH(int, records);
        QFETCH(int, pages);
        QFETCH(int, current);
        QFETCH(bool, shown);
        QFETCH(QStringList, numbers);
        QFETCH(QString, edges);
        QFETCH(int, prevPage);
        QFETCH(int, nextPage);

        QWidget owner;
        auto *pager = new KPageWt(&owner);
        // The spy is attached before both setters, so the zero count below shows that neither of
        // them emits.
        QSignalSpy spy(pager, &KPageWt::signalPageChanged);
        pager->setRecordAndPages(records, pages);
        pager->setCurrentPage(current);
        QCOMPARE(spy.count(), 0);
        // The page is kept as given, not clamped: 20 of 12 pages reads back as 20.
        QCOMPARE(pager->currentPage(), current);
        QCOMPARE(!pager->isHidden(), shown);
        QCOMPARE(pager->findChild<QLabel *>("labTotal")->text(), QStringLiteral("共有%1条").arg(records));
        if (pages <= 0) {
            QVERIFY(numbered(*pager).isEmpty());
            return;
        }
        QCOMPARE(numbered(*pager), numbers);
        // QString::number turns each bool into 1 or 0, which gives the four digits of the edges
        // column.
        const QString states = QString::number(button(*pager, "btnFrist")->isEnabled())
            + QString::number(button(*pager, "btnPrev")->isEnabled())
            + QString::number(button(*pager, "btnNext")->isEnabled())
            + QString::number(button(*pager, "btnLast")->isEnabled());
        QCOMPARE(states, edges);
        QCOMPARE(button(*pager, "btnFrist")->pageNumber(), 1);
        QCOMPARE(button(*pager, "btnLast")->pageNumber(), pages);
        if (prevPage != 0)
            QCOMPARE(button(*pager, "btnPrev")->pageNumber(), prevPage);
        if (nextPage != 0)
            QCOMPARE(button(*pager, "btnNext")->pageNumber(), nextPage);
    }

    void startsHidden()
    {
        QWidget owner;
        auto *pager = new KPageWt(&owner);
        QVERIFY(pager->isHidden());
        QCOMPARE(pager->currentPage(), 1);
    }

    void newFiguresReturnToPageOne()
    {
        QWidget owner;
        auto *pager = new KPageWt(&owner);
        QSignalSpy spy(pager, &KPageWt::signalPageChanged);
        pager->setRecordAndPages(300, 30);
        pager->setCurrentPage(9);
        // Page 9 does not exist among 4 pages; the new figures must bring the pager back to 1
        // without a signal.
        pager->setRecordAndPages(40, 4);
        QCOMPARE(pager->currentPage(), 1);
        pager->setCurrentPage(4);
        QCOMPARE(numbered(*pager), (QStringList{"1", "2", "3", "4*"}));
        QCOMPARE(spy.count(), 0);
    }

    // Every click names a page other than the current one and makes it current.
    void clicks_data()
    {
        // At page 7 of 12 the window is 5 to 9, so btnNumber1 stands for page 5 and btnNumber5 for
        // 9.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("page");
        QTest::newRow("first") << QByteArray("btnFrist") << 1;
        QTest::newRow("previous") << QByteArray("btnPrev") << 6;
        QTest::newRow("next") << QByteArray("btnNext") << 8;
        QTest::newRow("last") << QByteArray("btnLast") << 12;
        QTest::newRow("numbered 5") << QByteArray("btnNumber5") << 9;
        QTest::newRow("numbered 1") << QByteArray("btnNumber1") << 5;
    }
    void clicks()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, page);
        QWidget owner;
        auto *pager = new KPageWt(&owner);
        pager->setRecordAndPages(120, 12);
        pager->setCurrentPage(7);
        QSignalSpy spy(pager, &KPageWt::signalPageChanged);
        // click() does nothing on a disabled button, so a signal also shows that the button was
        // enabled.
        button(*pager, name.constData())->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), page);
        QCOMPARE(pager->currentPage(), page);
        // The button of the new page is the disabled one.
        QVERIFY(numbered(*pager).contains(QString::number(page) + "*"));
    }

    void currentPageButtonCannotBeClicked()
    {
        QWidget owner;
        auto *pager = new KPageWt(&owner);
        // The pager is at page 1 now, where first, previous and number 1 are disabled; clicks on
        // them must emit nothing.
        pager->setRecordAndPages(30, 3);
        QSignalSpy spy(pager, &KPageWt::signalPageChanged);
        button(*pager, "btnNumber1")->click();
        button(*pager, "btnFrist")->click();
        button(*pager, "btnPrev")->click();
        QCOMPARE(spy.count(), 0);
    }

    void sizeHintAndProperties()
    {
        KPageButton b;
        const QFontMetrics fm(b.font());
        // The button is given no text, and the expected width is that of one X plus 21; measuring
        // with the button's own font keeps the test independent of the platform's font.
        QCOMPARE(b.sizeHint(), QSize(fm.size(Qt::TextShowMnemonic, "X").width() + 21, 28));
        QCOMPARE(b.property("KPageButton"), QVariant(true));
        QWidget owner;
        auto *pager = new KPageWt(&owner);
        QCOMPARE(pager->property("KPageWt"), QVariant(true));
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(button(*pager, QStringLiteral("btnNumber%1").arg(i).toLatin1().constData())->position(), i);
        // Position 0 sets the next button apart from the numbered ones, which hold 1 to 5.
        QCOMPARE(button(*pager, "btnNext")->position(), 0);
    }
};

QTEST_MAIN(TestKPageWt)
#include "test_kpagewt.moc"

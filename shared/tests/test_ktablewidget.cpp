// The table widget: text cutting of the sixth column, row keys with and
// without the check column, fast styles, clearing that keeps the header
// labels, fixed columns, headers drawn whole or marked as cut, and the
// check column's aggregate state.
#include "kshared/ktablewidget.h"
#include "kshared/ktablewidgethorizontalheaderview.h"

#include "tablefit.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace KSHARED;

namespace {

const QStringList kHeader = {"名称", "类型", "地址", "电话", "人数", "备注", "操作"};

// The parameters are taken by value, so tests can pass literals and a change made to them during
// insertion stays in here.
void addRow(KTableWidget &table, QStringList texts, QString key, QMap<int, QWidget *> widgets = {})
{
    table.insertRowContent(texts, key, widgets);
}

QStringList headerLabels(const KTableWidget &table)
{
    QStringList labels;
    // Every column needs a header item before this is called: horizontalHeaderItem() returns null
    // for a column without one, and the result is dereferenced.
    for (int c = 0; c < table.columnCount(); ++c)
        labels << table.horizontalHeaderItem(c)->text();
    return labels;
}

// Null means the row has no check box, as qobject_cast gives null both for a missing widget and
// for one of another type.
QCheckBox *rowBox(KTableWidget &table, int row)
{
    return qobject_cast<QCheckBox *>(table.cellWidget(row, 0));
}

// The events go to the header's viewport, where an item view receives its mouse input, 5 pixels
// into the first section. sendEvent() delivers them before returning, so callers can check the
// result right away.
void clickHeaderBox(KTableWidget &table)
{
    QHeaderView *header = table.horizontalHeader();
    const QPoint p(header->sectionViewportPosition(0) + 5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header->viewport(), &press);
    // The released button is still named as the cause, while the set of held buttons is already
    // empty, as in a real release.
    QMouseEvent release(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header->viewport(), &release);
}

// Whether a cell's text is drawn without elision: the view draws it in the
// column less the grid line, less the style's text margin on both sides.
bool shownWhole(const KTableWidget &table, int row, int column)
{
    const QString text = table.item(row, column)->text();
    const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
    // With a width of 120, the grid shown and a margin of 3, the text has 120 - 1 - 6 = 113
    // pixels.
    const int room = table.columnWidth(column) - (table.showGrid() ? 1 : 0) - 2 * margin;
    return QFontMetricsF(table.font()).horizontalAdvance(text) <= room;
}

} // namespace

class TestKTableWidget : public QObject
{
    Q_OBJECT

private slots:
    // The signal spies find argument types by name, and the tests read Qt::CheckState back from
    // the recorded arguments, so the name has to be registered before the first spy is made.
    void initTestCase() { qRegisterMetaType<Qt::CheckState>("Qt::CheckState"); }

    void sixthTextCut_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString early = QStringLiteral("短备注\n第二行");
        // The first line feed is at index 25. The text is cut there and not at 20, so all 25
        // characters stay while "rest" and "more" go. Length alone cuts nothing, as the row of 40
        // characters without a line feed shows.
        const QString late = QString(25, QLatin1Char('a')) + "\n" + "rest\nmore";
        const QString exactly20 = QString(20, QLatin1Char('b')) + "\nafter";
        QTest::newRow("line feed before position 20 shows whole") << 5 << early << early;
        QTest::newRow("25 characters then a line feed is cut, the cut marked")
            << 5 << late << QString(25, QLatin1Char('a')) + QChar(0x2026);
        QTest::newRow("line feed exactly at 20 is cut, the cut marked")
            << 5 << exactly20 << QString(20, QLatin1Char('b')) + QChar(0x2026);
        QTest::newRow("no line feed") << 5 << QString(40, QLatin1Char('c')) << QString(40, QLatin1Char('c'));
        QTest::newRow("other columns are never cut") << 4 << late << late;
    }
    void sixthTextCut()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        KTableWidget table;
        table.setColumnCount(kHeader.size());
        QStringList texts = {"0", "1", "2", "3", "4", "5", "6"};
        texts[index] = text;
        addRow(table, texts, "k");
        QCOMPARE(table.item(0, index)->text(), shown);
        // The tooltip keeps the uncut text, so what the cell leaves out can still be read.
        QCOMPARE(table.item(0, index)->toolTip(), text);
        QCOMPARE(table.item(0, index)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
    }

    void rowKeys_data()
    {
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<int>("keyColumn");
        QTest::newRow("plain table: key on column 0") << false << 0;
        QTest::newRow("check column: key on column 1") << true << 1;
    }
    void rowKeys()
    {
        QFETCH(bool, checkable);
        QFETCH(int, keyColumn);
        KTableWidget table;
        table.setColumnCount(4);
        // Set before the rows are added. The check boxes take column 0 and shift the three texts
        // to columns 1 to 3, so the first text and the key stored on its item move to column 1
        // together.
        table.setCheckable(checkable);
        addRow(table, {"甲", "乙", "丙"}, "id-1");
        addRow(table, {"丁", "戊", "己"}, "id-2");
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.item(0, keyColumn)->data(Qt::UserRole).toString(), QStringLiteral("id-1"));
        QCOMPARE(table.item(1, keyColumn)->data(Qt::UserRole).toString(), QStringLiteral("id-2"));
        QCOMPARE(table.item(0, keyColumn)->text(), QStringLiteral("甲"));
        QVERIFY(!table.item(0, keyColumn + 1)->data(Qt::UserRole).isValid());
        QCOMPARE(rowBox(table, 0) != nullptr, checkable);
    }

    void cellWidgetsAndExtraTexts()
    {
        KTableWidget table;
        table.setColumnCount(3);
        auto *button = new QPushButton(QStringLiteral("详情"));
        // QPointer turns null when its object is deleted, which lets the test see the table
        // dispose of the widget without touching freed memory.
        QPointer<QPushButton> beyond = new QPushButton(QStringLiteral("多余"));
        // The widgets are keyed by the index of their text. Three columns hold texts 0 to 2, so
        // the text and the button at index 3 have no cell to go to.
        addRow(table, {"a", "b", "", "dropped"}, "k", {{2, button}, {3, beyond.data()}});
        QCOMPARE(table.cellWidget(0, 2), button);
        QVERIFY(table.item(0, 2) != nullptr);
        QCOMPARE(table.columnCount(), 3);
        // A widget for a text beyond the columns is not left ownerless.
        QVERIFY(beyond.isNull());
    }

    void insertAtIndex()
    {
        KTableWidget table;
        table.setColumnCount(1);
        addRow(table, {"first"}, "1");
        addRow(table, {"third"}, "3");
        QStringList texts{"second"};
        QString key = "2";
        // The new row takes index 1 and the old one moves to 2. Its key moves along, because it is
        // stored on the row's item and not by row number.
        table.insertRowByIndex(1, texts, key, {});
        QCOMPARE(table.item(1, 0)->text(), QStringLiteral("second"));
        QCOMPARE(table.item(2, 0)->data(Qt::UserRole).toString(), QStringLiteral("3"));
    }

    void fastStylesMatchWholeText()
    {
        KTableWidget table;
        table.setColumnCount(3);
        addRow(table, {"正常", "x", "y"}, "before");
        // Each entry maps a cell text to its background and its text colour, in that order. The
        // styles are applied as rows are inserted, so they have to be set first.
        table.setItemFastStyle({{QStringLiteral("正常"), {QColor("#E8F7EE"), QColor("#1FB46E")}},
                                {QStringLiteral("Late"), {QColor("#FDECEC"), QColor("#E84A4A")}}});
        // "正常了" merely starts with a key and "late" differs from "Late" in case; both stay
        // unstyled, since the whole text must match exactly.
        addRow(table, {"正常", "正常了", "late"}, "after");
        QCOMPARE(table.item(1, 0)->background().color(), QColor("#E8F7EE"));
        QCOMPARE(table.item(1, 0)->foreground().color(), QColor("#1FB46E"));
        QCOMPARE(table.item(1, 1)->background().style(), Qt::NoBrush);
        QCOMPARE(table.item(1, 2)->foreground().style(), Qt::NoBrush);
        // Rows inserted before keep their colours.
        QCOMPARE(table.item(0, 0)->background().style(), Qt::NoBrush);
    }

    void deleteAllRowsKeepsHeaderLabels()
    {
        KTableWidget table;
        table.setColumnCount(kHeader.size());
        table.setHorizontalHeaderLabels(kHeader);
        QSignalSpy spy(&table, &KTableWidget::signalCheckStatusChanged);
        // The table is already empty, yet the signal comes once, so a receiver cannot take it as
        // proof that rows were removed.
        table.deleteAllRows();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<Qt::CheckState>(), Qt::Unchecked);
        for (int i = 0; i < 3; ++i)
            addRow(table, {"a", "b"}, QString::number(i));
        table.deleteAllRows();
        QCOMPARE(table.rowCount(), 0);
        QCOMPARE(table.columnCount(), kHeader.size());
        // QTableWidget::clear() would delete the header items together with the cells; clearing
        // here has to leave them and the column count alone.
        QCOMPARE(headerLabels(table), kHeader);
        addRow(table, {"again"}, "k");
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("again"));
    }

    void fixedColumnWidth()
    {
        KTableWidget table;
        table.setColumnCount(3);
        table.setFixedColumnWidth(1, 120);
        QCOMPARE(table.horizontalHeader()->sectionResizeMode(1), QHeaderView::Fixed);
        QCOMPARE(table.columnWidth(1), 120);
        // Index 3 is one past the last of three columns and 7 is further out: both are ignored,
        // with no column added and no other column changed.
        table.setFixedColumnWidth(3, 80);
        table.setFixedColumnWidth(7, 80);
        QCOMPARE(table.columnCount(), 3);
        QCOMPARE(table.horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    }

    // A date and time or a phone number is not cut where the table has room:
    // its column widens to the text (a stretched one beyond its share, a
    // fixed one beyond its width), even when a long free text beside it
    // cannot be shown whole; a table too narrow keeps its layout.
    void cutColumnsWidenWithRoom_data()
    {
        QTest::addColumn<int>("tableWidth");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<bool>("noteWhole");
        const QString longNote = QStringLiteral("西湖区文三路一号门口东侧的停车场旁边第二栋楼三楼");
        QTest::newRow("room") << 760 << QString() << true << true;
        QTest::newRow("room beside a note that cannot fit") << 760 << longNote << true << false;
        // The fixed columns take 40 + 60 = 100, leaving at most 160 for five stretched ones, 32
        // each, far too little for a date and time of 19 characters.
        QTest::newRow("no room") << 260 << QString() << false << false;
    }
    void cutColumnsWidenWithRoom()
    {
        QFETCH(int, tableWidth);
        QFETCH(QString, note);
        QFETCH(bool, fits);
        QFETCH(bool, noteWhole);
        KTableWidget table;
        table.setColumnCount(7);
        table.setHorizontalHeaderLabels({"序号", "姓名", "性别", "入园时间", "备注", "状态", "手机号"});
        // The first and last columns are fixed and the others stretch, so the date and time tests
        // a stretched column and the phone number a fixed one.
        table.setFixedColumnWidth(0, 40);
        table.setFixedColumnWidth(6, 60);
        table.resize(tableWidth, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const QString when = QStringLiteral("2026-12-17 07:20:00");
        const QString phone = QStringLiteral("13800000001");
        addRow(table, {"1", "王", "男", when, note, "正常", phone}, "k");
        addRow(table, {"2", "李", "女", "", "", "", ""}, "k2");
        if (fits) {
            QTRY_VERIFY2(shownWhole(table, 0, 3), qPrintable(QString::number(table.columnWidth(3))));
            QTRY_VERIFY2(shownWhole(table, 0, 6), qPrintable(QString::number(table.columnWidth(6))));
            QCOMPARE(shownWhole(table, 0, 4), noteWhole || note.isEmpty());
            int total = 0;
            for (int c = 0; c < table.columnCount(); ++c)
                total += table.columnWidth(c);
            // The extra width has to come out of the other columns; a larger sum would make the
            // table scroll sideways.
            QVERIFY(total <= table.viewport()->width());
            // Shorter texts give the width back to the page's layout.
            table.deleteAllRows();
            // The 60 set by the caller has to be kept apart from the widened width, or there would
            // be nothing to return to once the long text is gone.
            QTRY_COMPARE(table.columnWidth(6), 60);
            QTRY_COMPARE(table.horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
        } else {
            // The fit runs queued after the rows came: let it run.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            // The expected values are also the ones in force before the fit runs. A retrying check
            // would pass at once and prove nothing, which is why the events are processed first.
            QCOMPARE(table.columnWidth(6), 60);
            QCOMPARE(table.horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
        }
    }

    // With the library's style sheet, a header is drawn whole or shortened
    // with "…", never cut at its start: a fixed column narrower than its
    // header widens to it where the table has room, and a table without
    // room shortens the header; an empty table does the same.
    void headersWholeOrMarked_data()
    {
        QTest::addColumn<int>("tableWidth");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("whole");
        QTest::newRow("room") << 760 << true << true;
        QTest::newRow("room, no rows") << 760 << false << true;
        // The three columns fixed at 60 take 180, which leaves at most 150 for the two stretched
        // ones, 75 each; at 760 there is 580 left to widen from.
        QTest::newRow("no room") << 330 << true << false;
        QTest::newRow("no room, no rows") << 330 << false << false;
    }
    void headersWholeOrMarked()
    {
        QFETCH(int, tableWidth);
        QFETCH(bool, rows);
        QFETCH(bool, whole);
        // Declared before the table, so it is destroyed after it and lasts for as long as the
        // header is measured.
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss"});
        KTableWidget table;
        const QStringList headers = {"姓名", "班级", "实际出勤天数", "正常出勤天数", "旷工天数"};
        table.setColumnCount(headers.size());
        table.setHorizontalHeaderLabels(headers);
        table.resize(tableWidth, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.deleteAllRows();
        if (rows)
            addRow(table, {"王老师", "大一班", "22", "20", "0"}, "1");
        for (int c = 2; c < headers.size(); ++c)
            table.setFixedColumnWidth(c, 60);
        QHeaderView *header = table.horizontalHeader();
        // Must hold in all four cases: no header may lose text without a mark. Passing true is
        // stricter and also reports headers shortened with "…", so that list is empty with room
        // and filled without.
        QTRY_VERIFY2(vktest::cutHeaderTexts(header).isEmpty(),
                     qPrintable(vktest::cutHeaderTexts(header).join("; ")));
        if (whole) {
            QTRY_VERIFY2(vktest::cutHeaderTexts(header, true).isEmpty(),
                         qPrintable(vktest::cutHeaderTexts(header, true).join("; ")));
            int total = 0;
            for (int c = 0; c < table.columnCount(); ++c)
                total += table.columnWidth(c);
            QVERIFY(total <= table.viewport()->width());
        } else {
            // Shortened, not whole.
            QVERIFY(!vktest::cutHeaderTexts(header, true).isEmpty());
        }
    }

    void constructorSettings()
    {
        KTableWidget table;
        QVERIFY(qobject_cast<KTableWidgetHorizontalHeaderView *>(table.horizontalHeader()));
        QCOMPARE(table.property("KTableWidget"), QVariant(true));
        QCOMPARE(table.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(table.selectionMode(), QAbstractItemView::NoSelection);
        QVERIFY(table.verticalHeader()->isHidden());
        // A text too long for its column loses its middle, so its start and end both stay
        // readable.
        QCOMPARE(table.textElideMode(), Qt::ElideMiddle);
    }

    void checkColumnAggregate()
    {
        KTableWidget table;
        table.setColumnCount(3);
        // Switched on before the rows are inserted, so that every row gets its check box.
        table.setCheckable(true);
        for (int i = 0; i < 3; ++i)
            addRow(table, {"name", "x"}, QStringLiteral("k%1").arg(i));
        auto *header = qobject_cast<KTableWidgetHorizontalHeaderView *>(table.horizontalHeader());
        QSignalSpy spy(&table, &KTableWidget::signalCheckStatusChanged);

        rowBox(table, 1)->setChecked(true);
        QCOMPARE(spy.last().at(0).value<Qt::CheckState>(), Qt::PartiallyChecked);
        QCOMPARE(header->checkState(), Qt::PartiallyChecked);

        // Starts as true, so a call that failed to write it would be noticed. The return value
        // tells that the table has a check column, not that all rows are checked, and is therefore
        // true here.
        bool all = true;
        QStringList keys;
        QVERIFY(table.getCheckedKeys(all, keys));
        QVERIFY(!all);
        QCOMPARE(keys, QStringList{"k1"});

        // From a mixed state the click checks every row, including the one already checked. The
        // second click below starts from the full state and clears them all.
        clickHeaderBox(table);
        for (int row = 0; row < 3; ++row)
            QVERIFY(rowBox(table, row)->isChecked());
        QCOMPARE(spy.last().at(0).value<Qt::CheckState>(), Qt::Checked);
        QCOMPARE(header->checkState(), Qt::Checked);
        // Emptied so that the expected list does not depend on whether the call appends to it or
        // replaces it.
        keys.clear();
        QVERIFY(table.getCheckedKeys(all, keys));
        QVERIFY(all);
        QCOMPARE(keys, (QStringList{"k0", "k1", "k2"}));

        clickHeaderBox(table);
        for (int row = 0; row < 3; ++row)
            QVERIFY(!rowBox(table, row)->isChecked());
        QCOMPARE(header->checkState(), Qt::Unchecked);
    }

    void checkedKeysWithoutCheckColumn()
    {
        KTableWidget plain;
        plain.setColumnCount(2);
        addRow(plain, {"a"}, "k");
        bool all = true;
        QStringList keys;
        // False means there is no check column. The outputs are left as they were, so all keeps
        // its initial true and must not be read after a false result.
        QVERIFY(!plain.getCheckedKeys(all, keys));
        QVERIFY(all);
        QVERIFY(keys.isEmpty());

        KTableWidget empty;
        empty.setCheckable(true);
        QVERIFY(empty.getCheckedKeys(all, keys));
        // With no rows nothing is unchecked, yet the answer is "not all", so an empty table does
        // not pass for a fully selected one.
        QVERIFY(!all);
        QVERIFY(keys.isEmpty());
    }

    void headerClickOnPlainTableChangesNoRow()
    {
        KTableWidget table;
        table.setColumnCount(2);
        addRow(table, {"a", "b"}, "k");
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // The same click that toggles all rows of a checkable table. Here it must neither create
        // check boxes nor alter the cells.
        clickHeaderBox(table);
        QVERIFY(table.cellWidget(0, 0) == nullptr);
        QCOMPARE(table.item(0, 0)->text(), QStringLiteral("a"));
        // Painting the header with and without the check box must not fail.
        table.setCheckable(true);
        // repaint() paints before it returns, unlike update(), so a failure while drawing the
        // check box shows inside this test.
        table.horizontalHeader()->viewport()->repaint();
    }
};

QTEST_MAIN(TestKTableWidget)
#include "test_ktablewidget.moc"

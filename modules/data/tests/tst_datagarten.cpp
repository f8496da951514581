// The kindergarten statistics page: which slices each reply gives (order,
// values, colours, labels), what a failed or partial reply keeps, hovering
// slices and legend entries, one request per program run, and the export.
#include "datatest.h"

#include "kdatagartenframe.h"
#include "kdatagartenpieslice.h"
#include "tablefit.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QFileDialog>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QPushButton>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QStandardPaths>

using namespace KMODDATA;
using namespace QtCharts;

// Opens the page's entry step to the tests and reads its pies back through the widget tree, so the
// checks see what the charts really hold.
class GartenPage : public KDataGartenFrame
{
public:
    using KDataGartenFrame::KDataGartenFrame;
    void enter() { enterFrame(); }

    // Gives null when no view has this name, the chart has no series, or its first series is not a
    // pie. slices() needs a name that gives a series.
    QPieSeries *series(const QString &view) const
    {
        auto *chartView = findChild<QChartView *>(view);
        return chartView ? qobject_cast<QPieSeries *>(chartView->chart()->series().value(0)) : nullptr;
    }
    // "name=value colour" per slice, in series order.
    QStringList slices(const QString &view) const
    {
        QStringList out;
        for (QPieSlice *slice : series(view)->slices()) {
            // A slice of another class is listed with the name "?", so the comparison fails with a
            // readable text.
            auto *own = qobject_cast<KDataGartenPieSlice *>(slice);
            // A value of 12.0 prints as 12. QColor::name() gives lower-case hex, so it is raised
            // to match the expected strings.
            out << QStringLiteral("%1=%2 %3")
                       .arg(own ? own->name() : QStringLiteral("?"))
                       .arg(slice->value())
                       .arg(slice->color().name(QColor::HexRgb).toUpper());
        }
        return out;
    }
};

namespace {

// Object names of the four chart views. The order counts: tests use index 1 for the sex chart and
// 3 for the scale chart, and pair the list with titles by position.
const QStringList kViews = {"parentsRelationFrame", "babySexFrame", "personnelRelationFrame",
                            "gartenScaleFrame"};

// The result is pasted in as it stands, so it must already be JSON text.
QByteArray reply(const QByteArray &result)
{
    return R"({"status":0,"result":)" + result + R"(,"message":"","debugMessage":""})";
}

// Each label array is matched by position with the array whose name has an added "s": 爸爸 has 4 and
// 妈妈 has 5.
const QByteArray kFull = reply(R"({"relation":["爸爸","妈妈"],"relations":[4,5],"sex":["男","女"],"sexs":[12,9],)"
                               R"("number":["教师"],"numbers":[7],"scale":["51-100"],"scales":[2]})");

// The text item a legend marker draws its label with, or null: the legend's
// items are private, so its descendants are searched for the label.
QGraphicsItem *labelItem(QLegend *legend, const QString &label)
{
    // Used as a queue: children join at the back, so items are searched level by level and the
    // first match wins. Labels within a legend should therefore differ.
    QList<QGraphicsItem *> pending = legend->childItems();
    while (!pending.isEmpty()) {
        QGraphicsItem *item = pending.takeFirst();
        // Both text item classes are tried. Only the full text matches, so a label drawn in
        // shortened form is not found and counts as cut.
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item)) {
            if (text->toPlainText() == label)
                return item;
        } else if (auto *simple = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item)) {
            if (simple->text() == label)
                return item;
        }
        pending += item->childItems();
    }
    return nullptr;
}

// The legend entries of a chart view not drawn whole inside the view, as
// "label: why"; empty when every one shows.
QStringList cutLegendEntries(QChartView *view)
{
    QStringList cut;
    QLegend *legend = view->chart()->legend();
    // Half a pixel of slack: an entry reaching the legend's right edge ends
    // on the view's at a fraction of a pixel.
    const QRectF inside = QRectF(view->viewport()->rect()).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (QLegendMarker *marker : legend->markers()) {
        QGraphicsItem *text = labelItem(legend, marker->label());
        // Without its text item the entry cannot be measured, so it is reported here and the null
        // pointer goes no further.
        if (text == nullptr) {
            cut << marker->label() + QStringLiteral(": no whole label");
            continue;
        }
        // The entry: its marker shape and its text.
        QGraphicsItem *entry = text->parentItem() ? text->parentItem() : text;
        // The item rectangles are in scene coordinates, while the limits are viewport pixels, so
        // both are mapped before they are compared.
        const QRectF drawn = view->viewportTransform().mapRect(entry->sceneBoundingRect());
        const QRectF textDrawn = view->viewportTransform().mapRect(text->sceneBoundingRect());
        // Tested before the position, because a hidden item still has a rectangle that may lie
        // inside the view.
        if (!marker->isVisible() || !text->isVisible())
            cut << marker->label() + QStringLiteral(": hidden");
        else if (!inside.contains(drawn) || !inside.contains(textDrawn))
            cut << QStringLiteral("%1: at %2,%3 %4x%5 in %6x%7")
                       .arg(marker->label())
                       .arg(drawn.x())
                       .arg(drawn.y())
                       .arg(drawn.width())
                       .arg(drawn.height())
                       .arg(view->viewport()->width())
                       .arg(view->viewport()->height());
    }
    return cut;
}

} // namespace

class TestDataGarten : public QObject
{
    Q_OBJECT

    DataTestRig rig;
    // These references are short names for parts of the rig. The rig must stay declared before
    // them, since members are initialised in order of declaration.
    vktest::PlatformServer &server = rig.server;
    QStringList &revealed = rig.revealed;
    vktest::ModalAnswers &dialogs = rig.dialogs;

private slots:
    // Qt Test calls initTestCase once at the start, init before each test function and data row,
    // and cleanupTestCase once at the end. As init waits for running requests, a late one is not
    // counted in the next test.
    void initTestCase() { rig.start(); }
    void init() { rig.reset(); }
    void cleanupTestCase() { rig.finish(); }

    // Before a reply arrives, each view already has its title and a pie series without slices.
    void emptyChartsShowTheirTitles()
    {
        GartenPage page;
        const QStringList titles = {"家长身份统计", "宝宝性别统计", "人员统计", "幼儿园规模统计"};
        for (int i = 0; i < kViews.size(); ++i) {
            auto *view = page.findChild<QChartView *>(kViews[i]);
            QVERIFY(view);
            QCOMPARE(view->chart()->title(), titles[i]);
            QCOMPARE(page.series(kViews[i])->count(), 0);
            QVERIFY(view->property("KDataHealthChartView").toBool());
        }
    }

    // Each row gives one reply result, the chart to read and its slices as slices() prints them.
    // Colours go by position in the chart, not by label.
    void slicesOfAReply_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("expected");
        // 401+ comes first in the reply but last in the chart. "huge" is no band, so its 9 is
        // dropped, and the four bands the reply lacks get 0.
        QTest::newRow("scale with two bands gives all six in band order")
            << QByteArray(R"({"scale":["401+","0-50","huge"],"scales":[2,5,9]})") << "gartenScaleFrame"
            << QStringList{"0-50=5 #2D4DC4",   "51-100=0 #40A9FF",  "101-200=0 #98E764",
                           "201-300=0 #FFE259", "301-400=0 #A4A0FF", "401+=2 #D3F261"};
        // One band label is enough to give the sex chart all six bands: the labels decide, not the
        // chart.
        QTest::newRow("band rule holds for any chart")
            << QByteArray(R"({"sex":["0-50"],"sexs":[1]})") << "babySexFrame"
            << QStringList{"0-50=1 #2D4DC4",   "51-100=0 #40A9FF",  "101-200=0 #98E764",
                           "201-300=0 #FFE259", "301-400=0 #A4A0FF", "401+=0 #D3F261"};
        // 女 is U+5973 and 男 is U+7537, so 女 comes first and takes the first colour, although the
        // reply lists it second.
        QTest::newRow("labels in code-unit order, not reply order")
            << QByteArray(R"({"sex":["男","女"],"sexs":[12,9]})") << "babySexFrame"
            << QStringList{"女=9 #2D4DC4", "男=12 #40A9FF"};
        // Three labels meet two values: c is left out rather than shown with 0.
        QTest::newRow("a label without a value is dropped")
            << QByteArray(R"({"relation":["a","b","c"],"relations":[1,2]})") << "parentsRelationFrame"
            << QStringList{"a=1 #2D4DC4", "b=2 #40A9FF"};
        // 妈妈 comes with 1 and later with 3; the later count replaces the earlier one, and they are
        // not added up to 4.
        QTest::newRow("a repeated label keeps its last count")
            << QByteArray(R"({"relation":["妈妈","爸爸","妈妈"],"relations":[1,2,3]})") << "parentsRelationFrame"
            << QStringList{"妈妈=3 #2D4DC4", "爸爸=2 #40A9FF"};
        // The palette has six colours, so the seventh label, g, takes the colour of a, and h takes
        // that of b.
        QTest::newRow("eight labels cycle the palette")
            << QByteArray(R"({"number":["a","b","c","d","e","f","g","h"],"numbers":[1,2,3,4,5,6,7,8]})")
            << "personnelRelationFrame"
            << QStringList{"a=1 #2D4DC4", "b=2 #40A9FF", "c=3 #98E764", "d=4 #FFE259",
                           "e=5 #A4A0FF", "f=6 #D3F261", "g=7 #2D4DC4", "h=8 #40A9FF"};
        // The label 3 is not a string and becomes an empty name; the value "x" is not a number and
        // is expected as 1. Neither pair is dropped.
        QTest::newRow("elements of the wrong type")
            << QByteArray(R"({"relation":[3,"b"],"relations":[1,"x"]})") << "parentsRelationFrame"
            << QStringList{"=1 #2D4DC4", "b=1 #40A9FF"};
    }
    void slicesOfAReply()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, view);
        QFETCH(QStringList, expected);
        GartenPage page;
        // The slot is called directly with the reply bytes, so the result can be checked at once,
        // without a request.
        page.slotRequestGartenInfoBack(reply(result));
        QCOMPARE(page.slices(view), expected);
        // Slices start with their labels hidden; hovering shows them.
        for (QPieSlice *slice : page.series(view)->slices())
            QVERIFY(!slice->isLabelVisible());
    }

    void labelIsNameAndCount()
    {
        GartenPage page;
        page.slotRequestGartenInfoBack(kFull);
        QPieSeries *sex = page.series("babySexFrame");
        // Index 1 is 男, because the slices are sorted by label.
        QCOMPARE(sex->slices().at(1)->label(), QStringLiteral("男 (12人 )"));
        // The count is cut to a whole number, not rounded: 7.9 shows as 7.
        QCOMPARE(KDataGartenPieSlice::labelFor("a", 7.9), QStringLiteral("a (7人 )"));
        // The label follows the value when the series changes.
        sex->slices().at(1)->setValue(30);
        // The new slice goes to the end, so index 1 is still 男, and the append is the series
        // change after which its label must read 30.
        sex->append(new KDataGartenPieSlice("x", 1, sex));
        QCOMPARE(sex->slices().at(1)->label(), QStringLiteral("男 (30人 )"));
    }

    // A part that is absent or of the wrong type empties its own chart, while a reply that fails
    // as a whole leaves all four charts as they were.
    void partialAndFailedReplies()
    {
        GartenPage page;
        page.slotRequestGartenInfoBack(kFull);
        // One joined string per chart, in the order of kViews, to compare with after each bad
        // reply.
        QStringList before;
        for (const QString &view : kViews)
            before << page.slices(view).join('|');

        // No "number": only the personnel chart empties.
        page.slotRequestGartenInfoBack(reply(R"({"relation":["爸爸","妈妈"],"relations":[4,5],"sex":["男","女"],)"
                                             R"("sexs":[12,9],"number":"x","scale":["51-100"],"scales":[2]})"));
        QCOMPARE(page.series("personnelRelationFrame")->count(), 0);
        QCOMPARE(page.slices("babySexFrame").join('|'), before[1]);
        QCOMPARE(page.slices("gartenScaleFrame").join('|'), before[3]);

        // Fills the personnel chart again, so that the saved slices hold for all four charts, and
        // clears the log so that only the failed replies below are counted.
        page.slotRequestGartenInfoBack(kFull);
        LogCapture::clear();
        page.slotRequestGartenInfoBack(R"({"status":-1,"result":null,"message":"统计失败","debugMessage":"db down"})");
        page.slotRequestGartenInfoBack("<html>502</html>");
        page.slotRequestGartenInfoBack(R"({"status":0,"result":[1]})");
        page.slotRequestGartenInfoBack(R"({"status":3,"result":{}})");
        // Both lines come from the reply with status -1: its message as critical and its
        // debugMessage as debug. The HTML text, the array result and status 3 log nothing.
        QCOMPARE(LogCapture::size(), 2);
        QCOMPARE(LogCapture::count(QtCriticalMsg, "统计失败"), 1);
        QCOMPARE(LogCapture::count(QtDebugMsg, "db down"), 1);
        for (int i = 0; i < kViews.size(); ++i)
            QCOMPARE(page.slices(kViews[i]).join('|'), before[i]);
    }

    // The hover signals are emitted by hand, so the page needs neither to be shown nor a real
    // mouse.
    void hoveringPullsTheSliceOut()
    {
        GartenPage page;
        page.slotRequestGartenInfoBack(kFull);
        QPieSeries *series = page.series("parentsRelationFrame");
        QPieSlice *slice = series->slices().at(0);
        emit series->hovered(slice, true);
        QVERIFY(slice->isExploded());
        QVERIFY(slice->isLabelVisible());
        emit series->hovered(slice, false);
        QVERIFY(!slice->isExploded());
        QVERIFY(!slice->isLabelVisible());
        // A hover without a slice must be ignored; the check is that the call returns.
        page.slotPieHovered(nullptr, true);

        // The legend entry does the same to its slice.
        auto *chart = page.findChild<QChartView *>("parentsRelationFrame")->chart();
        // value(1) gives null when there are fewer than two markers, and the next line then ends
        // the test before the marker is used.
        auto *marker = qobject_cast<QPieLegendMarker *>(chart->legend()->markers(series).value(1));
        QVERIFY(marker);
        emit marker->hovered(true);
        QVERIFY(marker->slice()->isExploded());
        QVERIFY(marker->slice()->isLabelVisible());
        emit marker->hovered(false);
        QVERIFY(!marker->slice()->isExploded());
    }

    // If each fill connected the click handler again, one click would log several lines. After
    // five fills of this chart, two markers clicked once must therefore give exactly two lines.
    void legendMarkersConnectedOnceHoweverOftenFilled()
    {
        GartenPage page;
        for (int i = 0; i < 3; ++i)
            page.slotRequestGartenInfoBack(kFull);
        auto *chart = page.findChild<QChartView *>("babySexFrame")->chart();
        const auto markers = chart->legend()->markers();
        // Each refill replaces the slices, so three fills still leave one marker for 女 and one for
        // 男.
        QCOMPARE(markers.size(), 2);
        // Refilling the other charts touches these markers too (same page).
        page.fillChart(chart, {{"男", 12}, {"女", 9}});
        page.fillChart(chart, {{"男", 12}, {"女", 9}});
        LogCapture::clear();
        for (QLegendMarker *marker : chart->legend()->markers())
            emit marker->clicked();
        QCOMPARE(LogCapture::size(), 2);
        QCOMPARE(LogCapture::count(QtDebugMsg, " 女 (9人 )"), 1);
        QCOMPARE(LogCapture::count(QtDebugMsg, " 男 (12人 )"), 1);
    }

    // At the size the main window gives the page by default, with the
    // program's style sheets, every legend entry of every chart is drawn
    // whole inside its view: the largest chart has six entries.
    void everyLegendEntryShowsAtTheDefaultSize_data()
    {
        QTest::addColumn<QByteArray>("result");
        // An empty result is the sign to enter the page and let the server supply the statistics.
        QTest::newRow("the demo's statistics") << QByteArray();
        // Six-digit counts make wide entries such as "妈妈 (486000人 )", which test the legend's room
        // harder than small counts.
        QTest::newRow("six entries each, large counts")
            << reply(R"({"relation":["爸爸","妈妈","爷爷","奶奶","外公","外婆"],)"
                     R"("relations":[412000,486000,73000,95000,38000,51000],"sex":["男","女"],"sexs":[538000,497000],)"
                     R"("number":["园长","教师","保育员","保健医","厨师","保安"],"numbers":[12000,160000,80,6,9,7],)"
                     R"("scale":["0-50","51-100","101-200","201-300","301-400","401+"],"scales":[3,5,8,4,2,1]})");
    }
    void everyLegendEntryShowsAtTheDefaultSize()
    {
        QFETCH(QByteArray, result);
        // Made before the page, so the style sheets are already in place when its layout is worked
        // out, and destroyed after it.
        const vktest::AppStyleSheets sheets({":/style/kshared_style.qss", ":/mod_data_style.qss"});
        GartenPage page;
        page.resize(vktest::defaultTabPageSize());
        page.show();
        // The positions checked below mean something only once the window is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (result.isEmpty())
            page.enter();
        else
            page.slotRequestGartenInfoBack(result);
        // Polled because the reply to enter() comes through the event loop; after the direct call
        // it holds at once.
        QTRY_COMPARE(page.series("gartenScaleFrame")->count(), 6);
        QTRY_VERIFY(requestsDone());
        // These two lines guard the test data: with fewer entries the legends could fit without
        // proving anything.
        QVERIFY(page.series("parentsRelationFrame")->count() >= 6);
        QVERIFY(page.series("personnelRelationFrame")->count() >= 5);
        for (const QString &name : kViews) {
            auto *view = page.findChild<QChartView *>(name);
            // cutLegendEntries() reports nothing for a legend without markers, so the number of
            // markers is checked first.
            QCOMPARE(view->chart()->legend()->markers().size(), page.series(name)->count());
            // Let the legend's layout settle.
            QTRY_VERIFY2(cutLegendEntries(view).isEmpty(),
                         qPrintable(name + ": " + cutLegendEntries(view).join(QStringLiteral("; "))
                                    + QStringLiteral(" (view %1x%2, legend at %3,%4 %5x%6)")
                                          .arg(view->width())
                                          .arg(view->height())
                                          .arg(view->chart()->legend()->geometry().x())
                                          .arg(view->chart()->legend()->geometry().y())
                                          .arg(view->chart()->legend()->geometry().width())
                                          .arg(view->chart()->legend()->geometry().height())));
        }
    }

    // The second enter() must not send a request, since the statistics are asked for only on the
    // first entry.
    void firstEntryAsksOnce()
    {
        GartenPage page;
        page.enter();
        page.enter();
        QTRY_COMPARE(page.series("babySexFrame")->count(), 2);
        QTRY_VERIFY(requestsDone());
        // The list holds one empty form: a single request without fields. A second request would
        // add another element, and the wait above gives it time to arrive.
        QCOMPARE(formsTo(server, "/statistics/getKindergartenInfo"), QList<QStringList>{QStringList()});
        QCOMPARE(server.requests().first().body, QByteArray());
        QCOMPARE(page.series("gartenScaleFrame")->count(), 6);
    }

    // The export asks for the password, downloads to the download folder and offers a save-as
    // dialog. Here that dialog is cancelled, yet the downloaded file stays and is revealed.
    void exportSendsPasswordAloneAndOffersSaveAs()
    {
        // Answers are looked up by class name, so the key needs the namespace. This one types the
        // password and accepts.
        dialogs.byClass["KSHARED::KServicePwdDlg"] = [](QDialog *d) {
            d->findChild<QLineEdit *>()->setText("123456");
            return int(QDialog::Accepted);
        };
        QString proposed;
        QString caption;
        // Notes what the dialog proposes, then cancels it. It holds references to locals of this
        // test, so it must not run later; rig.reset() drops it before the next test.
        dialogs.byClass["QFileDialog"] = [&](QDialog *d) {
            proposed = static_cast<QFileDialog *>(d)->selectedFiles().value(0);
            caption = d->windowTitle();
            return int(QDialog::Rejected);
        };
        GartenPage page;
        QTest::mouseClick(page.findChild<QPushButton *>("buttonExport"), Qt::LeftButton);
        const QString saved = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                                  .filePath("kindergarten_statistics.xls");
        // The reveal is the one event waited for. The checks below do not wait, so the request and
        // the dialog must be over by then.
        QTRY_COMPARE(revealed, QStringList{saved});
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().path, QByteArray("/statistics/downKindergartenInfoExcel"));
        QCOMPARE(server.requests().first().body, QByteArray("pwd=123456"));
        QCOMPARE(caption, QStringLiteral("save path"));
        QCOMPARE(proposed, saved);
        QVERIFY(QFileInfo::exists(saved));
    }

    // rig.reset() has emptied the answers, so nothing types a password. The only dialog seen is
    // the one asking for it: no save-as dialog follows.
    void cancelledPasswordSendsNothing()
    {
        GartenPage page;
        page.slotButtonExport();
        QCOMPARE(dialogs.seen, QStringList{"KSHARED::KServicePwdDlg"});
        QCOMPARE(LogCapture::count(QtWarningMsg, " 服务密码为空，或取消输入。"), 1);
        // Waits first, so that a request still on its way would be counted.
        QTRY_VERIFY(requestsDone());
        QCOMPARE(server.requestCount(), 0);
    }
};

// Creates the QApplication that widgets and charts need and runs the private slots as tests. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDataGarten)
#include "tst_datagarten.moc"

// The forms of the wall pages and the two dialogs: the object names, sizes,
// texts and properties the style sheet and the tests select on, and the
// gaps of the filter and count rows once laid out.
#include "monitortest.h"

#include "kbrightkitchenstoveallframe.h"
#include "kmonitorallframe.h"
#include "kmonitorareadialog.h"
#include "kmonitorimportentframe.h"
#include "kmonitorinfodialog.h"
#include "kmonitorvediosframe.h"

#include "kshared/kcombobox.h"
#include "kshared/kpushbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace KMODMONITOR;

namespace {

// Rows store these as plain int, cast where the row is made, so the column type and the QFETCH
// type agree.
enum Page { All, Kitchen, Importent };

// Each call builds a new page without a parent, so the returned pointer is its sole owner and
// frees it even when a failing check returns early from the test. A value other than All or
// Kitchen ends in the default branch, so a new enumerator needs its own case here.
std::unique_ptr<KMonitorWallFrame> makePage(int page)
{
    switch (page) {
    case All:
        return std::make_unique<KMonitorAllFrame>();
    case Kitchen:
        return std::make_unique<KBrightKitchenStoveAllFrame>();
    default:
        return std::make_unique<KMonitorImportentFrame>();
    }
}

template <class T>
T *child(QWidget *parent, const char *name)
{
    // The search goes through the whole tree below the parent and matches type as well as name. It
    // gives null when either differs, so a widget of the right name but another class counts as
    // missing.
    return parent->findChild<T *>(QLatin1String(name));
}

// Null gives false, so a missing widget fails the QVERIFY instead of crashing it. Only the limits
// are compared, not the current geometry, which lets the check work on a page that was never
// shown.
bool fixedAt(const QWidget *w, int width, int height)
{
    return w && w->minimumSize() == QSize(width, height) && w->maximumSize() == QSize(width, height);
}

// Horizontal gap between two laid-out siblings.
int gap(const QWidget *left, const QWidget *right)
{
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. A widget at x 0
    // with width 120 has right() 119; a neighbour at x 130 gives 130 - 119 - 1 = 10. Both widgets
    // need the same parent, since geometry() is relative to it.
    return right->geometry().left() - left->geometry().right() - 1;
}

} // namespace

class TestMonitorForms : public QObject
{
    Q_OBJECT

    vktest::PlatformServer server;

private slots:
    void initTestCase()
    {
        startMonitorTest(server);
        // Empty but good answers: no failure box may pop up over the forms.
        for (const char *path : {"/index/findCityByProvince", "/education/getAllKindergartens",
                                 "/video/getEducationVideoTree", "/video/listV2",
                                 "/video/listFollowV2"})
            server.setReply(path, envelope("[]"));
    }
    // Runs after each data row. Waiting here keeps a request started by one page from running on
    // into the next row.
    void cleanup() { QTRY_VERIFY(requestsDone()); }

    // The kitchen row expects the title of the all-cameras form on purpose. The label beside the
    // split box has a different object name on the important page, so the name is part of the row.
    void wallForm_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("splitLabel");
        QTest::newRow("all cameras") << int(All) << "KMonitorAllFrame" << QSize(845, 488) << "label";
        QTest::newRow("kitchen, same form") << int(Kitchen) << "KMonitorAllFrame" << QSize(845, 488)
                                            << "label";
        QTest::newRow("important cameras") << int(Importent) << "KMonitorImportentFrame"
                                           << QSize(882, 549) << "label_5";
    }
    // The page is never shown, so these are the values it has straight after construction. The
    // checks up to the manager button hold for all three pages; the rest apply to the important
    // page alone.
    void wallForm()
    {
        QFETCH(int, page);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QString, splitLabel);
        const auto w = makePage(page);
        QCOMPARE(w->windowTitle(), title);
        QCOMPARE(w->size(), size);

        QVERIFY(fixedAt(child<KSHARED::KComboBox>(w.get(), "cbCity"), 120, 26));
        QVERIFY(fixedAt(child<KSHARED::KComboBox>(w.get(), "cbCounty"), 120, 26));
        QVERIFY(fixedAt(child<KSHARED::KComboBox>(w.get(), "cbGarten"), 160, 26));
        auto *sure = child<KSHARED::KPushButton>(w.get(), "buttonSure");
        QVERIFY(fixedAt(sure, 100, 26));
        QVERIFY(sure->isFlat());
        QCOMPARE(sure->text(), QStringLiteral("确定"));
        auto *label = w->findChild<QLabel *>(splitLabel);
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("分屏数量"));
        auto *split = child<KSHARED::KComboBox>(w.get(), "cbSplitScreenCount");
        QVERIFY(split);
        QCOMPARE(split->currentText(), QStringLiteral("8"));
        auto *grid = child<KMonitorVediosFrame>(w.get(), "frame");
        QVERIFY(grid);
        // The accessor and the object name must lead to the same grid.
        QCOMPARE(grid, w->videosFrame());
        QCOMPARE(grid->frameShape(), QFrame::StyledPanel);
        QCOMPARE(grid->frameShadow(), QFrame::Raised);
        QCOMPARE(grid->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(grid->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

        auto *manager = child<KSHARED::KPushButton>(w.get(), "buttonManager");
        // The lookup happens before the branch because its absence is tested too: the other two
        // pages must have no such button.
        if (page != Importent) {
            QVERIFY(!manager);
            QVERIFY(fixedAt(split, 66, 28));
            return;
        }
        QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
        // Here only the height is fixed. The width starts at 66 but must be allowed to grow,
        // unlike on the other pages, where the box is 66 x 28 exactly.
        QCOMPARE(split->minimumSize(), QSize(66, 28));
        QCOMPARE(split->maximumHeight(), 28);
        QVERIFY(split->maximumWidth() > 66);
        QVERIFY(manager);
        QVERIFY(manager->isFlat());
        QCOMPARE(manager->minimumSize(), QSize(100, 28));
        QCOMPARE(manager->text(), QStringLiteral("管理区域"));
        QCOMPARE(child<QLabel>(w.get(), "labelImportent")->text(), QStringLiteral("重点园所数量："));
        QCOMPARE(child<QLabel>(w.get(), "labelImportentArea")->text(),
                 QStringLiteral("重点监控区域数量："));
        // No event loop has run since the page was made, so no reply can have filled the counts
        // yet.
        QVERIFY(child<QLabel>(w.get(), "labImportentCount")->text().isEmpty());
        QVERIFY(child<QLabel>(w.get(), "labImportentAreaCount")->text().isEmpty());
    }

    void rowGaps_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("splitGap");
        QTest::newRow("all cameras") << int(All) << 10;
        QTest::newRow("important cameras") << int(Importent) << 6;
    }
    // Positions mean nothing until a layout pass has run. The page is therefore shown and exposed
    // first, and activate() carries out a pass that is still pending before the first coordinate
    // is read.
    void rowGaps()
    {
        QFETCH(int, page);
        QFETCH(int, splitGap);
        const auto w = makePage(page);
        w->resize(1200, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->layout()->activate();

        auto *city = child<QWidget>(w.get(), "cbCity");
        auto *county = child<QWidget>(w.get(), "cbCounty");
        auto *garten = child<QWidget>(w.get(), "cbGarten");
        auto *sure = child<QWidget>(w.get(), "buttonSure");
        QCOMPARE(city->x(), 0);
        QCOMPARE(gap(city, county), 10);
        QCOMPARE(gap(county, garten), 10);
        QCOMPARE(gap(garten, sure), 14);
        auto *label = child<QWidget>(w.get(), page == Importent ? "label_5" : "label");
        QCOMPARE(gap(label, child<QWidget>(w.get(), "cbSplitScreenCount")), splitGap);
        if (page != Importent) {
            // The 30 px spacer; a box layout puts no spacing beside a spacer.
            QCOMPARE(gap(sure, label), 30);
            return;
        }
        QCOMPARE(gap(sure, label), 30);
        auto *manager = child<QWidget>(w.get(), "buttonManager");
        // The last pixel column is width - 1, so at width 1200 the button must end at 1199, flush
        // with the page's edge.
        QCOMPARE(manager->geometry().right(), w->width() - 1);
        auto *kids = child<QWidget>(w.get(), "labelImportent");
        auto *kidsCount = child<QWidget>(w.get(), "labImportentCount");
        auto *areas = child<QWidget>(w.get(), "labelImportentArea");
        QCOMPARE(gap(kids, kidsCount), 6);
        QCOMPARE(gap(kidsCount, areas), 30);
        // The items in the first row differ in height, 26 and 28 among them, so the row ends at
        // the lowest bottom edge and not at that of a particular widget.
        int firstRowBottom = 0;
        for (QWidget *item : {city, county, garten, sure, label, manager,
                              child<QWidget>(w.get(), "cbSplitScreenCount")})
            firstRowBottom = qMax(firstRowBottom, item->geometry().bottom());
        // bottom() is the last pixel line inside a widget, so + 1 is the first free line and 15 is
        // the gap. With a row bottom of 27 the second row starts at 43.
        QCOMPARE(kids->y(), firstRowBottom + 1 + 15);
    }

    void infoDialogForm()
    {
        KMonitorInfoDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("KMonitorInfoDialog"));
        QCOMPARE(dialog.size(), QSize(260, 95));
        auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
        QVERIFY(grid);
        // QGridLayout::spacing() gives a value only when horizontal and vertical spacing are
        // equal, and -1 otherwise, so this one check covers both.
        QCOMPARE(grid->spacing(), 6);
        QCOMPARE(grid->contentsMargins(), QMargins(11, 11, 11, 11));
        QTextEdit *text = child<QTextEdit>(&dialog, "textEdit");
        QCOMPARE(text, dialog.textEdit());
        QVERIFY(text->isReadOnly());
        // An unset property reads as false, so this fails both when the property is missing and
        // when it is off.
        QCOMPARE(text->property("KMonitorInfo_textedit").toBool(), true);
        QCOMPARE(text->toPlainText(),
                 QStringLiteral("点击视频右上角“+”或“×”按钮，可以将视频区域添加或者移出“重点监控区域”。"));
    }

    void areaDialogForm()
    {
        KMonitorAreaDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("KMODMONITOR__KMonitorAreaDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("KMonitorAreaDialog"));
        QCOMPARE(dialog.size(), QSize(505, 448));
        auto *tree = child<QTreeWidget>(&dialog, "treeWidget");
        QCOMPARE(tree, dialog.treeWidget());
        QCOMPARE(tree->columnCount(), 1);
        QVERIFY(tree->header()->isHidden());
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(tree->property("KMonitorAreaDialog_tree_widget").toBool(), true);
        // A layout is a QObject as well, so the same lookup finds it by name.
        auto *row = child<QHBoxLayout>(&dialog, "horizontalLayout");
        QVERIFY(row);
        QCOMPARE(row->spacing(), 100);
        auto *cancel = child<KSHARED::KPushButton>(&dialog, "buttonCancel");
        auto *ok = child<KSHARED::KPushButton>(&dialog, "buttonOk");
        QVERIFY(fixedAt(cancel, 160, 30));
        QVERIFY(fixedAt(ok, 160, 30));
        QVERIFY(cancel->isFlat() && ok->isFlat());
        QCOMPARE(cancel->text(), QStringLiteral("取消"));
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        // Qt turns autoDefault on for push buttons inside a QDialog, so it has to be switched off
        // explicitly. With it on, Enter could press this button.
        QVERIFY(!ok->autoDefault());
        // Both button properties carry the name of another dialog. Selectors match the exact text,
        // so renaming them here alone would lose the style.
        QCOMPARE(cancel->property("KNoticeSelectGartenDialog_cancel_button").toBool(), true);
        QCOMPARE(ok->property("KNoticeSelectGartenDialog_ok_button").toBool(), true);
    }
};

QTEST_MAIN(TestMonitorForms)
#include "tst_monitorforms.moc"

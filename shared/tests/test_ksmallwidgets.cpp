// Small widgets: flow placement and heights, the closable item's title and
// close signal, the chart callout's geometry and dragging, the date edit.
#include "kshared/kcallout.h"
#include "kshared/kclosableflowitemframe.h"
#include "kshared/kdateedit.h"
#include "kshared/kflowlayout.h"

#include <QGraphicsSceneMouseEvent>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QtCharts/QChart>
#include <QtTest>

using namespace KSHARED;

namespace {

// Fixed in both directions, so the size hint and the minimum size are both exactly w by h and the
// expected positions follow from plain sums.
QSpacerItem *box(int w, int h)
{
    return new QSpacerItem(w, h, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QList<QPoint> positions(KFlowLayout &layout)
{
    QList<QPoint> out;
    for (int i = 0; i < layout.count(); ++i)
        out << layout.itemAt(i)->geometry().topLeft();
    return out;
}

// Global because a Qt message handler is a plain function pointer and cannot carry state; the test
// clears it before installing the handler.
QStringList g_warnings;

void collectWarning(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Two comparisons rather than an ordering: QtInfoMsg has the highest value in the enum, above
    // QtFatalMsg, so a "not below warning" test would let it through.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

// The using lines inherit the constructors and make the mouse handlers public, so events can be
// handed straight to the item without a scene or view.
class DraggableCallout : public KCallout
{
public:
    using KCallout::KCallout;
    using KCallout::mouseMoveEvent;
    using KCallout::mousePressEvent;
};

} // namespace

class TestKSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void flowPlacement_data()
    {
        QTest::addColumn<QList<QSize>>("items");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("placed");
        QTest::addColumn<int>("height");
        // The second item starts at 100 + 10 = 110 and ends at 210. The third would start at 220
        // and end at 320, past 250, so it goes to y = 20 + 10 = 30, and the height is 30 + 20 =
        // 50.
        QTest::newRow("third item wraps to a second row")
            << QList<QSize>{{100, 20}, {100, 20}, {100, 20}} << 250
            << QList<QPoint>{{0, 0}, {110, 0}, {0, 30}} << 50;
        // The wide item would end at 60 + 400 = 460 and wraps to y = 30; what follows cannot fit
        // beside it and wraps to 30 + 30 + 10 = 70.
        QTest::newRow("item wider than the row stands alone")
            << QList<QSize>{{50, 20}, {400, 30}, {50, 20}} << 250
            << QList<QPoint>{{0, 0}, {0, 30}, {0, 70}} << 90;
        // An item wraps only when its row already holds something; otherwise a wide first item
        // would leave an empty row above it.
        QTest::newRow("wide first item stays in the first row")
            << QList<QSize>{{400, 20}, {50, 20}} << 250 << QList<QPoint>{{0, 0}, {0, 30}} << 50;
        // The next row starts below the tallest item, at 40 + 10 = 50, not below the last one
        // placed, which would give 30.
        QTest::newRow("row height is the tallest item")
            << QList<QSize>{{100, 40}, {100, 20}, {100, 20}} << 250
            << QList<QPoint>{{0, 0}, {110, 0}, {0, 50}} << 70;
    }
    void flowPlacement()
    {
        QFETCH(QList<QSize>, items);
        QFETCH(int, width);
        QFETCH(QList<QPoint>, placed);
        QFETCH(int, height);
        KFlowLayout layout(0, 10, 10);
        for (const QSize &s : items)
            layout.addItem(box(s.width(), s.height()));
        QCOMPARE(layout.heightForWidth(width), height);
        // Measuring places nothing.
        for (int i = 0; i < layout.count(); ++i)
            QCOMPARE(layout.itemAt(i)->geometry(), QRect());
        layout.setGeometry(QRect(0, 0, width, height));
        QCOMPARE(positions(layout), placed);
    }

    void flowMarginsAndEmptyLayout()
    {
        KFlowLayout empty(7, 10, 10);
        // Without items only the margins are left, 7 above and 7 below, whatever the width.
        QCOMPARE(empty.heightForWidth(100), 14);
        QCOMPARE(empty.heightForWidth(900), 14);
        QVERIFY(empty.hasHeightForWidth());
        QCOMPARE(empty.expandingDirections(), Qt::Orientations());

        KFlowLayout layout(5, 10, 10);
        layout.addItem(box(100, 20));
        layout.addItem(box(60, 30));
        // The largest width and the largest height are taken separately, 100 and 30 from different
        // items, plus 5 on both sides. Items may wrap, so the widths are not added up.
        QCOMPARE(layout.minimumSize(), QSize(110, 40));
        QCOMPARE(layout.sizeHint(), layout.minimumSize());
        layout.setGeometry(QRect(0, 0, 300, 100));
        QCOMPARE(positions(layout), (QList<QPoint>{{5, 5}, {115, 5}}));
    }

    void flowItemAccess()
    {
        KFlowLayout layout(0, 1, 1);
        QSpacerItem *a = box(1, 1);
        layout.addItem(a);
        QVERIFY(layout.itemAt(-1) == nullptr);
        QVERIFY(layout.itemAt(1) == nullptr);
        QVERIFY(layout.takeAt(5) == nullptr);
        QCOMPARE(layout.itemAt(0), a);
        QCOMPARE(layout.takeAt(0), a);
        QCOMPARE(layout.count(), 0);
        // takeAt() hands the item over to the caller, so the layout no longer deletes it.
        delete a;
    }

    void flowSpacingFromEnvironment()
    {
        KFlowLayout loose;
        QCOMPARE(loose.horizontalSpacing(), -1);
        QWidget parent;
        auto *layout = new KFlowLayout(&parent);
        // Compared with the parent's own style instead of a number, because the spacing differs
        // between styles.
        QCOMPARE(layout->horizontalSpacing(),
                 parent.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &parent));
        QCOMPARE(layout->verticalSpacing(),
                 parent.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &parent));
        // Widget items take the style's push-button spacing.
        auto *a = new QPushButton("a", &parent);
        auto *b = new QPushButton("b", &parent);
        layout->addWidget(a);
        layout->addWidget(b);
        layout->setGeometry(QRect(0, 0, 1000, 200));
        QVERIFY(b->x() >= a->x() + a->sizeHint().width());
    }

    void closableItem()
    {
        const QString longTitle = QStringLiteral("一个非常非常非常长的幼儿园名称用于测试省略");
        KClosableFlowItemFrame item(longTitle);
        auto *label = item.findChild<QLabel *>(QStringLiteral("labelItemTitle"));
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->text().size() < longTitle.size());
        QCOMPARE(label->toolTip(), longTitle);
        QCOMPARE(item.size(), QSize(190, 28));

        KClosableFlowItemFrame shortItem(QStringLiteral("小班"));
        QCOMPARE(shortItem.findChild<QLabel *>(QStringLiteral("labelItemTitle"))->text(), QStringLiteral("小班"));

        QVERIFY(!item.getData().isValid());
        item.setData(42);
        QCOMPARE(item.getData().toInt(), 42);

        // A child is visible only while its parent is, so the owner must be shown for the last
        // check to mean anything. The click emits the signal and leaves the item in place;
        // removing it is up to the receiver.
        QWidget owner;
        auto *child = new KClosableFlowItemFrame(QStringLiteral("a"), &owner);
        owner.show();
        QSignalSpy closed(child, &KClosableFlowItemFrame::signalClosed);
        child->findChild<QPushButton *>(QStringLiteral("buttonClose"))->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(child->isVisible());
    }

    void calloutGeometry()
    {
        QtCharts::QChart chart;
        auto *callout = new KCallout(&chart);
        QCOMPARE(callout->parentItem(), &chart);
        callout->setText(QStringLiteral("12人"));
        const QRectF text = callout->textRect();
        QVERIFY(text.width() > 0);
        // The text is centred on the item's origin in x and starts half its height below it in y.
        // A 40 by 16 text lies at (-20, 8), and its bubble, 5 larger on each side, at (-25, 3)
        // with size 50 by 26.
        QCOMPARE(text.left(), -text.width() / 2);
        QCOMPARE(text.top(), text.height() / 2);
        QCOMPARE(callout->bubbleRect(), text.adjusted(-5, -5, 5, 5));

        callout->setAnchor(QPointF(300, -80));
        // setAnchor() does not move the item; updateGeometry() does. While the position is the
        // origin, item and chart coordinates coincide, so the anchor appears unchanged as the
        // right and top of the bounds.
        QCOMPARE(callout->pos(), QPointF());
        const QRectF bounds = callout->boundingRect();
        QCOMPARE(bounds.right(), 300.0);
        QCOMPARE(bounds.top(), -80.0);
        QCOMPARE(bounds.left(), callout->bubbleRect().left());
        QCOMPARE(bounds.bottom(), callout->bubbleRect().bottom());
        callout->updateGeometry();
        QCOMPARE(callout->pos(), QPointF(300, -80));

        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.translate(200, 100);
        // Option and widget are null, so paint() has to work from the painter and the item's own
        // state.
        callout->paint(&painter, nullptr, nullptr);
    }

    void calloutDragsWithLeftButtonOnly_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<QPointF>("pos");
        QTest::newRow("left button moves it") << int(Qt::LeftButton) << QPointF(130, 70);
        QTest::newRow("right button leaves it") << int(Qt::RightButton) << QPointF(100, 50);
    }
    void calloutDragsWithLeftButtonOnly()
    {
        QFETCH(int, button);
        QFETCH(QPointF, pos);
        DraggableCallout callout(nullptr);
        callout.setText(QStringLiteral("x"));
        callout.setAnchor(QPointF(100, 50));
        callout.updateGeometry();

        QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
        press.setButton(Qt::MouseButton(button));
        press.setButtons(Qt::MouseButtons(button));
        press.setPos(QPointF(2, 3));
        // A new event starts out accepted, so without this the check after the handler would pass
        // whatever the handler did.
        press.setAccepted(false);
        callout.mousePressEvent(&press);
        QVERIFY(press.isAccepted());

        QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
        move.setButtons(Qt::MouseButtons(button));
        // The drag distance is the position less the button-down position: (32, 23) - (2, 3) =
        // (30, 20), which takes the item from (100, 50) to (130, 70).
        move.setButtonDownPos(Qt::MouseButton(button), QPointF(2, 3));
        move.setPos(QPointF(32, 23));
        callout.mouseMoveEvent(&move);
        QCOMPARE(callout.pos(), pos);
        // The move event also starts out accepted, so the right button's row passes only if the
        // handler ignores it explicitly.
        QCOMPARE(move.isAccepted(), button == Qt::LeftButton);
    }

    // The library's sheet, applied with the widget kit on screen, parses.
    void libraryStyleSheetParses()
    {
        QFile file(QStringLiteral(":/style/kshared_style.qss"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString sheet = QString::fromUtf8(file.readAll());
        // An empty or wrong sheet would also parse without a warning, so the content is checked
        // first.
        QVERIFY(sheet.contains("KClosableFlowItemFrame_label_title"));
        g_warnings.clear();
        QtMessageHandler previous = qInstallMessageHandler(collectWarning);
        qApp->setStyleSheet(sheet);
        {
            // The inner scope destroys the window while the sheet is still applied and messages
            // are still collected; grab() renders the widgets, so their rules are really used.
            QWidget window;
            auto *layout = new QVBoxLayout(&window);
            layout->addWidget(new KDateEdit);
            layout->addWidget(new KClosableFlowItemFrame(QStringLiteral("标签")));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.grab();
        }
        qApp->setStyleSheet(QString());
        qInstallMessageHandler(previous);
        for (const QString &w : qAsConst(g_warnings))
            QVERIFY2(!w.contains("parse", Qt::CaseInsensitive), qPrintable(w));
    }

    void dateEdit()
    {
        KDateEdit edit;
        QCOMPARE(edit.property("KDateEdit"), QVariant(true));
        QVERIFY(!edit.calendarPopup());
    }
};

QTEST_MAIN(TestKSmallWidgets)
#include "test_ksmallwidgets.moc"

// Combo boxes: the text colour that follows the current entry, the tool tip,
// a click on the read-only text field opening the list, the delegate's icon
// place, and the checkable box's list window.
#include "kshared/itemdelegate.h"
#include "kshared/kcombobox.h"
#include "kshared/kcombocheckablebox.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest>

using namespace KSHARED;

namespace {

// The override counts and does not call the base, so no real list window opens during the tests.
// It relies on showPopup being virtual: the count shows that the box itself asked for its list.
class CountingCombo : public KComboBox
{
public:
    int popups = 0;
    using KComboBox::KComboBox;
    void showPopup() override { ++popups; }
};

// Cuts the text between the first "color:" and the next semicolon. In "color:#222222;" the match
// is at 0 and the semicolon at 13, so 7 characters from position 6 give "#222222". Spaces are not
// trimmed, and an earlier "background-color:" would match first.
QString sheetColor(const QComboBox &box)
{
    const QString sheet = box.styleSheet();
    const int at = sheet.indexOf("color:");
    return at < 0 ? QString() : sheet.mid(at + 6, sheet.indexOf(';', at) - at - 6);
}

} // namespace

class TestKComboBox : public QObject
{
    Q_OBJECT

private slots:
    void colourFollowsEntry()
    {
        KComboBox box;
        box.addItem(QStringLiteral("全部"));
        box.addItem(QStringLiteral("请选择"));
        // No index has been set yet: adding the first entry to an empty combo box makes it
        // current, and that alone must set the colour.
        QCOMPARE(sheetColor(box), QStringLiteral("#9999A6"));
        box.setCurrentIndex(1);
        QCOMPARE(sheetColor(box), QStringLiteral("#9999A6"));
        QCOMPARE(box.toolTip(), QStringLiteral("请选择"));

        // The second argument is the item data. Data 3 gets no colour of its own in this test, so
        // row 2 shows the ordinary dark colour.
        box.addItem(QStringLiteral("阳光幼儿园"), 3);
        box.addItem(QStringLiteral("异常"), 5);
        box.addItem(QStringLiteral("文字数据"), QStringLiteral("abc"));
        box.setCurrentIndex(2);
        QCOMPARE(sheetColor(box), QStringLiteral("#222222"));

        // The key is the item data, not the row: the entry with data 5 stands at row 3.
        box.setItemColor(5, QStringLiteral("#E84A4A"));
        box.setCurrentIndex(3);
        QCOMPARE(sheetColor(box), QStringLiteral("#E84A4A"));
        // Choosing the current entry again changes nothing.
        box.setItemColor(5, QStringLiteral("#00FF00"));
        box.setCurrentIndex(3);
        QCOMPARE(sheetColor(box), QStringLiteral("#E84A4A"));

        // Data that is no integer counts as 0.
        box.setItemColor(0, QStringLiteral("#123456"));
        box.setCurrentIndex(4);
        QCOMPARE(sheetColor(box), QStringLiteral("#123456"));

        // Clearing moves the index to -1, where there is no entry to take a colour or tip from, so
        // both must fall back.
        box.clear();
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(sheetColor(box), QStringLiteral("#9999A6"));
        QVERIFY(box.toolTip().isEmpty());
    }

    void clickOnTextFieldOpensList()
    {
        CountingCombo box;
        box.addItem(QStringLiteral("一"));
        auto *edit = box.findChild<QLineEdit *>(QStringLiteral("edt"));
        QVERIFY(edit != nullptr);
        QVERIFY(edit->isReadOnly());
        QCOMPARE(box.lineEdit(), edit);
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
        // A release carries the button that went up but no held buttons. sendEvent delivers it
        // before returning, so the count can be checked at once.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &release);
        QCOMPARE(box.popups, 1);
        // This release goes to the box instead of its text field, and must add one more request,
        // from 1 to 2.
        QMouseEvent onBox(QEvent::MouseButtonRelease, QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &onBox);
        QCOMPARE(box.popups, 2);
    }

    void settings()
    {
        KComboBox box;
        // Comparing with QVariant(true) also fails when the property was never set, because a
        // missing property reads as an invalid variant.
        QCOMPARE(box.property("KComboBox"), QVariant(true));
        QCOMPARE(box.lineEdit()->property("KComboBox_QLineEdit"), QVariant(true));
        QCOMPARE(box.view()->textElideMode(), Qt::ElideRight);
        QVERIFY(dynamic_cast<ItemDelegate *>(box.itemDelegate()) != nullptr);
        // Painting on screen would leave the widget blank under X11.
        QVERIFY(!box.testAttribute(Qt::WA_PaintOnScreen));
    }

    void deleteIconPlace_data()
    {
        QTest::addColumn<QRect>("entry");
        QTest::addColumn<QRect>("icon");
        // The icon is 9 by 9 and starts 30 pixels before the entry's right end: 0 + 200 - 30 =
        // 170. It is centred in height, (28 - 9) / 2 = 9 in integers. The second row gives 10 +
        // 120 - 30 = 100 and 40 + (30 - 9) / 2 = 50.
        QTest::newRow("28 high") << QRect(0, 0, 200, 28) << QRect(170, 9, 9, 9);
        QTest::newRow("odd height rounds toward zero") << QRect(10, 40, 120, 30) << QRect(100, 50, 9, 9);
    }
    void deleteIconPlace()
    {
        QFETCH(QRect, entry);
        QFETCH(QRect, icon);
        QCOMPARE(ItemDelegate::deleteIconRect(entry), icon);
    }

    void delegatePaintsEntries()
    {
        KComboBox box;
        box.addItem(QStringLiteral("很长很长的幼儿园名称"), 1);
        QImage image(200, 28, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | QStyle::State_HasFocus;
        box.itemDelegate()->paint(&painter, option, box.model()->index(0, 0));
        // The painter must let go of the image before the image is compared.
        painter.end();
        // This proves that something was drawn over the white, not what it looks like.
        QVERIFY(image != [] { QImage blank(200, 28, QImage::Format_ARGB32); blank.fill(Qt::white); return blank; }());
    }

    void checkableListOpensBelowAndHidesOnFocusOut()
    {
        QWidget window;
        window.resize(400, 300);
        auto *box = new KComboCheckableBox(&window);
        box->setGeometry(30, 40, 205, 32);
        window.show();
        // The list is placed in global coordinates, so the window must be on screen before its
        // position is used.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *list = box->findChild<QListWidget *>();
        QVERIFY(list != nullptr);
        QVERIFY(list->isHidden());
        QVERIFY(list->isWindow());
        QVERIFY(list->windowFlags() & Qt::FramelessWindowHint);

        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QVERIFY(list->isVisible());
        QCOMPARE(list->size(), QSize(205, 300));
        // The bottom of a QRect is top + height - 1, so for a box 32 high this is the point (0,
        // 31), and the list starts on the box's last pixel row.
        QCOMPARE(list->pos(), box->mapToGlobal(box->rect().bottomLeft()));

        // The event is made by hand so that the result does not depend on how the window manager
        // hands out focus.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(list, &out);
        QVERIFY(list->isHidden());
        QCOMPARE(box->property("KComboCheckableBox_back_frame"), QVariant(true));
    }
};

QTEST_MAIN(TestKComboBox)
#include "test_kcombobox.moc"

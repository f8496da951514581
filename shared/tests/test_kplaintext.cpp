// Texts that come from the server (names in the breadcrumb and dialog
// titles, messages in notices and questions, tooltips of cells, combo boxes
// and chosen items) are shown as plain text: markup in a kindergarten name
// must neither run nor stretch the window.
#include "kshared/kclosableflowitemframe.h"
#include "kshared/kcombobox.h"
#include "kshared/kdialog.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmessagequestiondialog.h"
#include "kshared/kmodalseam.h"
#include "kshared/kprogressivecontentframe.h"
#include "kshared/kprogressiveframe.h"
#include "kshared/ktablewidget.h"

#include <QAbstractItemView>
#include <QHoverEvent>
#include <QTextDocument>
#include <QToolTip>

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QtTest>

using namespace KSHARED;

namespace {

// Hands widgets a string with markup and reads back how they would show it. For labels, the one
// holding the raw string is found and must be in plain text format; for tooltips, the text Qt
// would render is worked out and must equal the original. Modal dialogs are caught by a callback
// set through SetModalAnswerer, which inspects the dialog and returns its answer, and cleanup
// takes that callback away again.
const QString kMarkup = QStringLiteral("<img width=2000><b>阳光幼儿园</b>");

// The label of widget that shows the text, if any.
QLabel *labelShowing(QWidget *widget, const QString &text)
{
    // QLabel::text returns the string as it was set, tags included, so the raw markup matches in
    // either format.
    for (QLabel *label : widget->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

void checkPlain(QWidget *widget)
{
    QLabel *label = labelShowing(widget, kMarkup);
    QVERIFY(label != nullptr);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The markup asks for an image 2000 wide, so a size hint under 600 shows that the tag was not
    // laid out.
    QVERIFY2(label->sizeHint().width() < 600, qPrintable(QString::number(label->sizeHint().width())));
}

// The text a tooltip shows for what it was given: a tooltip takes what
// looks like markup as rich text.
QString shownToolTip(const QString &tip)
{
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    // A tip with raw tags comes back without them and fails the comparison; one whose tags are
    // escaped comes back as the original text.
    document.setHtml(tip);
    return document.toPlainText();
}

class TitledPage : public KProgressiveContentFrame
{
public:
    explicit TitledPage(const QString &title) { setTitle(title); }
};

class TitledDialog : public KDialog
{
public:
    TitledDialog()
    {
        auto *layout = new QVBoxLayout(this);
        createTitleFrame(kMarkup, layout, 32);
    }
};

} // namespace

class TestKPlainText : public QObject
{
    Q_OBJECT

private slots:
    // The answerers capture locals of their test by reference, so none may stay set after that
    // test returns.
    void cleanup() { SetModalAnswerer({}); }

    void breadcrumb()
    {
        KProgressiveFrame frame;
        frame.setDefaultFrame(new TitledPage(QStringLiteral("幼儿园列表")));
        frame.goDeepFrame(new TitledPage(kMarkup));
        checkPlain(&frame);
    }

    void notice()
    {
        KMessageBox box(KMessageBox_Warning, kMarkup, nullptr);
        checkPlain(&box);
    }

    void sharedNotice()
    {
        bool checked = false;
        // The checks sit in a void helper because QVERIFY returns without a value, which a lambda
        // returning int does not allow; checked then proves that the answerer ran at all.
        SetModalAnswerer([&](QDialog *dialog) {
            checkPlain(dialog);
            checked = true;
            return 1;
        });
        KSingleton<KMessageBox>::_instance().infomation(KMessageBox_Message, kMarkup);
        QVERIFY(checked);
    }

    void question()
    {
        KMessageQuestionDialog dialog(kMarkup, QStringLiteral("提示"));
        checkPlain(&dialog);
    }

    void dialogTitle()
    {
        TitledDialog dialog;
        checkPlain(&dialog);
    }

    // A server text as a tooltip shows word for word, markup included.
    void toolTips_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        const QStringList places = {"table cell", "combo box", "combo list", "chosen item"};
        // Besides tags, the texts hold a bare less-than sign and ampersand, a line break and a run
        // of two spaces, which HTML would collapse into one.
        const QStringList texts = {kMarkup, QStringLiteral("<b>x</b>"), QStringLiteral("a < b & c"),
                                   QStringLiteral("<p>甲\n乙</p>"), QStringLiteral("<i>两个  空格</i>")};
        for (const QString &place : places)
            for (const QString &text : texts)
                QTest::newRow(qPrintable(QString(place + ": " + text).replace(QLatin1Char('\n'), QLatin1String("\\n"))))
                    << place << text;
    }
    void toolTips()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        QString tip;
        if (where == "table cell") {
            KTableWidget table;
            table.setColumnCount(2);
            QStringList texts{QStringLiteral("1"), text};
            QString key;
            table.insertRowContent(texts, key, {});
            tip = table.item(0, 1)->toolTip();
        } else if (where == "combo box" || where == "combo list") {
            KComboBox box;
            box.addItem(QStringLiteral("全部"));
            box.addItem(text);
            box.setCurrentIndex(1);
            tip = box.toolTip();
            if (where == "combo list") {
                box.show();
                QVERIFY(QTest::qWaitForWindowExposed(&box));
                // The tip of the list is brought up by a hover event sent to the view by hand,
                // after the row under test is made current.
                box.view()->setCurrentIndex(box.model()->index(1, 0));
                QHoverEvent hover(QEvent::HoverMove, QPointF(5, 5), QPointF(4, 4));
                QCoreApplication::sendEvent(box.view(), &hover);
                QTRY_VERIFY(QToolTip::isVisible());
                tip = QToolTip::text();
                // The tooltip is shared by the whole application, so it is dismissed before
                // another row waits for its own.
                QToolTip::hideText();
            }
        } else {
            KClosableFlowItemFrame item(text);
            tip = item.findChild<QLabel *>("labelItemTitle")->toolTip();
        }
        QCOMPARE(shownToolTip(tip), text);
    }

    void toolkitBox()
    {
        bool checked = false;
        SetModalAnswerer([&](QDialog *dialog) {
            // The cast gives null for another kind of dialog, which leaves checked false.
            auto *box = qobject_cast<QMessageBox *>(dialog);
            checked = box != nullptr && box->textFormat() == Qt::PlainText;
            return int(QMessageBox::No);
        });
        MessageBox(QMessageBox::Warning, QStringLiteral("提示"), kMarkup, nullptr);
        QVERIFY(checked);
    }
};

QTEST_MAIN(TestKPlainText)
#include "test_kplaintext.moc"

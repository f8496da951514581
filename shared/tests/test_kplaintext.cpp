// Texts that come from the server (names in the breadcrumb and dialog
// titles, messages in notices and questions) are shown as plain text: markup
// in a kindergarten name must neither run nor stretch the window.
#include "kshared/kdialog.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmessagequestiondialog.h"
#include "kshared/kmodalseam.h"
#include "kshared/kprogressivecontentframe.h"
#include "kshared/kprogressiveframe.h"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QtTest>

using namespace KSHARED;

namespace {

const QString kMarkup = QStringLiteral("<img width=2000><b>阳光幼儿园</b>");

// The label of widget that shows the text, if any.
QLabel *labelShowing(QWidget *widget, const QString &text)
{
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
    QVERIFY2(label->sizeHint().width() < 600, qPrintable(QString::number(label->sizeHint().width())));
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

    void toolkitBox()
    {
        bool checked = false;
        SetModalAnswerer([&](QDialog *dialog) {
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

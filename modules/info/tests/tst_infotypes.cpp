// The kindergarten types page and its dialogs: the first entry, reloads
// after a delete, the assign flow's form and its own type id when two flows
// overlap, and the dialogs' input.
#include "infotest.h"

#include "kclassificationchoosedlg.h"
#include "kclassificationframe.h"
#include "kclassificationmodifynamedlg.h"
#include "kclassificationnewdlg.h"
#include "kclassificationopframe.h"

#include "kshared/kpagewt.h"
#include "kshared/ktablewidget.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace KMODINFO;
using vktest::PlatformServer;

// Enters the page through its tab hook, as the client shell does.
class TypesPage : public KClassificationFrame
{
public:
    using KClassificationFrame::KClassificationFrame;
    // May be called repeatedly; firstEntryLoadsPageOnce() relies on that to show that later
    // entries send nothing.
    void enter() { enterFrame(); }
};

namespace {

// A types page reply: rows ids from..from+count-1 on page pageNum.
PlatformServer::Reply typesPage(int pageNum, int count, int from = 1)
{
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        if (i)
            list += ',';
        // Both %1 marks take the same number, so typesPage(3, 1, 40) has one row with id 40 and
        // title t40.
        list += QStringLiteral(R"({"id":%1,"educationId":1,"total":0,"title":"t%1","Kindergartens":""})")
                    .arg(from + i).toUtf8();
    }
    // The list goes in last, so its text is not searched for further marks. The size of 25 and the
    // 3 pages are fixed and do not follow count.
    return envelope(QStringLiteral(R"({"size":25,"pageNum":%1,"pages":3,"list":[%2]})")
                        .arg(pageNum).arg(QString::fromUtf8(list)).toUtf8());
}

// Column 4 holds each row's buttons as a cell widget; row counts from 0 within the page shown.
KClassificationOpFrame *rowCell(KClassificationFrame &page, int row)
{
    auto *table = page.findChild<KSHARED::KTableWidget *>("tableWidget");
    return qobject_cast<KClassificationOpFrame *>(table->cellWidget(row, 4));
}

// The click is delivered before this returns, so a dialog opened directly by the button has
// already been answered when the caller goes on.
void click(KClassificationOpFrame *cell, const char *button)
{
    QTest::mouseClick(cell->findChild<QPushButton *>(button), Qt::LeftButton);
}

} // namespace

// The cases drive real pages and dialogs against one shared server and check the forms it
// received. Modal dialogs are answered by handlers set per class name, and init() resets the
// shared state before every case and every data row.
class TestInfoTypes : public QObject
{
    Q_OBJECT

    PlatformServer server;
    QStringList revealed;
    // byClass maps a dialog's class name to the handler that fills it in and returns its result
    // code; seen lists the class names of the dialogs in the order they came up.
    ModalAnswers answers;

    // Looks the table up anew on each call, so QTRY_COMPARE can poll it while a reply is on its
    // way.
    int rowCount(KClassificationFrame &page)
    {
        return page.findChild<KSHARED::KTableWidget *>("tableWidget")->rowCount();
    }

private slots:
    void initTestCase()
    {
        startInfoServer(server, &revealed);
        // Must come before any page opens a dialog, since a modal dialog would otherwise wait for
        // a user and block the run.
        answers.install();
    }
    void init() { resetInfoCase(server, answers, revealed); }
    void cleanupTestCase() { endInfoTest(); }

    // The first entry loads page 1 once; entering again sends nothing.
    void firstEntryLoadsPageOnce()
    {
        TypesPage page;
        page.enter();
        QTRY_COMPARE(rowCount(page), 10);
        page.enter();
        page.enter();
        // A later request that must arrive: a stray one would be there too.
        page.slotCurrentPageChanged(2);
        // Page 1 has 10 rows and page 2 has 2, so the changed count shows that the second reply
        // has been displayed.
        QTRY_COMPARE(rowCount(page), 2);
        QCOMPARE(formsTo(server, "/education/getKindergartenByTypes"),
                 (QList<QStringList>{{"pageNum=1"}, {"pageNum=2"}}));
        auto *table = page.findChild<KSHARED::KTableWidget *>("tableWidget");
        // Column 0 shows the place within the page, which starts at 1 again, while the type's id
        // is kept in the item's user data: the first row of page 2 shows 1 but carries 11.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("1"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("连锁园"));
        QCOMPARE(table->item(0, 0)->data(Qt::UserRole).toString(), QStringLiteral("11"));
        QCOMPARE(page.findChild<KSHARED::KPageWt *>("pageWt")->currentPage(), 2);
    }

    void deleteReloads_data()
    {
        QTest::addColumn<int>("pageNum");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("reloaded");
        // Deleting the only row leaves the page empty, so the reload steps back from 3 to 2. Page
        // 1 has nothing before it and is asked for again, and a page that keeps other rows stays
        // where it is.
        QTest::newRow("only row of page 3") << 3 << 1 << "pageNum=2";
        QTest::newRow("only row of page 1") << 1 << 1 << "pageNum=1";
        QTest::newRow("one of several") << 2 << 3 << "pageNum=2";
    }
    void deleteReloads()
    {
        QFETCH(int, pageNum);
        QFETCH(int, rows);
        QFETCH(QString, reloaded);
        // The first entry asks for page 1, but this reply names its own page number. A reload of
        // page 2 after a reply for page 3 therefore shows that the page goes by the reply, not by
        // what it asked for.
        server.setReply("/education/getKindergartenByTypes", typesPage(pageNum, rows, 40));
        // Returning 1 confirms the question.
        answers.byClass["KSHARED::KMessageQuestionDialog"] = [](QDialog *) { return 1; };
        TypesPage page;
        page.enter();
        QTRY_COMPARE(rowCount(page), rows);
        click(rowCell(page, 0), "buttonDelete");
        // The first load and the reload make two. The reload follows the delete, so once it has
        // arrived the delete form can be checked without a further wait.
        QTRY_COMPARE(countTo(server, "/education/getKindergartenByTypes"), 2);
        QCOMPARE(formsTo(server, "/education/deleteKindergartenType"), QList<QStringList>{{"id=40"}});
        QCOMPARE(formsTo(server, "/education/getKindergartenByTypes").last(), QStringList{reloaded});
        // Puts the sample replies back for the cases that follow.
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }

    void deleteNotConfirmedSendsNothing()
    {
        TypesPage page;
        page.enter();
        QTRY_COMPARE(rowCount(page), 10);
        // No handler is set for the question here, so it is recorded as seen but not confirmed.
        click(rowCell(page, 0), "buttonDelete");
        QCOMPARE(answers.seen, QStringList{"KSHARED::KMessageQuestionDialog"});
        // Sends a request that must arrive, so a stray delete sent at the click would have been
        // counted by then.
        page.slotCurrentPageChanged(1);
        QTRY_COMPARE(countTo(server, "/education/getKindergartenByTypes"), 2);
        QCOMPARE(countTo(server, "/education/deleteKindergartenType"), 0);
    }

    // Ticks as given (indexes), saves; the assign form follows.
    void assignForm_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QStringList>("form");
        // With nothing ticked the form has no kids key at all, rather than an empty one.
        QTest::newRow("nothing ticked") << QList<int>{} << QStringList{"typeId=3"};
        // The ids follow the list, not the order of ticking: index 1 is 12 and index 4 is 1000003,
        // so {4, 1} gives "12,1000003".
        QTest::newRow("two ticked in list order") << QList<int>{4, 1} << QStringList{"typeId=3", "kids=12,1000003"};
    }
    void assignForm()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QStringList, form);
        QStringList shown;
        // Runs when the kindergarten list has arrived and the dialog opens, which happens during
        // the wait for updateKids below and not during the click.
        answers.byClass["KMODINFO::KClassificationChooseDlg"] = [&](QDialog *d) {
            auto *list = d->findChild<QListWidget *>("listWidget");
            for (int i = 0; i < list->count(); ++i) {
                // The state the dialog opened with has to be noted before the next line overwrites
                // it.
                shown << QString::number(list->item(i)->checkState());
                list->item(i)->setCheckState(ticked.contains(i) ? Qt::Checked : Qt::Unchecked);
            }
            return int(QDialog::Accepted);
        };
        TypesPage page;
        page.enter();
        QTRY_COMPARE(rowCount(page), 10);
        click(rowCell(page, 2), "buttonChoose");  // type 3: 1000001 and 1000003 (the latter flagged 2)
        QTRY_COMPARE(countTo(server, "/education/updateKids"), 1);
        // Qt::Checked is 2 and Qt::Unchecked is 0, so the dialog opened with the first and last of
        // five kindergartens ticked.
        QCOMPARE(shown, (QStringList{"2", "0", "0", "0", "2"}));
        QCOMPARE(formsTo(server, "/education/getAllKindergartens"), QList<QStringList>{{"typeId=3"}});
        QCOMPARE(formsTo(server, "/education/updateKids").first(), form);
        // A successful assign reloads the page shown.
        QTRY_COMPARE(countTo(server, "/education/getKindergartenByTypes"), 2);
    }

    // Two assign flows started before either reply: each sends its own id.
    void overlappingAssignFlowsKeepTheirIds()
    {
        answers.byClass["KMODINFO::KClassificationChooseDlg"] = [](QDialog *) { return int(QDialog::Accepted); };
        TypesPage page;
        page.enter();
        QTRY_COMPARE(rowCount(page), 10);
        // Holding the replies keeps both flows waiting at the same time. If the page kept a single
        // current type id, the second click would overwrite the first and both updates would carry
        // typeId=2.
        server.holdReplies("/education/getAllKindergartens", true);
        click(rowCell(page, 0), "buttonChoose");
        click(rowCell(page, 1), "buttonChoose");
        QTRY_COMPARE(server.heldReplyCount("/education/getAllKindergartens"), 2);
        server.holdReplies("/education/getAllKindergartens", false);
        QCOMPARE(server.releaseHeldReplies("/education/getAllKindergartens"), 2);
        QTRY_COMPARE(countTo(server, "/education/updateKids"), 2);
        QStringList typeIds;
        // The type id is the first field of the form, ahead of any kids.
        for (const QStringList &form : formsTo(server, "/education/updateKids"))
            typeIds << form.first();
        // The two updates may arrive in either order, so they are sorted before the comparison.
        typeIds.sort();
        QCOMPARE(typeIds, (QStringList{"typeId=1", "typeId=2"}));
    }

    // A refused kindergarten list: the warning, then the dialog with none.
    void refusedKindergartensWarnThenEmptyDialog()
    {
        server.setReply("/education/getAllKindergartens",
                        PlatformServer::Reply::envelope(-1, "null", QStringLiteral("没有权限")));
        // Starts at -1 so that a dialog that never opened cannot be mistaken for one with 0 items.
        int items = -1;
        answers.byClass["KMODINFO::KClassificationChooseDlg"] = [&](QDialog *d) {
            items = d->findChild<QListWidget *>("listWidget")->count();
            return int(QDialog::Rejected);
        };
        answers.byClass["KSHARED::KMessageBox"] = [](QDialog *) { return 1; };
        TypesPage page;
        page.enter();
        QTRY_COMPARE(rowCount(page), 10);
        click(rowCell(page, 0), "buttonChoose");
        QTRY_COMPARE(items, 0);
        // The order matters: the warning comes up before the empty dialog, not over it or after
        // it.
        QCOMPARE(answers.seen, (QStringList{"KSHARED::KMessageBox", "KMODINFO::KClassificationChooseDlg"}));
        server.loadSampleData(QStringLiteral(VKTEST_PLATFORM_SAMPLE_DIR));
    }

    // Add and rename send the trimmed name fully encoded; "+" stays "+".
    void addAndRenameSendTrimmedTitle()
    {
        // Builds a handler that types a name and accepts. The inner lambda copies text, because it
        // runs long after this one has returned.
        auto typeName = [](const QString &text) {
            return [text](QDialog *d) {
                d->findChild<QLineEdit *>("lineEdit")->setText(text);
                return int(QDialog::Accepted);
            };
        };
        answers.byClass["KMODINFO::KClassificationNewDlg"] = typeName("  C++ & 幼儿园 ");
        // The handler accepts the dialog without pressing its button and so gets past the dialog's
        // own check for an empty name; that is how an empty title can reach the server.
        answers.byClass["KMODINFO::KClassificationModifyNameDlg"] = typeName("   ");
        answers.byClass["KSHARED::KMessageBox"] = [](QDialog *) { return 1; };
        TypesPage page;
        page.enter();
        QTRY_COMPARE(rowCount(page), 10);
        page.slotAddClass();
        // Row 4 is the fifth type, which gives the id=5 expected in the rename form.
        click(rowCell(page, 4), "buttonEdit");
        QTRY_COMPARE(countTo(server, "/education/updateKindergartenType"), 1);
        QTRY_COMPARE(countTo(server, "/education/addKindergartenType"), 1);
        // In form data a bare "+" reads as a space and a bare "&" starts a new field, so both have
        // to be percent-encoded for the title to arrive whole.
        QCOMPARE(formsTo(server, "/education/addKindergartenType").first(), QStringList{"title=C++ & 幼儿园"});
        QCOMPARE(formsTo(server, "/education/updateKindergartenType").first(), (QStringList{"title=", "id=5"}));
        // The refused empty name shows the server's message.
        QTRY_VERIFY(answers.seen.contains("KSHARED::KMessageBox"));
    }

    void nameDialogTrims_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("input");
        QTest::newRow("between spaces") << "  大班  " << "大班";
        QTest::newRow("only spaces") << "    " << "";
        // Tabs and line breaks at the ends are trimmed like spaces, while the space between the
        // words stays.
        QTest::newRow("inner space kept") << "\t示范 园\n" << "示范 园";
        QTest::newRow("empty") << "" << "";
    }
    void nameDialogTrims()
    {
        QFETCH(QString, typed);
        QFETCH(QString, input);
        KClassificationNewDlg add;
        add.findChild<QLineEdit *>("lineEdit")->setText(typed);
        QCOMPARE(add.getInput(), input);
        // Both dialogs must trim alike, so each row is run through the two of them.
        KClassificationModifyNameDlg rename;
        rename.findChild<QLineEdit *>("lineEdit")->setText(typed);
        QCOMPARE(rename.getInput(), input);
    }

    // Saving an empty name shows the error over the dialog and keeps it
    // open; a name then saves it.
    void emptyNameKeepsDialogOpen_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("new type") << false;
        QTest::newRow("rename") << true;
    }
    void emptyNameKeepsDialogOpen()
    {
        QFETCH(bool, rename);
        answers.byClass["KSHARED::KMessageBox"] = [](QDialog *) { return 1; };
        KClassificationNewDlg add;
        KClassificationModifyNameDlg change;
        // The cast gives both branches of the conditional a common type; two unrelated dialog
        // pointers would not compile.
        QDialog *dialog = rename ? static_cast<QDialog *>(&change) : &add;
        QPushButton *save = dialog->findChild<QPushButton *>(rename ? "buttonSave" : "buttonOk");
        // The spy has to be connected before the first click, or an early accept would go
        // unnoticed.
        QSignalSpy accepted(dialog, &QDialog::accepted);
        dialog->findChild<QLineEdit *>("lineEdit")->setText(QStringLiteral("   "));
        save->click();
        QCOMPARE(answers.seen, QStringList{"KSHARED::KMessageBox"});
        QCOMPARE(accepted.count(), 0);
        // Rejected is also the result of a dialog that has not finished, so together with the
        // empty spy this shows that it was not accepted.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        dialog->findChild<QLineEdit *>("lineEdit")->setText(QStringLiteral("大班"));
        save->click();
        QCOMPARE(accepted.count(), 1);
        // Still one message, the one from the empty name: the valid name raised none.
        QCOMPARE(answers.seen.size(), 1);
    }

    // The add button has no text: its picture carries the caption beside
    // the plus, so white strokes reach above and below the plus's bar.
    void addButtonPictureCarriesCaption()
    {
        TypesPage page;
        auto *button = page.findChild<QPushButton *>("buttonAddClass");
        QVERIFY(button->text().isEmpty());
        const QImage picture = button->icon().pixmap(QSize(100, 28)).toImage();
        QCOMPARE(picture.size(), QSize(100, 28));
        int strokesOffTheBar = 0;
        for (int y = 4; y < 24; ++y) {
            // Rows 12 to 16 hold the plus's bar, which is white too and would be counted as
            // caption.
            if (y >= 12 && y <= 16)
                continue;
            // Starts at column 34 to look only at the part of the picture beside the plus.
            for (int x = 34; x < 96; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Counts nearly white pixels, with all three channels above 200, so the softened
                // edges of the strokes need not match pure white.
                strokesOffTheBar += (c.red() > 200 && c.green() > 200 && c.blue() > 200) ? 1 : 0;
            }
        }
        QVERIFY2(strokesOffTheBar > 20, qPrintable(QString::number(strokesOffTheBar)));
    }

    void nameDialogKeepsFiftyCharacters()
    {
        KClassificationNewDlg dialog;
        auto *edit = dialog.findChild<QLineEdit *>("lineEdit");
        // Typing and insert() are tried separately, as both must respect the limit: 51 typed
        // characters leave 50, and 60 inserted at once are cut to the first 50.
        QTest::keyClicks(edit, QString(51, QLatin1Char('a')));
        QCOMPARE(edit->text().size(), 50);
        edit->clear();
        edit->insert(QString(60, QLatin1Char('b')));
        QCOMPARE(dialog.getInput(), QString(50, QLatin1Char('b')));
    }

    void chooseDialogTicks()
    {
        auto record = [](double id, int type) {
            KGartenRecord r;
            r.kindergartenId = id;
            // With its default of six significant digits this turns 1000005 into "1e+06". That
            // does no harm in a name, which is not checked, but the ids read back below must come
            // out in full.
            r.kindergartenName = QString::number(id);
            r.type = type;
            return r;
        };
        KClassificationChooseDlg dialog;
        // Types 1 and 2 both open ticked and type 0 does not.
        dialog.setKindergartens({record(1, 0), record(2, 2), record(3, 1), record(4, 0), record(1000005, 0)});
        auto *list = dialog.findChild<QListWidget *>("listWidget");
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);
        QCOMPARE(list->item(2)->checkState(), Qt::Checked);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(i == 1 || i == 4 ? Qt::Checked : Qt::Unchecked);
        // Kindergarten 3 opened ticked and was cleared above, so its absence shows that the answer
        // follows the ticks and not the type it was given.
        QCOMPARE(dialog.checkedKindergartenIds(), (QStringList{"2", "1000005"}));

        KClassificationChooseDlg empty;
        empty.setKindergartens({});
        QCOMPARE(empty.checkedKindergartenIds(), QStringList());
    }
};

QTEST_MAIN(TestInfoTypes)
#include "tst_infotypes.moc"

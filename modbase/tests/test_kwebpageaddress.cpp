// The web-page tab's logic that needs no web view: the address loaded with
// the sign-in token, the reading of the page-address reply, and the save
// dialog of the download handler answered through the modal seam.
#include "kmodbase/kwebviewextendframe.h"
#include "webengineprofilemanager.h"

#include "kshared/kmodalseam.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace KMODBASE;

// Drives Qt Test tables: each slot ending in _data fills rows, and the slot of the same name
// without that ending runs once per row, fetching its columns by name. The address and reply tests
// call static functions of KWebViewExtendFrame, so they create no frame. The dialog test installs
// an answerer that inspects the dialog and supplies its result, then checks the path
// chooseDownloadPath returns. The answerer outlives the function that sets it, so it is reset
// after each row.
class TestKWebPageAddress : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every row, failed ones included. The answerer set in saveDialog
    // captures that function's locals by reference, so one left installed would refer to dead
    // variables.
    void cleanup() { KSHARED::SetModalAnswerer({}); }

    void addressWithToken_data()
    {
        QTest::addColumn<QString>("pageAddress");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no query of its own")
            << "http://127.0.0.1:8080/web/temperature" << "tok-1"
            << "http://127.0.0.1:8080/web/temperature?token=tok-1";
        // The query is replaced rather than extended: type, orgId and the stale token all go,
        // which leaves exactly one token for the page to read.
        QTest::newRow("server's query items are all replaced")
            << "http://h.example:81/web/page?type=3&token=stale&orgId=7" << "tok-1"
            << "http://h.example:81/web/page?token=tok-1";
        // The query must stand before the fragment, so ?x=1 is swapped in place and #/stats still
        // ends the address.
        QTest::newRow("fragment kept")
            << "http://h.example/app/index.html?x=1#/stats" << "tok-1"
            << "http://h.example/app/index.html?token=tok-1#/stats";
        // Unescaped, the & would end the value after "a+b", and form decoding would turn the +
        // into a blank.
        QTest::newRow("token with form delimiters arrives whole")
            << "http://h.example/p" << "a+b&c=d"
            << "http://h.example/p?token=a%2Bb%26c%3Dd";
        QTest::newRow("surrounding blanks of the address ignored")
            << "  http://h.example/p?q=1 \n" << "t" << "http://h.example/p?token=t";
        QTest::newRow("empty address loads nothing") << "" << "tok-1" << "";
        QTest::newRow("blank address loads nothing") << "   " << "tok-1" << "";
    }

    void addressWithToken()
    {
        QFETCH(QString, pageAddress);
        QFETCH(QString, token);
        QFETCH(QString, expected);

        const QUrl url = KWebViewExtendFrame::pageUrlWithToken(pageAddress, token);
        // The fully encoded form keeps escapes such as %2B visible, so the comparison covers the
        // escaping as well.
        QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
        if (expected.isEmpty())
            QVERIFY(url.isEmpty());
        else
            QCOMPARE(QUrlQuery(url).queryItemValue("token", QUrl::FullyDecoded), token);
    }

    void pageReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("message");

        const int notJson = KWebViewExtendFrame::ReplyNotJson;
        const int address = KWebViewExtendFrame::ReplyAddress;
        const int refused = KWebViewExtendFrame::ReplyRefused;
        QTest::newRow("page address")
            << QByteArray("{\"status\":0,\"result\":\"http://h/p?a=1\",\"message\":\"\",\"debugMessage\":\"\"}")
            << address << "http://h/p?a=1" << "";
        // Status 0 alone decides the kind. A missing or non-text result still counts as
        // ReplyAddress and overwrites the caller's address with an empty one.
        QTest::newRow("success without result gives an empty address")
            << QByteArray("{\"status\":0}") << address << "" << "";
        QTest::newRow("success with a non-text result gives an empty address")
            << QByteArray("{\"status\":0,\"result\":{\"url\":\"http://h/p\"}}") << address << "" << "";
        // "keep" is the value the address holds before the call, so expecting it here means a
        // refusal leaves the caller's address untouched.
        QTest::newRow("refused with a message")
            << QByteArray("{\"status\":-1,\"result\":null,\"message\":\"页面不存在\",\"debugMessage\":\"no type\"}")
            << refused << "keep" << "页面不存在";
        QTest::newRow("token refused")
            << QByteArray("{\"status\":5,\"message\":\"请重新登录\"}") << refused << "keep"
            << "请重新登录";
        // An absent status must not default to 0, or this reply would pass as a success and its
        // address would be taken.
        QTest::newRow("missing status counts as a failure")
            << QByteArray("{\"result\":\"http://h/p\"}") << refused << "keep" << "";
        QTest::newRow("status as text counts as a failure")
            << QByteArray("{\"status\":\"0\",\"result\":\"http://h/p\"}") << refused << "keep" << "";
        QTest::newRow("empty reply after a network failure")
            << QByteArray() << notJson << "keep" << "";
        QTest::newRow("html error page")
            << QByteArray("<html><body>502 Bad Gateway</body></html>") << notJson << "keep" << "";
        QTest::newRow("cut-off JSON")
            << QByteArray("{\"status\":0,\"result\":\"http://h/") << notJson << "keep" << "";
    }

    void pageReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, kind);
        QFETCH(QString, address);
        QFETCH(QString, message);

        // The preset value tells "not written" from "written as empty": a success without result
        // must give "", a refused or unreadable reply must still show "keep".
        QString gotAddress = QStringLiteral("keep");
        QString gotMessage;
        QCOMPARE(int(KWebViewExtendFrame::readPageReply(reply, &gotAddress, &gotMessage)), kind);
        QCOMPARE(gotAddress, address);
        QCOMPARE(gotMessage, message);
    }

    void saveDialog_data()
    {
        QTest::addColumn<QString>("proposedName");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("chosenName");  // empty: leave the proposal
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("saved");

        QTest::newRow("spreadsheet saved elsewhere")
            << "report.xls" << 1 << "mine/children.xls" << "*.xls" << true;
        QTest::newRow("proposal accepted as it is") << "report.xls" << 1 << "" << "*.xls" << true;
        // A file is selected before the dialog is cancelled, so the row shows that the selection
        // is dropped and an empty path comes back.
        QTest::newRow("cancelled") << "report.xls" << 0 << "mine/children.xls" << "*.xls" << false;
        QTest::newRow("suffix after the last dot") << "data.2024.tar.gz" << 1 << "" << "*.gz" << true;
    }

    void saveDialog()
    {
        QFETCH(QString, proposedName);
        QFETCH(int, answer);
        QFETCH(QString, chosenName);
        QFETCH(QString, filter);
        QFETCH(bool, saved);

        // The proposal lies in one directory and the user's choice in the other, so the returned
        // path shows which of the two was used.
        QTemporaryDir downloads;
        QTemporaryDir elsewhere;
        QVERIFY(downloads.isValid() && elsewhere.isValid());
        QVERIFY(QDir(elsewhere.path()).mkpath("mine"));
        const QString proposed = downloads.filePath(proposedName);
        // For "mine/children.xls" this is a path below elsewhere; an empty name makes it the
        // proposal itself, which the dialog is expected to have preselected.
        const QString chosen = chosenName.isEmpty() ? proposed : elsewhere.filePath(chosenName);

        int dialogs = 0;
        KSHARED::SetModalAnswerer([&](QDialog *dialog) -> std::optional<int> {
            // Counted before the type check, so a dialog of another kind also upsets the expected
            // total of one.
            ++dialogs;
            auto *fileDialog = qobject_cast<QFileDialog *>(dialog);
            if (fileDialog == nullptr)
                return std::nullopt;
            // On failure QCOMPARE and QVERIFY execute a bare return, which does not compile in a
            // lambda returning a value. This inner void lambda takes that return, and the dialog
            // still gets its answer after a failed check.
            [&] {
                QCOMPARE(fileDialog->windowTitle(), QStringLiteral("选择文件"));
                QCOMPARE(fileDialog->nameFilters(), QStringList{filter});
                QCOMPARE(fileDialog->acceptMode(), QFileDialog::AcceptSave);
                QVERIFY(fileDialog->testOption(QFileDialog::DontUseNativeDialog));
                QVERIFY(!fileDialog->isModal());
                QVERIFY(fileDialog->parentWidget() == nullptr);
                // Canonical paths are compared because the temporary directory may be reached
                // through a symbolic link.
                QCOMPARE(QDir(fileDialog->directory()).canonicalPath(),
                         QDir(downloads.path()).canonicalPath());
                QCOMPARE(fileDialog->selectedFiles().value(0), proposed);
            }();
            if (!chosenName.isEmpty())
                fileDialog->selectFile(chosen);
            return answer;
        });

        const QString path = chooseDownloadPath(proposed);
        // Also proves that the answerer ran; without a dialog its checks would have been skipped
        // unnoticed.
        QCOMPARE(dialogs, 1);
        QCOMPARE(path, saved ? chosen : QString());
    }
};

QTEST_MAIN(TestKWebPageAddress)
#include "test_kwebpageaddress.moc"

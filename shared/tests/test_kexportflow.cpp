// The export flow every module page uses: the password dialog, the form with
// "pwd" in its place and fully encoded, nothing sent without a password, the
// password in no log, and the three endings with the save-as cases (moved,
// kept, replaced, failed) answered through the modal and reveal seams.
#include "kshared/kclassrecord.h"
#include "kshared/kexportflow.h"
#include "kshared/kfun.h"
#include "kshared/kmessagebox.h"
#include "kshared/kmodalseam.h"
#include "kshared/krequestdownloadrunnable.h"
#include "kshared/kservicepwddlg.h"
#include "kshared/ksharedsignals.h"

#include "platformserver.h"

#include <vkreveal/reveal.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QThreadPool>
#include <QtTest>

using namespace KSHARED;
using vktest::PlatformServer;

namespace {

// Guards g_log, because a message handler is called on whichever thread logs, and downloads may
// log from a pool thread.
QMutex g_logMutex;
QStringList g_log;

// Keeps the text alone and prints nothing. The mutex is not recursive, so the handler must not log
// while it holds the lock, and a caller must not log while holding it either.
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&g_logMutex);
    g_log.append(text);
}

// Returns a copy taken under the lock, so callers can walk through the lines while other threads
// go on logging.
QStringList logLines()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

// A file that cannot be opened and a write that is cut short both give false.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be read gives "<missing>", so a failed comparison tells an absent file from
// an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Stands for a module page: its export slot hands the saved path on.
class ExportPage : public QWidget
{
    Q_OBJECT
public:
    // A list and not a single string, so a path handed over twice would show up in the comparison.
    QStringList saved;
public slots:
    // The tests connect by the text slotExportBack(QString), so the name and argument type must
    // keep matching it: string-based connections are checked at run time, not by the compiler.
    void slotExportBack(const QString &path) { saved << path; }
};

// The members are the script and the record of each case. init() resets them, a test sets the
// answers it wants, the answerer and the reveal hook read and fill them while the flow runs, and
// the test then compares what was recorded.
class TestKExportFlow : public QObject
{
    Q_OBJECT

    PlatformServer m_server;
    // Paths passed to the reveal hook, in order.
    QStringList m_revealed;
    QStringList m_dialogs;    // class names of the dialogs the seam answered
    QString m_password;       // typed into the service-password dialog
    bool m_acceptPassword = true;
    int m_replace = 1;        // answer to the replace question
    // The value "<proposal>" accepts the save dialog without touching its selection; other text is
    // selected as the target.
    QString m_saveChoice;     // "" cancels the save dialog
    QString m_proposed;       // what the save dialog proposed
    // Text of the shared KMessageBox instance; a message box that is another object goes to
    // m_warning.
    QString m_notice;
    QString m_warning;
    QStringList m_fails;

    QString downloads() const { return KRequestDownloadRunnable::downloadFolder(); }

    void answer()
    {
        SetModalAnswerer([this](QDialog *dialog) -> std::optional<int> {
            // Recorded before the type is looked at, so a dialog nobody expected also appears in
            // the list and breaks an exact comparison.
            m_dialogs << QString::fromLatin1(dialog->metaObject()->className());
            if (auto *pwd = qobject_cast<KServicePwdDlg *>(dialog)) {
                // The text is filled in even when the dialog is then rejected, so the cancelled
                // case has a password at hand that the flow must leave unused.
                pwd->findChild<QLineEdit *>()->setText(m_password);
                return m_acceptPassword ? QDialog::Accepted : QDialog::Rejected;
            }
            if (auto *save = qobject_cast<QFileDialog *>(dialog)) {
                // value(0) gives an empty string when nothing is selected, where indexing would go
                // out of range. It must be read before selectFile changes the selection.
                m_proposed = save->selectedFiles().value(0);
                if (m_saveChoice.isEmpty())
                    return QDialog::Rejected;
                if (m_saveChoice != QLatin1String("<proposal>"))
                    save->selectFile(m_saveChoice);
                return QDialog::Accepted;
            }
            // Matched by the meta-object name, which includes the namespace.
            if (dialog->inherits("KSHARED::KMessageQuestionDialog"))
                return m_replace;
            if (auto *box = qobject_cast<KMessageBox *>(dialog)) {
                // The address of the box decides where its text is filed, so the notice and the
                // warning can be checked apart.
                const QString text = box->findChild<QLabel *>(QStringLiteral("labelMessage"))->text();
                (box == &KSingleton<KMessageBox>::_instance() ? m_notice : m_warning) = text;
                return 1;
            }
            return std::nullopt;
        });
    }

    // A file as the download job leaves it.
    QString downloaded(const QString &name, const QByteArray &bytes = "sheet")
    {
        // The name may hold a folder, as "keep/b.xls" does, so the parent folder is made first. A
        // failed write gives an empty path.
        const QString path = QDir(downloads()).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return writeFile(path, bytes) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(captureMessage);
        QVERIFY(m_server.start());
        // The address is taken after the start, so the flow and the test server agree on where
        // requests go.
        SetServerAddr(m_server.address());
        vkreveal::setRevealHook([this](const QString &path) {
            m_revealed << path;
            return true;
        });
        // With this object as context, a signal emitted on another thread is run here through the
        // event loop, so m_fails is filled while a test processes events.
        connect(&KSingleton<KSharedSignals>::_instance(), &KSharedSignals::signalDownloadFail, this,
                [this](const QString &m) { m_fails << m; });
        answer();
    }

    void cleanupTestCase()
    {
        // Jobs still running could reach the seams, so they get up to 10 seconds to finish before
        // the hooks are taken away. Both hooks capture this object and must not outlive it.
        QThreadPool::globalInstance()->waitForDone(10000);
        SetModalAnswerer({});
        vkreveal::setRevealHook({});
    }

    // Runs before each test function and again before each row of its data, so rows do not see
    // each other's answers or records.
    void init()
    {
        m_revealed.clear();
        m_dialogs.clear();
        m_password = QStringLiteral("123456");
        m_acceptPassword = true;
        m_replace = 1;
        m_saveChoice.clear();
        m_proposed.clear();
        m_notice.clear();
        m_warning.clear();
        m_fails.clear();
        m_server.clearRequests();
        // Empties the folder, because the tests compare file names exactly and check that nothing
        // was left behind. Whatever downloadFolder() names is deleted with its contents, so it
        // must be a folder set aside for the tests.
        QDir(downloads()).removeRecursively();
        QDir().mkpath(downloads());
    }

    void formPlacesPassword_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QString>("form");
        // In a form body a bare "&" would start a new field and a bare "+" would be read as a
        // space, so they must arrive as %26 and %2B. The space is sent as %20.
        QTest::newRow("last") << int(KExportFlow::PasswordLast) << "typeId=0&kid=0&pwd=a%2Bb%20%26c";
        QTest::newRow("first") << int(KExportFlow::PasswordFirst) << "pwd=a%2Bb%20%26c&typeId=0&kid=0";
    }
    void formPlacesPassword()
    {
        QFETCH(int, place);
        QFETCH(QString, form);
        QCOMPARE(KExportFlow::exportForm({{"typeId", "0"}, {"kid", "0"}}, "a+b &c",
                                         KExportFlow::PasswordPlace(place)),
                 form);
    }

    // The password reaches the server as typed ("+" is no space) and no log
    // line holds it, encoded or not.
    void passwordArrivesIntactAndUnlogged()
    {
        // Holds characters that have a meaning of their own in a form body, so a missed or doubled
        // encoding changes what the server decodes.
        const QString secret = QStringLiteral("9+8 7&x=%");
        m_password = secret;
        PlatformServer::Reply file;
        file.body = "sheet";
        // The saved file takes its name from this header: the path expected below ends in the same
        // list.xls.
        file.headers.append(qMakePair(QByteArray("Content-disposition"), QByteArray("attachment; filename=list.xls")));
        m_server.setReply("/education/export/babyExcel", file);
        ExportPage page;
        {
            // The braces end the lock before the export starts. If it were still held, the first
            // message logged by the flow would block in captureMessage.
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        QVERIFY(KExportFlow::requestExport(&page, QStringLiteral("http://%1/education/export/babyExcel")
                                                      .arg(m_server.address()),
                                           {{"kid", "1000001"}, {"cid", "301"}},
                                           KExportFlow::PasswordLast, &page,
                                           SLOT(slotExportBack(QString))));
        // The call above returns before the file has arrived, so this runs the event loop until
        // the slot has been called, for at most 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(page.saved, QStringList{QDir(downloads()).filePath("list.xls")}, 10000);
        const auto requests = m_server.requests();
        QCOMPARE(requests.size(), 1);
        // The server's decoded fields are compared with their order, so this also proves that the
        // password came last.
        QCOMPARE(requests[0].formItems(),
                 (QList<QPair<QString, QString>>{{"kid", "1000001"}, {"cid", "301"}, {"pwd", secret}}));
        // An exact list: the password dialog was asked once and no other dialog came up.
        QCOMPARE(m_dialogs, QStringList{"KSHARED::KServicePwdDlg"});
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        for (const QString &line : logLines()) {
            QVERIFY2(!line.contains(secret) && !line.contains(encoded), qPrintable(line));
            // The password's opening part is sought as well, so a line holding a shortened or
            // differently encoded copy is caught too.
            QVERIFY2(!line.contains(QStringLiteral("9+8")) && !line.contains(QStringLiteral("9%2B8")),
                     qPrintable(line));
        }
    }

    void noPasswordSendsNothing_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("password");
        // The dialog holds a password here but is rejected; in the next row it is accepted with no
        // text. Both must count as no password.
        QTest::newRow("cancelled") << false << "123456";
        QTest::newRow("empty") << true << "";
    }
    void noPasswordSendsNothing()
    {
        QFETCH(bool, accept);
        QFETCH(QString, password);
        m_acceptPassword = accept;
        m_password = password;
        {
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        ExportPage page;
        QVERIFY(!KExportFlow::requestExport(&page, QStringLiteral("http://%1/x").arg(m_server.address()),
                                            {{"kid", "1"}}, KExportFlow::PasswordLast, &page,
                                            SLOT(slotExportBack(QString))));
        // contains() on a list compares whole lines, so the leading space belongs to the expected
        // message.
        QVERIFY(logLines().contains(QStringLiteral(" 服务密码为空，或取消输入。")));
        // A request sent by mistake would run in the pool. Waiting for it first keeps the count of
        // 0 from being read too early.
        QThreadPool::globalInstance()->waitForDone(10000);
        QCOMPARE(m_server.requestCount(), 0);
    }

    // A refusal ends in signalDownloadFail: the page gets no path, nothing
    // is shown.
    void refusalRevealsNothing()
    {
        m_password = QStringLiteral("000000");
        // It is this reply that makes the refusal, not the password typed: the status is -1, and
        // its message must come out of the fail signal unchanged.
        m_server.setReply("/education/export/babyExcel",
                          PlatformServer::Reply::envelope(-1, "null", QStringLiteral("服务密码错误")));
        ExportPage page;
        QVERIFY(KExportFlow::requestExport(&page, QStringLiteral("http://%1/education/export/babyExcel")
                                                      .arg(m_server.address()),
                                           {{"kid", "1"}}, KExportFlow::PasswordLast, &page,
                                           SLOT(slotExportBack(QString))));
        QTRY_COMPARE_WITH_TIMEOUT(m_fails, QStringList{QStringLiteral("服务密码错误")}, 10000);
        // The signal may come before the job is quite done. Waiting for the pool and then
        // delivering queued calls gives a wrong late path the chance to show before the checks
        // that nothing happened.
        QThreadPool::globalInstance()->waitForDone(10000);
        QCoreApplication::processEvents();
        QVERIFY(page.saved.isEmpty());
        QVERIFY(m_revealed.isEmpty());
        // Also rules out that the refusal's body was saved as if it were a table.
        QVERIFY(QDir(downloads()).entryList(QDir::Files).isEmpty());
    }

    void saveAs_data()
    {
        QTest::addColumn<QString>("download");    // under Downloads
        QTest::addColumn<QString>("choice");      // "" cancels; "<proposal>" keeps it; else under Downloads/..
        QTest::addColumn<QString>("proposed");    // relative to Downloads
        QTest::addColumn<QString>("revealed");    // relative to Downloads
        QTest::addColumn<bool>("moved");
        // Cancelling the save dialog does not cancel the export: the download stays where it is
        // and is still revealed.
        QTest::newRow("cancelled") << "k.xls" << "" << "k" << "k.xls" << false;
        QTest::newRow("default name keeps the file") << "kindergartens.xls" << "<proposal>"
                                                     << "kindergartens" << "kindergartens.xls" << false;
        QTest::newRow("same path") << "a.xls" << "a.xls" << "a" << "a.xls" << false;
        // A chosen name without a suffix gets ".xls". In the next row "r.v2" already has one, so
        // nothing is added.
        QTest::newRow("other path without suffix") << "a.xls" << "out/report" << "a"
                                                   << "out/report.xls" << true;
        QTest::newRow("other path with suffix") << "a.xls" << "out/r.v2" << "a" << "out/r.v2" << true;
        // The proposal is cut at the first dot of the file name: "a.b.xls" becomes "a", shown as
        // "a.xls". That differs from the download, so accepting it unchanged does move the file.
        QTest::newRow("name with several dots") << "a.b.xls" << "<proposal>" << "a" << "a.xls" << true;
        // Only the file name is cut, not the folder: "j.doe/list.xls" proposes "j.doe/list", which
        // leads back to the download itself, so nothing moves.
        QTest::newRow("folder with a dot") << "j.doe/list.xls" << "<proposal>" << "j.doe/list"
                                           << "j.doe/list.xls" << false;
        // The name must reach both the move and the reveal hook unchanged, with no quoting or
        // expansion.
        QTest::newRow("spaces quotes and shell characters")
            << "a.xls" << "my 'x' ;$(x) y.xls" << "a" << "my 'x' ;$(x) y.xls" << true;
    }
    void saveAs()
    {
        QFETCH(QString, download);
        QFETCH(QString, choice);
        QFETCH(QString, proposed);
        QFETCH(QString, revealed);
        QFETCH(bool, moved);
        const QDir dir(downloads());
        // The target folder must be there beforehand, because a move into a missing folder counts
        // as a failure.
        QDir().mkpath(dir.filePath("out"));
        const QString path = downloaded(download);
        // The empty string and "<proposal>" are signals to the answerer and stay as they are;
        // other choices become full paths under the download folder.
        m_saveChoice = choice.isEmpty() || choice == "<proposal>" ? choice : dir.filePath(choice);
        ExportPage page;
        // The dialogs are answered at once through the seam, so the whole ending is over when this
        // call returns.
        KExportFlow::endExport(&page, path, KExportEnding::SaveAs);
        // The dialog shows the proposal with the suffix it will add.
        QCOMPARE(m_proposed, dir.filePath(proposed) + ".xls");
        QCOMPARE(m_revealed, QStringList{dir.filePath(revealed)});
        QCOMPARE(readFile(dir.filePath(revealed)), QByteArray("sheet"));
        // Together with the content check above, this tells a move from a copy: after a move the
        // old path must be gone.
        QCOMPARE(QFileInfo::exists(path), !moved);
        QVERIFY(m_warning.isEmpty());
    }

    // An existing target is replaced only when the user says so; the
    // proposal (the download itself) asks nothing.
    void saveAsExistingTarget_data()
    {
        QTest::addColumn<int>("replace");
        QTest::newRow("confirmed") << 1;
        QTest::newRow("declined") << 0;
    }
    void saveAsExistingTarget()
    {
        QFETCH(int, replace);
        m_replace = replace;
        // The two files differ in content, so reading the target shows which one won.
        const QString path = downloaded("a.xls", "new");
        const QString target = downloaded("keep/b.xls", "old");
        m_saveChoice = target;
        ExportPage page;
        KExportFlow::endExport(&page, path, KExportEnding::SaveAs);
        QVERIFY(m_dialogs.contains("KSHARED::KMessageQuestionDialog"));
        QCOMPARE(readFile(target), replace ? QByteArray("new") : QByteArray("old"));
        QCOMPARE(QFileInfo::exists(path), !replace);
        // No temporary or backup file may be left beside the target, whichever answer was given.
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files), QStringList{"b.xls"});
        // What is revealed is where the new table now lies: the target after a replacement, the
        // download after a refusal.
        QCOMPARE(m_revealed, QStringList{replace ? target : path});

        m_dialogs.clear();
        m_revealed.clear();
        // The proposal names a file that exists, but it is the download itself. The exact list
        // below shows that only the file dialog came up, with no replace question.
        m_saveChoice = QStringLiteral("<proposal>");
        const QString again = downloaded("c.xls");
        KExportFlow::endExport(&page, again, KExportEnding::SaveAs);
        QCOMPARE(m_dialogs, QStringList{"QFileDialog"});
        QCOMPARE(m_revealed, QStringList{again});
    }

    // A move that fails keeps the download, warns and shows the download.
    void failedMoveWarnsAndKeepsDownload_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("missing folder") << "no/such/folder/b.xls";
        QTest::newRow("target is a folder") << "afolder.xls";
    }
    void failedMoveWarnsAndKeepsDownload()
    {
        QFETCH(QString, target);
        const QString path = downloaded("a.xls");
        // Makes the folder that the second row uses as its target. It carries the ".xls" suffix so
        // that the chosen name is taken as it stands.
        QDir().mkpath(QDir(downloads()).filePath("afolder.xls"));
        m_saveChoice = QDir(downloads()).filePath(target);
        {
            QMutexLocker lock(&g_logMutex);
            g_log.clear();
        }
        ExportPage page;
        KExportFlow::endExport(&page, path, KExportEnding::SaveAs);
        QCOMPARE(readFile(path), QByteArray("sheet"));
        QCOMPARE(m_revealed, QStringList{path});
        // The warning must name the kept file, since the user did not get the place they chose.
        QVERIFY(m_warning.contains(path));
        QVERIFY(m_dialogs.contains("KSHARED::KMessageBox"));
        bool logged = false;
        // The message is sought as part of a line, so further details in the same line do not
        // matter.
        for (const QString &line : logLines())
            logged = logged || line.contains(QStringLiteral("表格另存失败"));
        QVERIFY(logged);
    }

    void revealEndings()
    {
        const QString path = downloaded("a b.xls");
        ExportPage page;
        KExportFlow::endExport(&page, path, KExportEnding::Reveal);
        QCOMPARE(m_revealed, QStringList{path});
        QVERIFY(m_notice.isEmpty());
        // A plain reveal asks and tells nothing, so not even a message box may have reached the
        // seam.
        QCOMPARE(m_dialogs, QStringList());

        m_revealed.clear();
        // Reveals the file just as before and adds the notice, which must come from the shared
        // message box, since only its text is filed in m_notice.
        KExportFlow::endExport(&page, path, KExportEnding::RevealAndNotice);
        QCOMPARE(m_revealed, QStringList{path});
        QCOMPARE(m_notice, QStringLiteral("请在C盘“下载”文件夹中查看导出的表格"));
        QCOMPARE(readFile(path), QByteArray("sheet"));
    }

    // The class list reader the class combo boxes use.
    void classRecords_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("records");  // "name|description|cid|kid"
        // The second element shows three rules: "CLASSNAME" is read as className, 302.9 is cut to
        // 302, and missing keys give an empty text or -1.
        QTest::newRow("full")
            << QByteArray(R"({"status":0,"result":[{"className":"大一班","classDescription":"d","cid":301,"kid":7},)"
                          R"({"CLASSNAME":"小班","cid":302.9}]})")
            << true << QStringList{"大一班|d|301|7", "小班||302|-1"};
        QTest::newRow("missing keys") << QByteArray(R"({"status":0,"result":[{}]})") << true
                                      << QStringList{"||-1|-1"};
        QTest::newRow("element that is no object")
            << QByteArray(R"({"status":0,"result":["x",5,[1],null,true]})") << true
            << QStringList{"||-1|-1", "||-1|-1", "||-1|-1", "||-1|-1"};
        // Values are not converted between types: a number as the name gives an empty text, and
        // the string "301" as cid gives -1.
        QTest::newRow("wrong types") << QByteArray(R"({"status":0,"result":[{"className":5,"cid":"301"}]})")
                                     << true << QStringList{"||-1|-1"};
        // From here on the reply as a whole is unusable, so the flag is false and the list is
        // empty, unlike the rows above, where single bad values are replaced by defaults.
        QTest::newRow("result no array") << QByteArray(R"({"status":0,"result":{}})") << false
                                         << QStringList();
        QTest::newRow("refused") << QByteArray(R"({"status":-1,"message":"m"})") << false << QStringList();
        QTest::newRow("not json") << QByteArray("<html>") << false << QStringList();
        QTest::newRow("empty") << QByteArray() << false << QStringList();
    }
    void classRecords()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QStringList, records);
        // Starts as the opposite of the expected value, so the test fails if readList leaves the
        // flag untouched.
        bool good = !ok;
        QStringList got;
        for (const KClassRecord &r : KClassRecord::readList(reply, &good))
            got << QStringLiteral("%1|%2|%3|%4").arg(r.className, r.classDescription).arg(r.cid).arg(r.kid);
        QCOMPARE(good, ok);
        QCOMPARE(got, records);
    }
};

QTEST_MAIN(TestKExportFlow)
#include "test_kexportflow.moc"

// Library initialisation: style sheets appended in order, meta-types,
// translators and the resources the sheet points at.
#include "kshared/kmessageboxrole.h"
#include "kshared/ksharedinit.h"
#include "kshared/moduleinitialization.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// A library's initialisation object as other libraries write one.
class SheetInit : public KSHARED::ModuleInitialization
{
public:
    // The path is only stored here; the sheet is loaded in moduleInit(), so a test can build
    // several objects first and pick the order of their sheets afterwards.
    explicit SheetInit(const QString &path)
        : ModuleInitialization(nullptr)
        , m_path(path)
    {
    }
    void recoveryToInitialState() override {}
    void moduleInit() override { loadStyleSheet(m_path); }
    void translate(const QString &path) { loadTranslator(path); }

private:
    QString m_path;
};

// Gives back an empty string when the file cannot be opened. The file lies inside dir, so it lasts
// only as long as the caller's QTemporaryDir.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // These bytes may still sit in QFile's buffer; f's destructor closes and flushes the file
    // before the caller can use the path.
    f.write(text);
    return path;
}

} // namespace

class TestKSharedInit : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. The application's sheet is shared by the whole process and
    // libraries append to it, so text left by one test would otherwise reach the next.
    void init() { qApp->setStyleSheet(QString()); }

    void registersMessageBoxRole()
    {
        (void)KSHARED::KSharedInit::_instance();
        // The lookup by name has to come before qMetaTypeId(), which registers the type itself if
        // that has not happened yet and would hide a missing registration.
        const int id = QMetaType::type("KMessageBoxRole");
        QVERIFY(id != QMetaType::UnknownType);
        QCOMPARE(id, qMetaTypeId<KMessageBoxRole>());
    }

    void moduleInitAppendsTheLibrarySheet()
    {
        // Plays the sheet an application set earlier: it must survive as the prefix, since
        // setStyleSheet() with the library's text alone would replace it.
        qApp->setStyleSheet(QStringLiteral("QLabel{color:#010203;}"));
        KSHARED::KSharedInit::_instance().moduleInit();
        const QString sheet = qApp->styleSheet();
        QVERIFY(sheet.startsWith(QStringLiteral("QLabel{color:#010203;}")));
        for (const char *hook : {"KDialog", "KDialog_title_frame", "KDialog_title_label",
                                 "KDialog_close_button", "KMessageBox", "KMessageBox_message",
                                 "KMessageQuestionDialog_icon", "KMessageQuestionDialog_message"})
            QVERIFY2(sheet.contains(QStringLiteral("[%1=\"true\"]").arg(hook)), hook);
        for (int role = 1; role <= 4; ++role)
            QVERIFY(sheet.contains(QStringLiteral("[KMessageBox_role=\"%1\"]").arg(role)));
    }

    void sheetImagesExist_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("close button") << ":/images/kdialog_close_btn.png";
        QTest::newRow("message") << ":/images/messagebox_message.png";
        QTest::newRow("info") << ":/images/messagebox_info.png";
        QTest::newRow("warning") << ":/images/messagebox_warning.png";
        QTest::newRow("critical") << ":/images/messagebox_critical.png";
    }

    void sheetImagesExist()
    {
        QFETCH(QString, path);
        QPixmap pixmap(path);
        QVERIFY2(!pixmap.isNull(), qPrintable(path));
        QVERIFY(pixmap.width() <= 40 && pixmap.height() <= 40);
    }

    void laterLibraryWins()
    {
        QTemporaryDir dir;
        const QString first =
            writeFile(dir, "a.qss", "QLabel[probe=\"true\"]{color:#FF0000;}");
        const QString second =
            writeFile(dir, "b.qss", "QLabel[probe=\"true\"]{color:#00FF00;}");
        SheetInit a(first);
        SheetInit b(second);
        // Both rules have the same selector and so the same weight, which leaves the later one to
        // win. The order of these calls decides, not the order of construction.
        a.moduleInit();
        b.moduleInit();

        QLabel label;
        // Set before polishing, because attribute selectors are matched when the label is
        // polished; ensurePolished() forces that without showing it.
        label.setProperty("probe", true);
        label.ensurePolished();
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor("#00FF00"));
    }

    void misspeltPathLeavesSheet()
    {
        qApp->setStyleSheet(QStringLiteral("QLabel{color:#111111;}"));
        SheetInit wrong(QStringLiteral(":/style/kshared_stlye.qss"));
        wrong.moduleInit();
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel{color:#111111;}"));
    }

    void unicodeSheetWithByteOrderMark()
    {
        QTemporaryDir dir;
        const QString path =
            writeFile(dir, "u.qss", QByteArray("\xEF\xBB\xBF") + "/* 中文 */QLabel{}");
        SheetInit init(path);
        init.moduleInit();
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("/* 中文 */")));
    }

    void translatorInstalledEvenWhenMissing()
    {
        // Braces, because SheetInit init(QString()) would declare a function instead of an object.
        SheetInit init{QString()};
        // Compared as a difference, since other translators may already be children of qApp.
        const int before = qApp->findChildren<QTranslator *>().size();
        init.translate(QStringLiteral(":/nothing/here.qm"));
        QCOMPARE(qApp->findChildren<QTranslator *>().size(), before + 1);
        QCOMPARE(QCoreApplication::translate("ctx", "源文"), QStringLiteral("源文"));
    }
};

QTEST_MAIN(TestKSharedInit)
#include "test_ksharedinit.moc"

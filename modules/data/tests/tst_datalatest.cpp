// The health chart shows the answer to its latest question: two searches
// answered in reverse order leave the chart of the last one.
#include "datatest.h"
#include "replyrace.h"

#include "kdatahealthframe.h"

#include "kshared/kdateedit.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QPushButton>
#include <QXYSeries>

using namespace KMODDATA;
using vktest::ReplyRace;

namespace {

std::unique_ptr<QWidget> chartPage()
{
    auto page = std::make_unique<KDataHealthFrame>();
    page->enterFrame();
    return page;
}

// 查询 for a kindergarten over a range of days.
std::function<void(QWidget *)> search(const char *garten, const QDate &start, const QDate &end)
{
    return [garten, start, end](QWidget *page) {
        auto *box = page->findChild<QComboBox *>(QStringLiteral("cbGarten"));
        box->setCurrentIndex(qMax(0, box->findText(QString::fromUtf8(garten))));
        // Each edit bounds the other: move the one that makes room first.
        auto *from = page->findChild<KSHARED::KDateEdit *>(QStringLiteral("deStart"));
        auto *to = page->findChild<KSHARED::KDateEdit *>(QStringLiteral("deEnd"));
        if (start > to->date()) {
            to->setDate(end);
            from->setDate(start);
        } else {
            from->setDate(start);
            to->setDate(end);
        }
        page->findChild<QPushButton *>(QStringLiteral("buttonSearch"))->click();
    };
}

// Every point of every line, as the chart holds them.
QString points(QWidget *page)
{
    QStringList out;
    const auto *view = page->findChild<QtCharts::QChartView *>(QStringLiteral("frame"));
    for (QtCharts::QAbstractSeries *series : view->chart()->series()) {
        if (const auto *xy = qobject_cast<QtCharts::QXYSeries *>(series)) {
            for (const QPointF &p : xy->pointsVector())
                out << QStringLiteral("%1:%2").arg(qint64(p.x())).arg(p.y());
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

Q_DECLARE_METATYPE(ReplyRace)

class TestDataLatest : public QObject
{
    Q_OBJECT

    DataTestRig rig;

private slots:
    void initTestCase()
    {
        rig.start();
        QThreadPool::globalInstance()->setMaxThreadCount(qMax(8, QThreadPool::globalInstance()->maxThreadCount()));
    }
    void cleanupTestCase() { QTRY_VERIFY(requestsDone()); }

    void latestAnswerShown_data()
    {
        QTest::addColumn<ReplyRace>("race");
        const QDate mar1(2026, 3, 1);
        const QDate mar10(2026, 3, 10);
        QTest::newRow("chart: 星星, then 阳光")
            << ReplyRace{chartPage, "/statistics/healthChart", search("星星幼儿园", mar1, mar10),
                         search("阳光幼儿园", mar1, mar10), points};
        QTest::newRow("chart: January, then March")
            << ReplyRace{chartPage, "/statistics/healthChart", search("", QDate(2026, 1, 1), QDate(2026, 1, 5)),
                         search("", mar1, mar10), points};
    }
    void latestAnswerShown()
    {
        QFETCH(ReplyRace, race);
        vktest::runReplyRace(rig.server, race);
    }
};

QTEST_MAIN(TestDataLatest)
#include "tst_datalatest.moc"

#include <QtTest>
class TestBusPages : public QObject { Q_OBJECT };
QTEST_MAIN(TestBusPages)
#include "tst_buspages.moc"

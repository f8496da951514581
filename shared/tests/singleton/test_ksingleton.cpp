// KSingleton gives one object per class across every shared library of the
// process, also when first calls race.
#include "probe.h"

#include "kshared/ksharedinit.h"
#include "kshared/ksharedsignals.h"

#include <QtTest>

#include <thread>
#include <vector>

// C linkage keeps the names unmangled, so these declarations must match the definitions in the two
// libraries by name.
extern "C" void *singletonLibAProbe();
extern "C" void *singletonLibASignals();
extern "C" void *singletonLibBProbe();
extern "C" void *singletonLibBSignals();

namespace {

// Used by the racing test alone, so the object cannot exist before the threads start.
class RaceProbe : public KSHARED::KSingleton<RaceProbe>
{
    friend class KSHARED::KSingleton<RaceProbe>;

public:
    static inline std::atomic<int> constructed{0};

private:
    RaceProbe()
    {
        ++constructed;
        // Widen the window in which a second thread could construct too.
        std::this_thread::yield();
    }
};

} // namespace

class TestKSingleton : public QObject
{
    Q_OBJECT

private slots:
    void oneObjectAcrossLibraries()
    {
        void *a = singletonLibAProbe();
        void *b = singletonLibBProbe();
        QVERIFY(a != nullptr);
        // Equal addresses show that both libraries reach one object; the next check adds the test
        // program itself.
        QCOMPARE(a, b);
        QCOMPARE(static_cast<void *>(&Probe::_instance()), a);
        QCOMPARE(Probe::constructed.load(), 1);
    }

    void libraryHubIsShared()
    {
        void *own = &KSHARED::KSingleton<KSHARED::KSharedSignals>::_instance();
        QCOMPARE(singletonLibASignals(), own);
        QCOMPARE(singletonLibBSignals(), own);
        QCOMPARE(&KSHARED::KSingleton<KSHARED::KSharedInit>::_instance(),
                 &KSHARED::KSharedInit::_instance());
    }

    void madeWithNullParentOrDefaults()
    {
        // givenParent records the constructor's argument, so null here shows that the singleton
        // was made without a parent.
        QCOMPARE(Probe::_instance().givenParent, static_cast<QObject *>(nullptr));
        PlainProbe &p1 = PlainProbe::_instance();
        PlainProbe &p2 = PlainProbe::_instance();
        QCOMPARE(&p1, &p2);
        QCOMPARE(PlainProbe::constructed.load(), 1);
    }

    void racingFirstCallsMakeOneObject()
    {
        std::atomic<bool> go{false};
        // Sized in advance: each thread writes only its own element and nothing is reallocated, so
        // no lock is needed.
        std::vector<RaceProbe *> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&go, &seen, i] {
                while (!go.load())
                    std::this_thread::yield();
                seen[i] = &RaceProbe::_instance();
            });
        }
        // The threads spin until this point, so that their first calls come close together.
        go = true;
        // Joining comes before the checks, as it makes the writes of all the threads visible here.
        for (auto &t : threads)
            t.join();
        QCOMPARE(RaceProbe::constructed.load(), 1);
        for (RaceProbe *p : seen)
            QCOMPARE(p, seen.front());
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestKSingleton)
#include "test_ksingleton.moc"

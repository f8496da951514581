#ifndef KSHARED_TESTS_PROBE_H
#define KSHARED_TESTS_PROBE_H

#include "kshared/ksingleton.h"

#include <QObject>

#include <atomic>

// A singleton class that lives only in headers, so each library that uses it
// instantiates KSingleton<Probe> on its own.
class Probe : public QObject, public KSHARED::KSingleton<Probe>
{
    friend class KSHARED::KSingleton<Probe>;

public:
    static inline std::atomic<int> constructed{0};
    QObject *givenParent = reinterpret_cast<QObject *>(1);

private:
    explicit Probe(QObject *parent)
        : QObject(parent)
        , givenParent(parent)
    {
        ++constructed;
    }
    ~Probe() override = default;
};

// One made without a parent argument.
class PlainProbe : public KSHARED::KSingleton<PlainProbe>
{
    friend class KSHARED::KSingleton<PlainProbe>;

public:
    static inline std::atomic<int> constructed{0};

private:
    PlainProbe() { ++constructed; }
    ~PlainProbe() override = default;
};

#endif

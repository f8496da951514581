// Records what the library hands to its two callbacks, for the tests.
#pragma once

#include "qmc/qmc.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qmctest {

// One data call, copied so that it can be inspected after the callback has returned. The string
// pointers inside md are the library's, so read pubInfo and pubVer instead. len is what was
// passed, while data stays empty for a null pointer or a length of zero or less.
struct DataCall {
    void* handle;
    int type;
    std::vector<uint8_t> data;
    int len;
    int ts, ts2;
    QMC_Metadata_t md{};
    std::string pubInfo, pubVer;
    bool hasInfo = false, hasVer = false;
};

// textNull keeps a null text apart from an empty one, since both leave text empty. atMs comes from
// the steady clock, so only differences between such times mean anything.
struct EventCall {
    void* handle;
    void* user;
    int code;
    bool textNull;
    std::string text;
    int64_t atMs;
};

// The callbacks are static functions, so they reach their state through the single instance. They
// append under m and notify cv; a test thread takes copies or waits for a condition.
class Recorder {
public:
    static Recorder& instance()
    {
        static Recorder r;
        return r;
    }
    void install() { QMC_RegisterCallback(&Recorder::onEvent, &Recorder::onData); }
    // The two hooks are left in place. A test that sets one must reset it before the objects its
    // lambda refers to are gone.
    void clear()
    {
        std::lock_guard<std::mutex> g(m);
        data.clear();
        events.clear();
    }
    // Returns copies, so the caller can look through them without the lock while more calls
    // arrive.
    std::vector<DataCall> dataOf(int type)
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<DataCall> out;
        for (const auto& d : data)
            if (d.type == type)
                out.push_back(d);
        return out;
    }
    std::vector<DataCall> allData()
    {
        std::lock_guard<std::mutex> g(m);
        return data;
    }
    std::vector<EventCall> allEvents()
    {
        std::lock_guard<std::mutex> g(m);
        return events;
    }
    std::vector<int> codes(void* handle)
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<int> out;
        for (const auto& e : events)
            if (e.handle == handle)
                out.push_back(e.code);
        return out;
    }
    // cond runs with m held, so it reads data and events directly. Calling dataOf, codes or
    // another locking method from it would lock m twice on one thread. A condition that already
    // holds returns true at once, and on timeout the result is its last value.
    bool waitFor(const std::function<bool()>& cond, int ms)
    {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::milliseconds(ms), cond);
    }
    // An event recorded earlier counts as well, so call clear first when a fresh one is wanted.
    bool waitEvent(void* handle, int code, int ms)
    {
        return waitFor(
            [&] {
                for (const auto& e : events)
                    if (e.handle == handle && e.code == code)
                        return true;
                return false;
            },
            ms);
    }
    bool waitData(int type, size_t count, int ms)
    {
        return waitFor(
            [&] {
                size_t n = 0;
                for (const auto& d : data)
                    n += d.type == type;
                return n >= count;
            },
            ms);
    }
    // Called on the worker for every data call before it is recorded.
    std::function<void(const DataCall&)> onEachData;
    // The same for every event.
    std::function<void(const EventCall&)> onEachEvent;

    std::mutex m;
    std::condition_variable cv;
    std::vector<DataCall> data;
    std::vector<EventCall> events;

private:
    static int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static void onEvent(QMC_HANDLE h, void* user, int code, const char* text)
    {
        Recorder& r = instance();
        EventCall e{h, user, code, text == nullptr, text ? text : "", nowMs()};
        // The hook runs before the lock is taken, so it may use the locking methods, but it will
        // not find this event there yet. It is read without the lock and therefore has to be set
        // before callbacks can arrive.
        if (r.onEachEvent)
            r.onEachEvent(e);
        std::lock_guard<std::mutex> g(r.m);
        r.events.push_back(std::move(e));
        r.cv.notify_all();
    }
    static void onData(QMC_HANDLE h, void*, int type, const void* data, int len, int ts, int ts2)
    {
        Recorder& r = instance();
        DataCall d{h, type, {}, len, ts, ts2};
        if (data && len > 0)
            d.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
        // The length must cover the whole structure before it is copied; memcpy also spares the
        // buffer any alignment need. The strings are copied here, while the callback is still
        // running.
        if (type == QMC_DATATYPE_METADATA && data && len >= static_cast<int>(sizeof(QMC_Metadata_t))) {
            memcpy(&d.md, data, sizeof d.md);
            d.hasInfo = d.md.szPublisherInfo != nullptr;
            d.hasVer = d.md.szPublisherVer != nullptr;
            if (d.hasInfo)
                d.pubInfo = d.md.szPublisherInfo;
            if (d.hasVer)
                d.pubVer = d.md.szPublisherVer;
        }
        if (r.onEachData)
            r.onEachData(d);
        std::lock_guard<std::mutex> g(r.m);
        r.data.push_back(std::move(d));
        r.cv.notify_all();
    }
};

// 320x240 at 25/1 with G.711 A-law at 8000 Hz, publisher info "cam".
inline QMC_Metadata_t sampleMetadata(int codec)
{
    QMC_Metadata_t md;
    // Fields not set below stay zero, so szPublisherVer is null and a sample has publisher info
    // but no version.
    memset(&md, 0, sizeof md);
    md.nVideoWidth = 320;
    md.nVideoHeight = 240;
    md.nVideoFrameRateNum = 25;
    md.nVideoFrameRateDen = 1;
    md.nVideoCodecId = codec;
    md.nAudioDataType = QMC_DATATYPE_G711A;
    md.nAudioSampleRate = 8000;
    md.nAudioSampleBits = 16;
    md.nAudioChannels = 1;
    md.szPublisherInfo = "cam";
    return md;
}

// The handles a test opened; whatever is left is closed at its end.
class Handles {
public:
    ~Handles() { closeAll(); }
    void* connect(const std::string& url, int publish, int queue, void* user)
    {
        void* h = QMC_Connect(url.c_str(), publish, queue, user);
        // A failed connect returns null to the caller and is not stored, so the list holds only
        // handles that still need closing.
        if (h)
            m_open.push_back(h);
        return h;
    }
    void close(void* h)
    {
        QMC_Close(h);
        // Taking the handle out of the list keeps closeAll and the destructor from closing it a
        // second time.
        m_open.erase(std::remove(m_open.begin(), m_open.end(), h), m_open.end());
    }
    void closeAll()
    {
        for (void* h : m_open)
            QMC_Close(h);
        m_open.clear();
    }

private:
    std::vector<void*> m_open;
};

} // namespace qmctest

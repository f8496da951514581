// A stand-in QBMP server that streams an H.264 clip in a loop to every
// client, at the clip's rate, starting at a key frame. For the live-video
// tests and the live benchmark.
#pragma once

#include "qbmpserver/standin_server.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

class LiveStream
{
public:
    // Off (the default): every client starts at a key frame. On: a client
    // joins where a live source would be now, anywhere between two key
    // frames, and sees its first key frame when the source reaches it.
    void setLiveJoin(bool on) { m_liveJoin = on; }

    bool start(const std::string &clip, int width, int height, double fps)
    {
        std::ifstream in(clip, std::ios::binary);
        if (!in)
            return false;
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        m_units = qbmptest::splitAnnexB(bytes, false);
        if (m_units.empty())
            return false;
        m_meta = QbmpStreamMeta{};
        m_meta.video_codec = 1;
        m_meta.width = width;
        m_meta.height = height;
        m_meta.fps = fps;
        const auto frame = std::chrono::microseconds(static_cast<int64_t>(1e6 / fps));
        m_epoch = std::chrono::steady_clock::now();
        m_server.setOnEstablished([this, frame](qbmptest::Session &s) {
            size_t i = 0;
            auto next = std::chrono::steady_clock::now();
            if (m_liveJoin) {
                // The source's current picture and when the one after it is due.
                const auto ticks = (next - m_epoch) / frame;
                i = static_cast<size_t>(ticks) % m_units.size();
                next = m_epoch + frame * ticks;
            } else {
                while (i < m_units.size() && !m_units[i].key)
                    ++i;
                i %= m_units.size();
            }
            uint64_t ts = 0;
            while (!m_stop && !s.peerClosed()) {
                const auto &u = m_units[i];
                if (!s.sendFrame(u.key ? QBMP_DATA_VIDEO_KEY : QBMP_DATA_VIDEO_P, u.bytes.data(),
                                 u.bytes.size(), ts, m_meta))
                    break;
                ts += static_cast<uint64_t>(frame.count() / 1000);
                i = (i + 1) % m_units.size();
                next += frame;
                std::this_thread::sleep_until(next);
            }
        });
        return m_server.start();
    }
    void stop()
    {
        m_stop = true;
        m_server.stop();
    }
    std::string address(const std::string &stream = "cam1") const
    {
        return m_server.address("live", stream, "secret");
    }
    // When the source's first picture was due; a live join's place in the
    // key-frame cycle is counted from here.
    std::chrono::steady_clock::time_point epoch() const { return m_epoch; }
    // Pictures between two key frames of the clip.
    int keyInterval() const
    {
        int first = -1;
        for (size_t i = 0; i < m_units.size(); ++i) {
            if (!m_units[i].key)
                continue;
            if (first >= 0)
                return static_cast<int>(i) - first;
            first = static_cast<int>(i);
        }
        return static_cast<int>(m_units.size());
    }

private:
    qbmptest::StandinServer m_server;
    std::vector<qbmptest::AccessUnit> m_units;
    QbmpStreamMeta m_meta{};
    std::atomic<bool> m_stop{false};
    bool m_liveJoin = false;
    std::chrono::steady_clock::time_point m_epoch;
};

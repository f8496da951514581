// The QMC_ face against a real peer: nginx with its RTMP module, fed by
// ffmpeg with the fixture's clips. Events, metadata, the delivered frames
// decoded by libavcodec beside the source, nginx going away, and our own
// publish stream read back by ffprobe.
#include "clip_tools.h"
#include "qmc/qmc.h"
#include "recorder.h"
#include "rtmpserver/nginx_peer.h"
#include "vkos/vkos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

namespace fs = std::filesystem;
using qmctest::Recorder;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kWait = 30000;

class QmcNginxApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* nginx = getenv("VK_NGINX");
        if (!nginx || qmctest::ffmpegProgram().empty() || qmctest::clipsDir().empty()
            || rtmptest::NginxPeer::rtmpModule().empty())
            GTEST_SKIP() << "nginx, its RTMP module, ffmpeg or the clips are missing";
        m_dir = fs::absolute("nginx-api");
        fs::create_directories(m_dir);
        m_nginx.reset(new rtmptest::NginxPeer(nginx, m_dir.string()));
        ASSERT_TRUE(m_nginx->start());
        Recorder::instance().install();
        Recorder::instance().clear();
    }
    void TearDown() override
    {
        m_handles.closeAll();
        Recorder::instance().onEachData = nullptr;
        QMC_RegisterCallback(nullptr, nullptr);
        rtmptest::stopProcess(m_ffmpegPid);
        if (m_nginx)
            m_nginx->stop();
        if (HasFailure() && m_nginx) {
            std::cerr << "nginx error log:\n" << m_nginx->errorLog();
            std::cerr << "ffmpeg log:\n" << rtmptest::readTextFile((m_dir / "ffmpeg.log").string());
        }
    }
    void* connect(const std::string& stream, int publish)
    {
        return m_handles.connect(m_nginx->url(stream), publish, 1 << 20, nullptr);
    }
    void close(void* h) { m_handles.close(h); }
    // Publishes the clip to "cam" in real time (looping when asked).
    bool feed(const std::string& clip, bool loop)
    {
        std::vector<std::string> args = {qmctest::ffmpegProgram(), "-hide_banner", "-nostdin", "-loglevel", "error"};
        if (loop) {
            args.push_back("-stream_loop");
            args.push_back("-1");
        }
        for (const char* a : {"-re", "-i"})
            args.push_back(a);
        args.push_back(qmctest::clipsDir() + "/" + clip);
        for (const char* a : {"-c", "copy", "-f", "flv"})
            args.push_back(a);
        args.push_back(m_nginx->url("cam"));
        m_ffmpegPid = rtmptest::spawnProcess(args, (m_dir / "ffmpeg.log").string());
        return m_ffmpegPid > 0;
    }
    static bool isVideo(int type) { return type == QMC_DATATYPE_H264_KEY || type == QMC_DATATYPE_H264; }

    fs::path m_dir;
    std::unique_ptr<rtmptest::NginxPeer> m_nginx;
    pid_t m_ffmpegPid = -1;
    qmctest::Handles m_handles;
};

struct ClipCase {
    const char* name;
    const char* clip;
    int audioType;     // in the metadata
    int audioDataType; // of the frames
};

class QmcNginxPlay : public QmcNginxApi, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(QmcNginxPlay, DeliversTheSourcesFrames)
{
    const auto& c = GetParam();
    const std::string clip = qmctest::clipsDir() + "/" + c.clip;
    const auto want = qmctest::frameMd5(clip);
    ASSERT_GT(want.size(), 50u);

    // Subscribed before the publisher comes, so every frame reaches us.
    void* h = connect("cam", 0);
    ASSERT_TRUE(h);
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTED, kWait));
    ASSERT_TRUE(feed(c.clip, false));
    ASSERT_TRUE(Recorder::instance().waitFor(
        [&] {
            size_t n = 0;
            for (const auto& d : Recorder::instance().data)
                n += isVideo(d.type);
            return n >= want.size();
        },
        kWait));
    close(h);
    EXPECT_EQ(Recorder::instance().codes(h), (std::vector<int>{QMC_EVENTTYPE_CONNECTED, QMC_EVENTTYPE_DISCONNECTED}));

    const auto meta = Recorder::instance().dataOf(QMC_DATATYPE_METADATA);
    ASSERT_FALSE(meta.empty());
    EXPECT_EQ(meta[0].len, static_cast<int>(sizeof(QMC_Metadata_t)));
    EXPECT_EQ(meta[0].md.nVideoWidth, 320);
    EXPECT_EQ(meta[0].md.nVideoHeight, 240);
    EXPECT_EQ(meta[0].md.nVideoFrameRateNum, 25);
    EXPECT_EQ(meta[0].md.nVideoFrameRateDen, 1);
    EXPECT_EQ(meta[0].md.nVideoCodecId, 1);
    EXPECT_EQ(meta[0].md.nAudioDataType, c.audioType);
    EXPECT_FALSE(Recorder::instance().dataOf(c.audioDataType).empty());

    Bytes dump;
    int keys = 0;
    for (const auto& d : Recorder::instance().allData())
        if (isVideo(d.type)) {
            dump.insert(dump.end(), d.data.begin(), d.data.end());
            keys += d.type == QMC_DATATYPE_H264_KEY;
        }
    EXPECT_GE(keys, 4);
    const std::string dumpPath = (m_dir / "dump.h264").string();
    qmctest::writeBytes(dumpPath, dump);
    EXPECT_EQ(qmctest::frameMd5(dumpPath, "h264"), want);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, QmcNginxPlay,
    ::testing::Values(ClipCase{"h264_and_alaw", "avc_alaw.flv", QMC_DATATYPE_G711A, QMC_DATATYPE_G711A},
                      ClipCase{"h264_four_slices_and_aac", "avc_slices_aac.flv", QMC_DATATYPE_AAC_META,
                               QMC_DATATYPE_AAC}),
    [](const ::testing::TestParamInfo<ClipCase>& i) { return std::string(i.param.name); });

TEST_F(QmcNginxApi, StoppingNginxEndsTheSessionWithException)
{
    void* h = connect("cam", 0);
    ASSERT_TRUE(feed("avc_alaw.flv", true));
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_CONNECTED, kWait));
    ASSERT_TRUE(Recorder::instance().waitData(QMC_DATATYPE_H264_KEY, 1, kWait));
    m_nginx->stop();
    ASSERT_TRUE(Recorder::instance().waitEvent(h, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED, kWait));
    close(h);
    EXPECT_EQ(Recorder::instance().codes(h),
              (std::vector<int>{QMC_EVENTTYPE_CONNECTED, QMC_EVENTTYPE_EXCEPTION_DISCONNECTED}));
}

TEST_F(QmcNginxApi, OurPublishStreamReadsBackAsH264AndAlaw)
{
    const char* ffprobe = getenv("VK_FFPROBE");
    if (!ffprobe)
        GTEST_SKIP() << "no ffprobe";
    // What the play handle receives from "cam" is published again as "relay".
    void* pub = connect("relay", 1);
    ASSERT_TRUE(pub);
    ASSERT_TRUE(Recorder::instance().waitEvent(pub, QMC_EVENTTYPE_CONNECTED, kWait));
    QMC_Metadata_t md = qmctest::sampleMetadata(1);
    ASSERT_EQ(QMC_SendFrame(pub, QMC_DATATYPE_METADATA, &md, sizeof md, 0, 0), static_cast<int>(sizeof md));
    std::atomic<int> relayed{0};
    Recorder::instance().onEachData = [&](const qmctest::DataCall& d) {
        if (isVideo(d.type) || d.type == QMC_DATATYPE_G711A)
            if (QMC_SendFrame(pub, d.type, d.data.data(), d.len, d.ts, 0) > 0)
                ++relayed;
    };
    void* play = connect("cam", 0);
    ASSERT_TRUE(play);
    ASSERT_TRUE(feed("avc_alaw.flv", true));
    ASSERT_TRUE(Recorder::instance().waitFor([&] { return relayed.load() > 10; }, kWait));

    const std::string out = (m_dir / "ffprobe.txt").string();
    pid_t probe = rtmptest::spawnProcess({ffprobe, "-v", "error", "-show_entries", "stream=codec_name", "-of",
                                          "csv=p=0", m_nginx->url("relay")},
                                         out);
    ASSERT_GT(probe, 0);
    int status = -1;
    const bool ended = rtmptest::waitExited(probe, kWait, &status);
    if (!ended)
        rtmptest::stopProcess(probe);
    ASSERT_TRUE(ended);
    const std::string text = rtmptest::readTextFile(out);
    EXPECT_NE(text.find("h264"), std::string::npos) << text;
    EXPECT_NE(text.find("pcm_alaw"), std::string::npos) << text;
    close(play);
    Recorder::instance().onEachData = nullptr;
    close(pub);
}

} // namespace

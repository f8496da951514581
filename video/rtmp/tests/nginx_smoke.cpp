// The session against a real peer: nginx with its RTMP module, fed by
// ffmpeg. Both run privately (own folder, own config, a free loopback port)
// and are stopped by their process ids.
#include "qmc_context.h"
#include "rtmpserver/nginx_peer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// SetUp only prepares the peer. A test starts nginx first and ffmpeg second, since the publishing
// address is taken from the running server.
class QmcNginx : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* nginx = getenv("VK_NGINX");
        const char* ffmpeg = getenv("VK_FFMPEG");
        // Without the tools the test is skipped, not failed. m_nginx then stays null, which
        // TearDown has to allow for because it runs after a skip too.
        if (!nginx || !ffmpeg || rtmptest::NginxPeer::rtmpModule().empty())
            GTEST_SKIP() << "nginx, its RTMP module or ffmpeg is missing";
        m_ffmpeg = ffmpeg;
        m_dir = fs::absolute("nginx-peer");
        m_nginx.reset(new rtmptest::NginxPeer(nginx, m_dir.string()));
    }
    void TearDown() override
    {
        // The publisher stops before the server it feeds. The logs are read after both, so they
        // include what was written while stopping.
        rtmptest::stopProcess(m_ffmpegPid);
        if (m_nginx)
            m_nginx->stop();
        if (HasFailure() && m_nginx) {
            std::cerr << "nginx error log:\n" << m_nginx->errorLog();
            std::cerr << "ffmpeg log:\n" << rtmptest::readTextFile((m_dir / "ffmpeg.log").string());
        }
    }

    bool startNginx()
    {
        if (!m_nginx->start())
            return false;
        m_port = m_nginx->port();
        return true;
    }

    // True means only that the process was spawned; a publisher that fails later shows up as
    // missing packets and in ffmpeg.log.
    bool startFfmpeg()
    {
        const std::string url = m_nginx->url("cam");
        // "-re" paces the sources in real time, so 25 frames take a second, and "-g 25" puts a key
        // frame in each of those seconds. The noise keeps the picture hard to compress, so enough
        // bytes flow to fill acknowledgement windows. "-t 120" outlasts the 90 seconds the test
        // reads for, yet ends ffmpeg by itself.
        m_ffmpegPid = rtmptest::spawnProcess(
            {m_ffmpeg, "-hide_banner", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
             "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=8000", "-vf",
             "noise=alls=20:allf=t", "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-bf", "0",
             "-g", "25", "-b:v", "600k", "-pix_fmt", "yuv420p", "-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1", "-t",
             "120", "-f", "flv", url},
            (m_dir / "ffmpeg.log").string());
        return m_ffmpegPid > 0;
    }

    std::string m_ffmpeg;
    std::unique_ptr<rtmptest::NginxPeer> m_nginx;
    fs::path m_dir;
    uint16_t m_port = 0;
    pid_t m_ffmpegPid = -1;
};

TEST_F(QmcNginx, PlaysWhatFfmpegPublishes)
{
    ASSERT_TRUE(startNginx());
    ASSERT_TRUE(startFfmpeg());

    qmc::Context ctx("rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/cam", "qms1.0");
    ASSERT_EQ(ctx.Handshake(), 0);
    ASSERT_EQ(ctx.ConnectApp(), 0);
    EXPECT_EQ(ctx.ServerExtProtocol(), ""); // nginx knows nothing of it
    ASSERT_EQ(ctx.Play(), 0);
    ctx.SetRecvTimeout(20000000);

    bool meta = false, avcHeader = false;
    int videos = 0, audios = 0;
    uint32_t lastVideoTs = 0;
    // The limit is looked at between packets only; a read that waits is bounded by the receive
    // timeout instead.
    const int64_t end = vkos::monotonicMs() + 90000;
    while (vkos::monotonicMs() < end) {
        int type = 0;
        uint32_t ts = 0;
        std::vector<uint8_t> data;
        ASSERT_EQ(ctx.ReadPacket(&type, &ts, &data, false), 0);
        // An AMF0 string starts with a marker byte and two length bytes, so the ten letters of
        // "onMetaData" sit at 3 to 12.
        if (type == qmc::QMC_RTMP_DATA && data.size() > 13 && std::string(data.begin() + 3, data.begin() + 13) == "onMetaData")
            meta = true;
        if (type == qmc::QMC_RTMP_VIDEO && data.size() > 5) {
            EXPECT_EQ(data[0] & 0x0F, 7); // AVC
            // In an AVC video tag the second byte is the packet type, and 0 marks the sequence
            // header a decoder needs before any frame. It is not counted as a video.
            if (data[1] == 0) {
                avcHeader = true;
            } else {
                EXPECT_TRUE(avcHeader) << "a frame before the sequence header";
                EXPECT_GE(ts, lastVideoTs);
                lastVideoTs = ts;
                ++videos;
            }
        }
        if (type == qmc::QMC_RTMP_AUDIO && !data.empty()) {
            EXPECT_EQ(data[0] >> 4, 7); // G.711 A-law
            ++audios;
        }
        // Acknowledgements are part of the condition so that reading goes on until flow control
        // has been exercised, even when the media counts are reached earlier. Four windows of
        // 32768 bytes are 131072 bytes, under two seconds of video at 600 kbit/s.
        if (meta && avcHeader && videos >= 50 && audios >= 20 && ctx.client()->protocol().acksSent() >= 4)
            break;
    }
    EXPECT_TRUE(meta);
    EXPECT_TRUE(avcHeader);
    EXPECT_GE(videos, 50);
    EXPECT_GE(audios, 20);
    // Reading went on past several of nginx's acknowledgement windows.
    EXPECT_EQ(ctx.client()->protocol().peerWindow(), 32768u);
    EXPECT_GE(ctx.client()->protocol().acksSent(), 4);
}

} // namespace

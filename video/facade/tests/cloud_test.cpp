// The cloud player and the cloud stream shim through the facade, against the
// scriptable double of the cloud library: connection and stream events to
// callback codes, the shim's own stream ids, the key exchange with decoded
// frames compared to ffmpeg's, key and key-frame requests that reach only
// their stream, talk-back encryption, record queries, playback control and
// positions, and logs without secrets.
#include <gtest/gtest.h>
#include <miravant_player_sdk/miravant_player_sdk.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <Qmp4pkg/Qmp4pkg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "annexb.h"
#include "cloud_helpers.h"
#include "md5util.h"
#include "player_manager.h"
#include "pxnc_streamex.h"
#include "recorder.h"
#include "talkback.h"
#include "vkavdec/avdec.h"
#include "vkvoiceintercom/voice_intercom.h"

using namespace cloud_test;
namespace dbl = pxnc_double;

namespace {

// Plays the camera's and the cloud's part against the facade: a test starts a player, injects
// connection, stream, vod or chat events through the double, and compares the callback codes, the
// recorded library calls or the received frames with what it expects. Order matters throughout,
// because a player opens its stream, vod or chat after the connect event, and the open event must
// carry the id that call returned. For encrypted cases the test seals its settings with the public
// key the player sent. The double is reset before each test, while the facade, its log folder and
// the collected callback events are shared by the whole run.
std::string LogFolder() {
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd)) + "/logs";
}

class CloudEnv : public ::testing::Environment {
 public:
  FakeEngine engine;
  void SetUp() override {
    // Local time is pinned: playback positions and jumps are local times.
    setenv("TZ", "CST-8", 1);
    // Makes the C library take over the new TZ value. In POSIX notation the sign is turned round,
    // so "CST-8" is eight hours ahead of UTC.
    tzset();
    // The fake engine is in place before the facade starts, and it is taken out again only after
    // the facade was released, so no player is left using it.
    SetPlaybackEngine(&engine);
    miravant_player_log_config(LogFolder().c_str(), 1);
    CPlayerManager::Instance().SetTimings(kCloudTimings);
    ASSERT_EQ(miravant_player_init(), 0);
    ASSERT_NE(miravant_player_register_callback(&Events::Callback), 0);
  }
  void TearDown() override {
    miravant_player_release();
    SetPlaybackEngine(nullptr);
  }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new CloudEnv());

std::string Fixture(const std::string& name) {
  const char* dir = getenv("VK_AVDEC_FIXTURES");
  return std::string(dir ? dir : ".") + "/" + name;
}

// Base of the tests: remembers the players a test started and ends them afterwards, also when an
// assertion left the test early.
class Cloud : public ::testing::Test {
 protected:
  std::vector<int> m_ids;

  void SetUp() override { dbl::Reset(); }
  void TearDown() override {
    // Both stop calls go to every id, because the list does not say which ids are talk-back
    // players.
    for (int id : m_ids) {
      miravant_player_disconnect(id);
      miravant_player_intercom_stop(id);
    }
    // A second loop, so that all players are told to stop before the first wait and their endings
    // overlap. A player the manager no longer finds is already gone and needs no wait.
    for (int id : m_ids)
      if (auto p = CPlayerManager::Instance().Find(id)) EXPECT_TRUE(p->WaitStopped(kWait));
  }

  // An id of 0 means that no player was made, so it is passed through but not remembered.
  int Keep(int id) {
    if (id) m_ids.push_back(id);
    return id;
  }
  // A live stream that reported "connected": its cloud stream id.
  int OpenLive(int id, int* conn_out) {
    // Waits until the relay list was handed over; an event injected earlier could miss the
    // connection.
    int conn = ConnOf(id);
    EXPECT_GE(conn, 0);
    dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
    dbl::Call open = WaitCall("pxnc_stream_open", conn);
    EXPECT_EQ(open.fn, "pxnc_stream_open");
    dbl::StreamEvent(conn, open.result, PXNC_EVENT_OPEN, 0);
    EXPECT_TRUE(Events::Wait(id, 0, 1));
    *conn_out = conn;
    // This is the cloud library's id, for use with the double; the shim's id comes from the
    // player's StreamId.
    return open.result;
  }
};

// An empty node list is answered with code 2, and the library is never asked to connect.
TEST_F(Cloud, NoRelayNodesFailsAtOnceWithoutConnecting) {
  int id = Keep(miravant_player_connect(P2p(false).c_str(), 0, 0));
  ASSERT_NE(id, 0);
  ASSERT_TRUE(Events::Wait(id, 0, 2));
  EXPECT_EQ(dbl::CountOf("pxnc_connect_by_skyvault"), 0);
}

TEST_F(Cloud, ConnectedAloneSaysNothingUntilTheStreamOpens) {
  int id = Keep(miravant_player_connect(P2p().c_str(), 2, 1));
  int conn = ConnOf(id);
  ASSERT_GE(conn, 0);
  // The relay list went over as the description gave it.
  dbl::Call mts = WaitCall("pxnc_set_conn_mts_list", conn);
  ASSERT_EQ(mts.nodes.size(), 1u);
  EXPECT_EQ(mts.nodeAddrs[0], (std::vector<std::string>{"10.0.0.7", "10.0.0.8"}));
  EXPECT_EQ(mts.nodes[0].udp_port, 6000);
  EXPECT_EQ(mts.nodes[0].tcp_port, 7020);
  // The description's "BETTER" arrives as 2, and so does its "IPV4" on the next line.
  EXPECT_EQ(mts.nodes[0].node_type, 2);
  EXPECT_EQ(mts.nodes[0].addr_type, 2);
  EXPECT_EQ(mts.texts[0], kToken);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  dbl::Call open = WaitCall("pxnc_stream_open", conn);
  EXPECT_EQ(open.args[1], 3);  // channel + 1
  EXPECT_EQ(open.args[2], 2);  // stream type + 1
  // The public key went to the camera first.
  dbl::Call key = WaitCall("pxnc_cmd_send_notify", conn);
  EXPECT_EQ(key.args[1], PXNC_CMD_CRYPT_PW);
  std::string pem(key.payload.begin(), key.payload.end());
  EXPECT_EQ(pem, PublicKeyPem());
  // The connection stands and the stream was requested, but no type 0 code may have been reported
  // yet; code 1 has to wait for the stream's open event.
  EXPECT_TRUE(Events::Codes(id, 0).empty());
  dbl::StreamEvent(conn, open.result, PXNC_EVENT_OPEN, 0);
  ASSERT_TRUE(Events::Wait(id, 0, 1));
  EXPECT_EQ(Events::Codes(id, 0), std::vector<int>{1});
}

// One event, with its type and code as the library sends them, and the callback code it must turn
// into.
struct MapCase {
  const char* name;
  int type, code;
  int want;  // callback code of type 0
};

class ConnectionEventMap : public Cloud, public ::testing::WithParamInterface<MapCase> {};

// The event comes before any stream exists. Comparing the whole list shows that the code is
// reported once and that no "connected" went before it.
TEST_P(ConnectionEventMap, BecomesCallbackCode) {
  int id = Keep(miravant_player_connect(P2p().c_str(), 0, 0));
  int conn = ConnOf(id);
  ASSERT_GE(conn, 0);
  dbl::ConnectEvent(conn, GetParam().type, GetParam().code);
  ASSERT_TRUE(Events::Wait(id, 0, GetParam().want));
  EXPECT_EQ(Events::Codes(id, 0), std::vector<int>{GetParam().want});
}

// Code -34 gives 3 for the device limit, the verification, connect and timeout codes give 2, and
// the remaining cases give 4.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectionEventMap,
    ::testing::Values(MapCase{"device_limit_34", 1, -34, 3}, MapCase{"verify_10", 1, -10, 2},
                      MapCase{"connect_9", 1, -9, 2}, MapCase{"data_timeout_8", 1, -8, 2},
                      MapCase{"timeout_4", 1, -4, 2}, MapCase{"other_99", 1, -99, 4},
                      MapCase{"broken_type_3", 3, -28, 4}),
    [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

class StreamEventMap : public Cloud, public ::testing::WithParamInterface<MapCase> {};

// The stream is open first, so the list must read 1 and then the wanted code.
TEST_P(StreamEventMap, BecomesCallbackCode) {
  int id = Keep(miravant_player_connect(P2p().c_str(), 0, 0));
  int conn;
  int cloud = OpenLive(id, &conn);
  dbl::StreamEvent(conn, cloud, GetParam().type, GetParam().code);
  ASSERT_TRUE(Events::Wait(id, 0, GetParam().want));
  EXPECT_EQ(Events::Codes(id, 0), (std::vector<int>{1, GetParam().want}));
  // Every one of them ends the player, which closes its stream.
  EXPECT_EQ(WaitCall("pxnc_stream_close", conn).args[1], cloud);
}

// A failed open gives 2 for both codes tried. For a break the code decides: -10 and -4 give 2, -34
// gives 3 and -28 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Table, StreamEventMap,
    ::testing::Values(MapCase{"open_timeout_4", 0, -4, 2}, MapCase{"open_other_9", 0, -9, 2},
                      MapCase{"broken_verify_10", 1, -10, 2},
                      MapCase{"broken_timeout_4", 1, -4, 2},
                      MapCase{"broken_limit_34", 1, -34, 3}, MapCase{"broken_other_28", 1, -28, 4}),
    [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

class OverLimitWithoutQbmp : public Cloud, public ::testing::WithParamInterface<int> {};

// Without a QBMP address the move fails: the shim says -34 once more, and the
// player gives up with the device-limit code instead of waiting for ever.
TEST_P(OverLimitWithoutQbmp, FailedMoveGivesCode3) {
  int id = Keep(miravant_player_connect(P2p().c_str(), 0, 0));
  int conn = ConnOf(id);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  dbl::Call open = WaitCall("pxnc_stream_open", conn);
  dbl::StreamEvent(conn, open.result, PXNC_EVENT_OPEN, GetParam());
  ASSERT_TRUE(Events::Wait(id, 0, 3));
  // One entry even for the parameter -34, where the player hears that code twice: first from the
  // event and then from the failed move.
  EXPECT_EQ(Events::Codes(id, 0), std::vector<int>{3});
}

INSTANTIATE_TEST_SUITE_P(Codes, OverLimitWithoutQbmp, ::testing::Values(-41, -34),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "code" + std::to_string(-i.param);
                         });

TEST_F(Cloud, ShimStreamIdsAreItsOwnAndCloudStreamZeroIsClosed) {
  const int conn = 7001;  // not a player's: its events are ignored
  // Queued results are handed out in the order of the calls, so the three opens get the cloud ids
  // 0, 12 and 13. The 0 matters because it is a valid id, not a sign of failure.
  dbl::QueueResult("pxnc_stream_open", 0);
  dbl::QueueResult("pxnc_stream_open", 12);
  dbl::QueueResult("pxnc_stream_open", 13);
  int a = pxnc_streamex_open(conn, 1, 1, 5, 0, nullptr, 0);
  int b = pxnc_streamex_open(conn, 1, 2, 0, 0, nullptr, 0);
  int c = pxnc_streamex_open(conn, 2, 1, 0, 0, nullptr, 0);
  ASSERT_GT(a, 0);
  // The shim's ids follow one another whatever the cloud library returned.
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  auto opens = dbl::CallsOf("pxnc_stream_open");
  ASSERT_EQ(opens.size(), 3u);
  EXPECT_EQ(opens[0].args[3], 1);  // flag reduced to 0 or 1
  EXPECT_EQ(opens[0].args[5], a);  // the shim's id is the library's user key
  EXPECT_EQ(opens[2].args[5], c);
  // Requests reach the cloud stream behind each id.
  EXPECT_EQ(pxnc_streamex_insert_keyframe(conn, b), 0);
  EXPECT_EQ(dbl::CallsOf("pxnc_stream_insert_keyframe").at(0).args[1], 12);
  EXPECT_EQ(pxnc_streamex_set_mode(0, c, 1), 0);
  EXPECT_EQ(dbl::CallsOf("pxnc_stream_set_mode").at(0).args[1], 13);
  // A changed stream type replaces the cloud stream under the same id.
  dbl::QueueResult("pxnc_stream_open", 21);
  // The return value is the new cloud id, 21, while the caller goes on using b. The old cloud
  // stream 12 is closed, and the new one is opened with b as its user key.
  EXPECT_EQ(pxnc_streamex_change_stream(conn, b, 1), 21);
  EXPECT_EQ(dbl::CallsOf("pxnc_stream_close").at(0).args[1], 12);
  EXPECT_EQ(dbl::CallsOf("pxnc_stream_open").at(3).args[5], b);
  EXPECT_EQ(pxnc_streamex_close(conn, a), 0);
  auto closes = dbl::CallsOf("pxnc_stream_close");
  ASSERT_EQ(closes.size(), 2u);
  // Closing a reaches the cloud stream behind it although that stream's id is 0.
  EXPECT_EQ(closes[1].args[1], 0);
  // Unknown ids.
  EXPECT_EQ(pxnc_streamex_insert_keyframe(conn, a), -1);
  EXPECT_EQ(pxnc_streamex_set_mode(0, a, 1), -1);
  EXPECT_EQ(pxnc_streamex_change_stream(conn, a, 1), -1);
  pxnc_streamex_close(conn, b);
  pxnc_streamex_close(conn, c);
  // A refused cloud stream gives its error and leaves no record.
  dbl::QueueResult("pxnc_stream_open", -9);
  int d = pxnc_streamex_open(conn, 1, 1, 0, 0, nullptr, 0);
  EXPECT_EQ(d, -9);
  // c + 1 is the id the refused open would have used. This differs from a failed QBMP connect,
  // whose record stays.
  EXPECT_FALSE(QbmpManager::Instance().Get(c + 1, nullptr));
}

// ---- key exchange and frames --------------------------------------------

struct Source {
  std::vector<std::vector<uint8_t>> aus;
  std::vector<bool> key;
  std::vector<std::string> md5;
  std::vector<uint8_t> alaw, pcm;
};

// Loads the fixtures once, on first use, and shares them between the tests. Callers get a const
// reference and copy what they want to encrypt or send.
const Source& Clip() {
  static Source s = [] {
    Source out;
    auto stream = annexb::readFile(Fixture("h264_320x240.h264"));
    out.aus = annexb::accessUnits(stream, false);
    for (auto& au : out.aus) {
      bool idr = false;
      // Looks for the start code 00 00 01 followed by a NAL unit of type 5, an IDR picture. The
      // type is the low five bits of the next byte: 0x65 & 0x1F is 5 and counts, 0x67 & 0x1F is 7,
      // a parameter set, and does not. A four-byte start code is found too, since it ends in the
      // same three bytes. The bound keeps i + 3 inside the unit.
      for (size_t i = 0; i + 4 < au.size(); ++i)
        if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 1 && (au[i + 3] & 0x1F) == 5) idr = true;
      out.key.push_back(idr);
    }
    out.md5 = annexb::framemd5(Fixture("h264_320x240.h264.framemd5"));
    out.alaw = annexb::readFile(Fixture("sine.alaw"));
    out.pcm = annexb::readFile(Fixture("sine.alaw.s16"));
    return out;
  }();
  return s;
}

class KeyExchange : public Cloud, public ::testing::WithParamInterface<int> {};

// Runs the whole path for a live stream and for a recording: the key goes over, sealed frames go
// in, and decoded pictures and sound must equal the source bit for bit.
TEST_P(KeyExchange, EncryptedFramesAndAudioDecodeToTheSource) {
  const Source& src = Clip();
  ASSERT_GE(src.aus.size(), 10u);
  ASSERT_EQ(src.md5.size(), src.aus.size());
  ASSERT_FALSE(src.alaw.empty());
  const int mode = GetParam();
  int id = Keep(mode == PLAYER_MODE_LIVE
                    ? miravant_player_connect(P2p().c_str(), 0, 0)
                    : miravant_player_play_record(P2p().c_str(), 0, 0, "2021-05-12 08:00:00"));
  ASSERT_NE(id, 0);
  Listener rec;
  // Added before the connect event, so the listener is there when the stream header comes as the
  // first frame.
  CPlayerManager::Instance().Find(id)->AddListener(&rec, &Listener::Proc);
  int conn = ConnOf(id);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  dbl::Call pem = WaitCall("pxnc_cmd_send_notify", conn);
  int cloud = -1;
  if (mode == PLAYER_MODE_LIVE) {
    cloud = WaitCall("pxnc_stream_open", conn).result;
    dbl::StreamEvent(conn, cloud, PXNC_EVENT_OPEN, 0);
  } else {
    dbl::Call vod = WaitCall("pxnc_vod2_open", conn);
    EXPECT_EQ(vod.when.year, 2021);
    EXPECT_EQ(vod.when.hour, 8);
    dbl::VodEvent(conn, vod.result, PXNC_EVENT_OPEN, 0);
  }
  ASSERT_TRUE(Events::Wait(id, 0, 1));

  Keys k;
  // Key frames have 64 bytes encrypted, which is four AES blocks, and other frames 32, which is
  // two. The -1 stands for the whole audio piece.
  const int iframe = 64, pframe = 32, aframe = -1;
  // Sealed with the very key the player sent, so only this player's private key can open the
  // settings.
  std::vector<uint8_t> sealed = SealWithPem(pem.payload, Settings(k, iframe, pframe, aframe));
  ASSERT_FALSE(sealed.empty());
  dbl::CmdNotify(conn, PXNC_CMD_CRYPT_PW, sealed.data(), static_cast<int>(sealed.size()));
  CPxncPlayer* p = CloudPlayer(id);
  ASSERT_TRUE(p->DecryptActive());
  if (mode == PLAYER_MODE_LIVE) {
    StreamRecord r;
    ASSERT_TRUE(QbmpManager::Instance().Get(p->StreamId(), &r));
    // For a live stream the shim's record has to learn of the key too, not just the player.
    EXPECT_TRUE(r.configured);
  }
  auto send = [&](int type, void* record) {
    if (mode == PLAYER_MODE_LIVE)
      dbl::StreamFrame(conn, cloud, type, record);
    else
      dbl::VodFrame(conn, type, record);
  };
  // The frame rate is given times 10000: 250000 is 25 frames a second, which the header checked
  // below states as 25000 / 1000.
  pxnc_stream_info_t info{1, 320, 240, 250000, 1, 1, 8000, 16, {0, 0, 0}};
  send(PXNC_FRAME_STREAM_INFO, &info);
  for (size_t i = 0; i < src.aus.size(); ++i) {
    // The cipher starts anew with the same key and IV for every frame, so one frame can be
    // decrypted without the one before.
    std::vector<uint8_t> bytes = SealHead(src.aus[i], src.key[i] ? iframe : pframe, k);
    // Makes sure the bytes really changed; otherwise the test would pass without any decryption.
    ASSERT_NE(bytes, src.aus[i]);
    pxnc_video_frame_t v{src.key[i] ? PXNC_VIDEO_KEY : PXNC_VIDEO_P, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0, 1000 + 40 * i};
    send(PXNC_FRAME_VIDEO, &v);
  }
  // Audio in pieces that are not whole blocks: each piece's tail stays clear.
  for (size_t off = 0; off < src.alaw.size(); off += 250) {
    std::vector<uint8_t> piece(src.alaw.begin() + off,
                               src.alaw.begin() + std::min(src.alaw.size(), off + 250));
    // A piece of 250 bytes holds 15 whole blocks: 240 bytes are encrypted and the last 10 stay as
    // they are.
    std::vector<uint8_t> bytes = SealHead(piece, aframe, k);
    pxnc_audio_frame_t a{bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0};
    send(PXNC_FRAME_AUDIO, &a);
  }

  // The header came first and says what the stream information said.
  auto all = rec.Of(-1);
  ASSERT_FALSE(all.empty());
  // The header must be the first frame handed on, since the frames after it are read with its
  // help.
  EXPECT_EQ(all[0].type, FRAME_HEADER);
  StreamHeaderFields h;
  ReadStreamHeader(all[0].bytes.data(), &h);
  EXPECT_EQ(h.width, 320);
  EXPECT_EQ(h.height, 240);
  EXPECT_EQ(h.fps_num, 25000);
  EXPECT_EQ(h.fps_den, 1000);
  EXPECT_EQ(h.audio_codec, 2);
  std::unique_ptr<vkavdec::VideoDecoder> dec(vkavdec::VideoDecoder::open(vkavdec::VideoCodec::H264));
  ASSERT_TRUE(dec);
  std::vector<std::string> got;
  std::vector<uint8_t> audio;
  for (auto& f : all) {
    if (f.type == FRAME_KEY || f.type == FRAME_OTHER) {
      vkavdec::Picture pic;
      // Each access unit must give exactly one picture at once, so the checksums line up one to
      // one with the fixture's list.
      ASSERT_EQ(dec->decode(f.bytes.data(), static_cast<int>(f.bytes.size()), pic), 1);
      got.push_back(md5Yuv420(pic.plane, pic.stride, pic.width, pic.height));
      // Live frames carry no time stamp, playback frames theirs.
      if (mode == PLAYER_MODE_LIVE) EXPECT_EQ(f.ts, 0u);
    } else if (f.type == FRAME_AUDIO) {
      audio.insert(audio.end(), f.bytes.begin(), f.bytes.end());
    }
  }
  EXPECT_EQ(got, src.md5);
  ASSERT_EQ(audio.size(), src.alaw.size());
  // G.711 holds one byte a sample and the decoder writes 16 bits, hence twice the size.
  std::vector<uint8_t> pcm(audio.size() * 2);
  vkavdec::decodeG711(vkavdec::G711Law::A, audio.data(), static_cast<int>(audio.size()), pcm.data());
  EXPECT_TRUE(pcm == src.pcm);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyExchange,
                         ::testing::Values(PLAYER_MODE_LIVE, PLAYER_MODE_PLAYBACK),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param == PLAYER_MODE_LIVE ? std::string("live")
                                                              : std::string("playback");
                         });

TEST_F(Cloud, PlaybackKeyLeavesTheLiveStreamWithTheSameIdUntouched) {
  int live = Keep(miravant_player_connect(P2p().c_str(), 0, 0));
  int liveConn;
  OpenLive(live, &liveConn);
  // This is the shim's id, which the double is then made to return as the vod id, so that two
  // different kinds of stream carry the same number.
  int stream = CloudPlayer(live)->StreamId();
  ASSERT_GT(stream, 0);
  // The playback's vod id happens to be the live stream's shim id.
  dbl::QueueResult("pxnc_vod2_open", stream);
  int vod = Keep(miravant_player_play_record(P2p().c_str(), 0, 0, "2021-05-12 08:00:00"));
  int conn = ConnOf(vod);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  dbl::Call pem = WaitCall("pxnc_cmd_send_notify", conn);
  dbl::VodEvent(conn, WaitCall("pxnc_vod2_open", conn).result, PXNC_EVENT_OPEN, 0);
  ASSERT_TRUE(Events::Wait(vod, 0, 1));
  Keys k;
  // The 128 covers key frames; with 0 the other frames are not encrypted at all.
  auto sealed = SealWithPem(pem.payload, Settings(k, 128, 0, -1));
  dbl::CmdNotify(conn, PXNC_CMD_CRYPT_PW, sealed.data(), static_cast<int>(sealed.size()));
  EXPECT_TRUE(CloudPlayer(vod)->DecryptActive());
  StreamRecord r;
  ASSERT_TRUE(QbmpManager::Instance().Get(stream, &r));
  // The playback's key must not be filed under the equal number in the shim's records, or the live
  // stream's frames would be decrypted with a key its camera never sent.
  EXPECT_FALSE(r.configured);
  // Key-frame requests too: only the live player's reach the shim.
  EXPECT_EQ(miravant_player_request_i_frame(vod), -1);
  EXPECT_EQ(dbl::CountOf("pxnc_stream_insert_keyframe"), 0);
  EXPECT_EQ(miravant_player_request_i_frame(live), 0);
  // The playback request was refused with -1 before it reached the library, so the live player's
  // request is the single call.
  EXPECT_EQ(dbl::CountOf("pxnc_stream_insert_keyframe"), 1);
}

// ---- talk-back ------------------------------------------------------------

class TalkBack : public Cloud, public ::testing::WithParamInterface<int> {};

// The parameter is the audio length from the settings. The captured sound is cut into pieces of
// 160 bytes, and each piece must arrive encrypted as a camera would do it.
TEST_P(TalkBack, EachPieceIsSentAsItsAesEncryption) {
  const int aframe = GetParam();
  int id = Keep(miravant_player_intercom_start(P2p().c_str(), 1));
  ASSERT_NE(id, 0);
  int conn = ConnOf(id);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  dbl::Call pem = WaitCall("pxnc_cmd_send_notify", conn);
  dbl::Call chat = WaitCall("pxnc_chat_open", conn);
  EXPECT_EQ(chat.args[1], 2);  // channel + 1
  pxnc_audio_param_t audio{1, 1, 8000, 16};
  dbl::ChatEvent(conn, chat.result, PXNC_EVENT_OPEN, 0, &audio);
  // Talk-back reports its state under type 6, not under type 0 like the other players.
  ASSERT_TRUE(Events::Wait(id, 6, 1));
  // The test is the only microphone: a capture device would send pieces of
  // its own (SDL's dummy driver sends silence every 20 ms).
  ASSERT_EQ(VIC_HasCaptureDevice(), 0) << "the test runs without a capture device";
  Keys k;
  auto sealed = SealWithPem(pem.payload, Settings(k, 128, 0, aframe));
  dbl::CmdNotify(conn, PXNC_CMD_CRYPT_PW, sealed.data(), static_cast<int>(sealed.size()));
  std::vector<uint8_t> captured(500);
  // The multiplier is odd, so the bytes do not repeat within 256 positions and the three pieces
  // differ. A piece sent twice or out of order would be noticed.
  for (size_t i = 0; i < captured.size(); ++i) captured[i] = static_cast<uint8_t>(i * 13 + 1);
  CVoiceIntercom::CaptureProc(captured.data(), static_cast<int>(captured.size()));
  // 500 bytes hold three pieces of 160, which makes 480. The wait is needed because the writes
  // need not be done when CaptureProc returns.
  ASSERT_TRUE(dbl::WaitForCall("pxnc_chat_write", 3));
  auto writes = dbl::CallsOf("pxnc_chat_write");
  ASSERT_EQ(writes.size(), 3u);  // the last 20 bytes make no piece
  for (size_t i = 0; i < writes.size(); ++i) {
    std::vector<uint8_t> piece(captured.begin() + 160 * i, captured.begin() + 160 * (i + 1));
    EXPECT_EQ(writes[i].args[1], chat.result);
    EXPECT_EQ(writes[i].args[2], 160);
    // Each piece starts again from the same IV. Of its 160 bytes, 64 encrypts the first four
    // blocks, 0 none, and -1 and 256 all ten, since a length beyond the piece is cut to the piece.
    EXPECT_EQ(writes[i].payload, SealHead(piece, aframe, k)) << "piece " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AudioLength, TalkBack, ::testing::Values(-1, 0, 64, 256),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param < 0 ? std::string("whole")
                                              : "len" + std::to_string(i.param);
                         });

// A text that cannot be read still gives a player id here, and the failure comes as an event of
// type 6 with code 2. A connect or a record query with such a text returns 0 instead.
TEST_F(Cloud, UnreadableTalkBackTextSaysTalkBackFailed) {
  int id = Keep(miravant_player_intercom_start("{ not a description", 0));
  ASSERT_NE(id, 0);
  ASSERT_TRUE(Events::Wait(id, 6, 2));
  EXPECT_TRUE(Events::Codes(id, 0).empty());
  EXPECT_EQ(dbl::CountOf("pxnc_connect_by_skyvault"), 0);
}

// ---- record queries ---------------------------------------------------------

pxnc_rec_file_t File(const char* name, int y, int mo, int d, int h, int duration_ms, char type,
                     uint64_t size) {
  // Starts from zeros, so fields not set here, such as the file information, are empty. The name
  // is cut to its field, and the recording begins on the full hour.
  pxnc_rec_file_t f{};
  snprintf(f.file_name, sizeof f.file_name, "%s", name);
  f.begin = pxnc_datetime_t{y, mo, d, h, 0, 0, 0};
  f.duration_ms = duration_ms;
  f.type = type;
  f.file_size = size;
  return f;
}

TEST_F(Cloud, RecordDatesAnswerAsJson) {
  dbl::SetRecDates({{2021, 5, 3}, {2021, 5, 17}});
  int id = Keep(miravant_player_query_record_dates(P2p().c_str(), 0, 1, "2021-05-01 00:00:00",
                                                   "2021-05-31 23:59:59"));
  int conn = ConnOf(id);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  Event e;
  ASSERT_TRUE(Events::Wait(id, 1, 0, &e));
  // The whole text is compared, so key order and the zero-padded month and day are fixed as well:
  // 2021, 5, 3 must read "2021-05-03".
  EXPECT_EQ(e.json,
            "{\"method\":\"player_record_dates_query\",\"result\":{\"dates\":[\"2021-05-03\","
            "\"2021-05-17\"]},\"error\":{\"errorcode\":0}}");
  dbl::Call q = WaitCall("pxnc_cmd_get_rec_file_date_list", conn);
  // Channel 0 and stream type 1 of the call reach the library as 1 and 2.
  EXPECT_EQ(q.query.channel, 1);
  EXPECT_EQ(q.query.stream_type, 2);
  EXPECT_EQ(q.query.begin.day, 1);
  EXPECT_EQ(q.query.end.day, 31);
  EXPECT_EQ(q.query.end.hour, 23);
}

TEST_F(Cloud, RecordsOfATwoMonthRangeKeepTheBeginsMonth) {
  // Four records, of which two survive. b.mp4 begins in June, outside the month of the range's
  // begin, and c.mp4 has no duration. The size 0x100000001 is one more than 32 bits can hold.
  dbl::SetRecFiles({File("a.mp4", 2021, 5, 30, 8, 90000, 'A', 0x100000001ull),
                    File("b.mp4", 2021, 6, 1, 9, 60000, 'M', 5),
                    File("c.mp4", 2021, 5, 31, 10, 0, 'N', 7),
                    File("d.mp4", 2021, 5, 31, 11, 30000, 'X', 9)});
  int id = Keep(miravant_player_query_records(P2p().c_str(), 0, 0, "2021-05-30 00:00:00",
                                              "2021-06-02 00:00:00"));
  int conn = ConnOf(id);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
  Event e;
  ASSERT_TRUE(Events::Wait(id, 2, 0, &e));
  // The end time is begin plus duration: 08:00:00 and 90000 ms give 08:01:30. Of a.mp4's size the
  // low 32 bits remain, which is 1. The letter 'A' reads "alarm", and 'X', which has no word of
  // its own, reads "unknown".
  EXPECT_EQ(e.json,
            "{\"method\":\"player_records_query\",\"result\":{\"records\":["
            "{\"begin_time\":\"2021-05-30 08:00:00\",\"end_time\":\"2021-05-30 08:01:30\","
            "\"file_size\":1,\"file_name\":\"a.mp4\",\"type\":\"alarm\"},"
            "{\"begin_time\":\"2021-05-31 11:00:00\",\"end_time\":\"2021-05-31 11:00:30\","
            "\"file_size\":9,\"file_name\":\"d.mp4\",\"type\":\"unknown\"}]},"
            "\"error\":{\"errorcode\":0}}");
  EXPECT_EQ(WaitCall("pxnc_cmd_get_rec_file_list", conn).args[1], 6);
}

// Counts and texts come from the library: a count beyond the list or below
// zero reads only what the list holds, and a name without its terminating
// zero is cut at its field.
TEST_F(Cloud, ListCountsAndNamesStayWithinTheirFields) {
  pxnc_rec_file_t f = File("", 2021, 5, 30, 8, 1000, 'T', 1);
  // Fills both texts to the last byte, so neither has a terminating zero and reading past a field
  // would show in the answer.
  memset(f.file_name, 'n', sizeof f.file_name);
  memset(f.file_info, 'i', sizeof f.file_info);
  // The list holds one entry, but the reported count is 100000.
  dbl::SetRecFiles({f}, 100000);
  int id = Keep(miravant_player_query_records(P2p().c_str(), 0, 0, "2021-05-01 00:00:00",
                                              "2021-05-31 00:00:00"));
  dbl::ConnectEvent(ConnOf(id), PXNC_EVENT_CONNECT, 0);
  Event e;
  ASSERT_TRUE(Events::Wait(id, 2, 0, &e));
  // The one real entry; the rest of the list is empty and has no duration.
  EXPECT_NE(e.json.find("\"file_name\":\"" + std::string(63, 'n') + "\""), std::string::npos);
  // An 'i' run would mean that the name was read on into the field of file information.
  EXPECT_EQ(e.json.find("iii"), std::string::npos);
  // Searches again from just after the first match; finding nothing proves that the answer holds a
  // single record.
  EXPECT_EQ(e.json.find("begin_time", e.json.find("begin_time") + 1), std::string::npos);

  dbl::SetRecDates({{2021, 5, 3}}, -5);
  int days = Keep(miravant_player_query_record_dates(P2p().c_str(), 0, 0, "2021-05-01 00:00:00",
                                                     "2021-05-31 00:00:00"));
  dbl::ConnectEvent(ConnOf(days), PXNC_EVENT_CONNECT, 0);
  ASSERT_TRUE(Events::Wait(days, 1, 0, &e));
  // A count of -5 gives an empty list and still code 0, not a failed query.
  EXPECT_NE(e.json.find("\"dates\":[]"), std::string::npos);
}

struct QueryFailure {
  const char* name;
  bool dates;
  bool connectionFails;  // else the query call fails
};

class FailedQuery : public Cloud, public ::testing::WithParamInterface<QueryFailure> {};

TEST_P(FailedQuery, GivesMinusOne) {
  const QueryFailure& c = GetParam();
  // The queued -7 makes the query call itself fail after a good connection. In the other cases
  // nothing is queued, and the connect event below carries -9.
  if (!c.connectionFails)
    dbl::QueueResult(c.dates ? "pxnc_cmd_get_rec_file_date_list" : "pxnc_cmd_get_rec_file_list",
                     -7);
  int id = Keep(c.dates ? miravant_player_query_record_dates(P2p().c_str(), 0, 0,
                                                              "2021-05-01 00:00:00",
                                                              "2021-05-31 00:00:00")
                        : miravant_player_query_records(P2p().c_str(), 0, 0,
                                                        "2021-05-01 00:00:00",
                                                        "2021-05-31 00:00:00"));
  int conn = ConnOf(id);
  dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, c.connectionFails ? -9 : 0);
  int type = c.dates ? 1 : 2;
  Event e;
  ASSERT_TRUE(Events::Wait(id, type, -1, &e));
  // The callback gets an empty text and not a null pointer, which the collector would have stored
  // as "(null)".
  EXPECT_EQ(e.json, "");
  EXPECT_EQ(Events::Codes(id, type), std::vector<int>{-1});
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedQuery,
    ::testing::Values(QueryFailure{"dates_connection", true, true},
                      QueryFailure{"dates_query", true, false},
                      QueryFailure{"records_connection", false, true},
                      QueryFailure{"records_query", false, false}),
    [](const ::testing::TestParamInfo<QueryFailure>& i) { return std::string(i.param.name); });

// ---- playback control -------------------------------------------------------

class Playback : public Cloud {
 protected:
  int id = 0, conn = -1, vod = -1;
  // Brings a playback to the point where it takes commands. The asserts leave only this method
  // when they fail, not the test that called it.
  void Open() {
    id = Keep(miravant_player_play_record(P2p().c_str(), 0, 0, "2021-05-12 08:00:00"));
    conn = ConnOf(id);
    dbl::ConnectEvent(conn, PXNC_EVENT_CONNECT, 0);
    vod = WaitCall("pxnc_vod2_open", conn).result;
    dbl::VodEvent(conn, vod, PXNC_EVENT_OPEN, 0);
    ASSERT_TRUE(Events::Wait(id, 0, 1));
  }
  // Lists the speeds in the order they were sent, and checks on the way that each was meant for
  // this vod.
  std::vector<int64_t> Speeds() {
    std::vector<int64_t> out;
    for (auto& c : dbl::CallsOf("pxnc_vod2_set_speed")) {
      EXPECT_EQ(c.args[1], vod);
      out.push_back(c.args[2]);
    }
    return out;
  }
};

TEST_F(Playback, SpeedWordsReachTheVod) {
  Open();
  for (int s : {1, 2, 3, 4, -1, -2, -3, -4, 5, -5}) miravant_player_set_speed(id, s);
  miravant_player_pause(id);
  miravant_player_resume(id);
  // Steps 1 to 4 double the speed each time, giving 2, 4, 8 and 16, and negative steps give the
  // same speeds backwards. Steps outside that range, 5 and -5, fall back to normal speed 1. The
  // last two entries are pause, 0, and resume, 1.
  EXPECT_EQ(Speeds(), (std::vector<int64_t>{2, 4, 8, 16, -2, -4, -8, -16, 1, 1, 0, 1}));
}

TEST_F(Playback, StepPlaysAFrameThenPauses) {
  Open();
  EXPECT_EQ(miravant_player_step(id), 0);
  // The order carries the meaning: 1 lets the picture move and the 0 after it holds it again.
  EXPECT_EQ(Speeds(), (std::vector<int64_t>{1, 0}));
}

TEST_F(Playback, JumpsAreLocalTimes) {
  Open();
  EXPECT_EQ(miravant_player_file_skip(id, 90000), 0);
  miravant_player_skip(id, "2021-05-12T09:10:11.000+08:00");
  auto skips = dbl::CallsOf("pxnc_vod2_skip_to");
  ASSERT_EQ(skips.size(), 2u);
  pxnc_datetime_t a = skips[0].when, b = skips[1].when;
  // A file skip counts milliseconds from the start of the playback: 08:00:00 plus 90 seconds is
  // 08:01:30.
  EXPECT_EQ(std::vector<int>({a.year, a.month, a.day, a.hour, a.minute, a.second}),
            std::vector<int>({2021, 5, 12, 8, 1, 30}));
  // The text's offset of +08:00 equals the pinned time zone, so its clock time arrives unchanged.
  EXPECT_EQ(std::vector<int>({b.year, b.month, b.day, b.hour, b.minute, b.second}),
            std::vector<int>({2021, 5, 12, 9, 10, 11}));
}

TEST_F(Playback, PositionsArriveAsType3) {
  Open();
  // The camera stamps frames with its local time counted as if it were UTC.
  struct tm t = {};
  // The fields count years from 1900 and months from 0, so 121 and 4 are May 2021.
  t.tm_year = 121, t.tm_mon = 4, t.tm_mday = 12, t.tm_hour = 8, t.tm_min = 0, t.tm_sec = 5;
  uint64_t ms = static_cast<uint64_t>(timegm(&t)) * 1000u;
  std::vector<uint8_t> bytes = Clip().aus.at(0);
  pxnc_video_frame_t v{PXNC_VIDEO_KEY, bytes.data(), static_cast<int32_t>(bytes.size()), 0, ms};
  dbl::VodFrame(conn, PXNC_FRAME_VIDEO, &v);
  Event e;
  ASSERT_TRUE(Events::Wait(id, 3, 0, &e));
  // The digits of the stamp are kept and the local offset is only written behind them. Converting
  // the stamp as true UTC would give 16:00:05.
  EXPECT_EQ(e.json,
            "{\"method\":\"player_play_time_pos\",\"result\":{\"time_pos\":"
            "\"2021-05-12T08:00:05.000+08:00\"},\"error\":{\"errorcode\":0}}");
}

// A recorded playback keeps its sound: audio pieces carry the time base of
// the pictures, with or without a time stamp of their own.
class RecordedPlayback : public Playback, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordedPlayback, KeepsItsSound) {
  const bool stamped = GetParam();
  Open();
  // The recorder is shared by the process, so its limits are saved here and put back once the
  // recording is done.
  RecorderLimits limits = CRecorderTorvik::Instance().Limits();
  RecorderLimits small = limits;
  small.minFreeMB = 1;  // the test machine's disk may be small
  CRecorderTorvik::Instance().SetLimits(small);
  // mkdtemp writes the chosen name into this array, so it must be writable and is read again for
  // the path.
  char tmpl[] = "recXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = std::string(getcwd(nullptr, 0)) + "/" + tmpl;
  ASSERT_EQ(miravant_player_record_start(id, 0, dir.c_str(), "vod"), 0);
  pxnc_stream_info_t info{1, 320, 240, 250000, 1, 1, 8000, 16, {0, 0, 0}};
  dbl::VodFrame(conn, PXNC_FRAME_STREAM_INFO, &info);
  const Source& src = Clip();
  // Sound is cut into whole pieces of 320 bytes, which at 8000 one-byte samples a second last 40
  // ms, the distance between two pictures.
  const size_t pieces = src.aus.size(), sounds = src.alaw.size() / 320;
  ASSERT_GT(sounds, 0u);
  for (size_t i = 0; i < pieces; ++i) {
    uint64_t ts = 1620806400000ull + 40 * i;  // the camera's clock, in ms
    std::vector<uint8_t> v = src.aus[i];
    pxnc_video_frame_t vf{src.key[i] ? PXNC_VIDEO_KEY : PXNC_VIDEO_P, v.data(),
                          static_cast<int32_t>(v.size()), 0, ts};
    dbl::VodFrame(conn, PXNC_FRAME_VIDEO, &vf);
    // Starts the sound over when the clip has more pictures than there are pieces.
    const size_t k = i % sounds;
    std::vector<uint8_t> a(src.alaw.begin() + 320 * k, src.alaw.begin() + 320 * (k + 1));
    // The 64-bit time travels as two halves: 1620806400000 is 377 in the high half and 1603729408
    // in the low one. Without a stamp both are 0, and the sound must still land among the
    // pictures.
    pxnc_audio_frame_t af{a.data(), 320, stamped ? static_cast<uint32_t>(ts) : 0u,
                          stamped ? static_cast<uint32_t>(ts >> 32) : 0u};
    dbl::VodFrame(conn, PXNC_FRAME_AUDIO, &af);
  }
  // Stopped before the folder is searched, since the file can be read back only once it is
  // finished.
  EXPECT_EQ(miravant_player_record_stop(id), 0);
  CRecorderTorvik::Instance().SetLimits(limits);
  std::string file;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".mp4") file = e.path().string();
  ASSERT_FALSE(file.empty());
  QpUnpkgInfo u{};
  QpUnpkg* h = QP_OpenUnpkg(file.c_str(), &u, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(u.videoFrames, pieces);
  EXPECT_STREQ(u.audioType, "alaw");
  // Allows one piece of sound fewer than pictures, while each picture must be in the file.
  EXPECT_GE(u.audioFrames, pieces - 1);
  QP_CloseUnpkg(h);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordedPlayback, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "audio_stamped" : "audio_without_stamp");
                         });

// ---- logs ---------------------------------------------------------------------

TEST_F(Cloud, LogsHoldNoTokenAndNoDescription) {
  int id = Keep(miravant_player_connect(P2p().c_str(), 0, 0));
  ConnOf(id);
  // The closing brace is left out, so parsing fails while the text still contains the token; an
  // error line that quoted its input would give it away.
  std::string bad = std::string("{\"code\":1,\"secret\":\"") + kToken + "\"";
  EXPECT_EQ(miravant_player_connect(bad.c_str(), 0, 0), 0);
  EXPECT_EQ(miravant_player_query_records(bad.c_str(), 0, 0, "", ""), 0);
  Keep(miravant_player_intercom_start(bad.c_str(), 0));
  int talk = Keep(miravant_player_intercom_start(P2p().c_str(), 0));
  // Waits until the talk-back player handed over its relay list, so that whatever it logs up to
  // there is covered.
  ConnOf(talk);
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  char name[64];
  // The log has one file per local day, with a padded name such as "/2021-05-12.log".
  snprintf(name, sizeof name, "/%.4d-%.2d-%.2d.log", lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday);
  std::ifstream f(LogFolder() + name);
  std::string log((std::istreambuf_iterator<char>(f)), {});
  // Comes first and ends the test when it fails, because the two searches below would also find
  // nothing in a missing or empty log.
  ASSERT_NE(log.find("parse_p2p_info failed"), std::string::npos);
  EXPECT_EQ(log.find(kToken), std::string::npos);
  EXPECT_EQ(log.find("10.0.0.7"), std::string::npos);
}

}  // namespace

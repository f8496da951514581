// The QBMP player against the stand-in QBMP server on loopback: metadata to
// stream header, event codes to connection states, audio pieces, the play
// and talk hand-shakes, progress dates and encrypted frame heads.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "decoder.h"
#include "facade_log.h"
#include "fakes.h"
#include "frame_convert.h"
#include "qbmp_player.h"
#include "qbmpserver/standin_server.h"
#include "rsa_verify.h"

using namespace mvp;
using namespace mvp_test;
using qbmptest::ReceivedMessage;
using qbmptest::ServerOptions;
using qbmptest::Session;
using qbmptest::StandinServer;

namespace {

// Milliseconds, and an upper limit: a wait returns as soon as its condition holds, so the length
// matters when something fails to arrive.
constexpr int kWait = 5000;

using Listener = FrameListener;

// The pattern i * 7 + 3 runs for 256 bytes before it repeats, so a shifted or cut frame would not
// compare equal. Bytes 0 to 4 are then overwritten with a four-byte start code and 0x65, whose low
// five bits are 5, an H.264 IDR slice. n must be at least 5; byte 5 is the first one left from the
// pattern, 5 * 7 + 3 = 38.
std::vector<uint8_t> KeyFrame(size_t n = 64) {
  std::vector<uint8_t> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<uint8_t>(i * 7 + 3);
  f[0] = 0, f[1] = 0, f[2] = 0, f[3] = 1, f[4] = 0x65;
  return f;
}

// Fields not set here are zero from m{}. The default audio code 2 comes out as header code 3 in
// the table below; video code 1 is H.264.
QbmpStreamMeta Meta(double fps = 25.0, int w = 640, int h = 360, int audio = 2) {
  QbmpStreamMeta m{};
  m.video_codec = 1;
  m.audio_codec = audio;
  m.width = w;
  m.height = h;
  m.channels = 1;
  m.sample_rate = 8000;
  m.bits = 16;
  m.fps = fps;
  return m;
}

class QbmpPlayerTest : public ::testing::Test {
 protected:
  // gtest runs this once per suite, and MetaToHeader and EventCodes are suites of their own, so
  // Init and QBMP_UnInit have to work as a pair several times in one process.
  static void SetUpTestSuite() {
    g_logEnable = 0;
    ASSERT_EQ(RsaGenerateKey(), 0);
    ASSERT_EQ(CQbmpPlayer::Init(), 0);
  }
  static void TearDownTestSuite() { QBMP_UnInit(); }

  FakeEngine engine;
  StandinServer server;
  Listener rec;
  // Members are destroyed in reverse order, so if an assertion ends TearDown early, the player
  // still goes before the listener, the server and the engine.
  std::unique_ptr<CQbmpPlayer> player{new CQbmpPlayer()};
  std::shared_ptr<Session> session;

  void SetUp() override { SetPlaybackEngine(&engine); }
  void TearDown() override {
    // Unless the connection already failed, closing it gives one more event.
    const bool open = session && player->GetConnectState() != PLAYER_CONNECT_STATE_FAILED;
    player->Close();
    ASSERT_TRUE(player->WaitStopped(kWait));
    // The library may still deliver the closing event: its end of the
    // connection must be gone before the player is.
    if (session) session->waitForPeerClose(kWait);
    // The player gets that event on the library's thread after its own
    // thread stopped: it must have arrived before the player is freed.
    if (open) {
      // The deadline only limits the wait: passing it is no test failure, TearDown just goes on.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
      bool closed = false;
      while (!closed && std::chrono::steady_clock::now() < deadline) {
        // Drains the queue down to -1, since events the test did not read may lie before the
        // closing one; closed stays true once a failed state was seen.
        for (int e; (e = player->PopConnectEvent()) != -1;)
          closed = closed || e == PLAYER_CONNECT_STATE_FAILED;
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    server.stop();
    // The player is destroyed while the engine is still set. The engine pointer is cleared last,
    // because engine is a member that ends with the fixture.
    player.reset();
    SetPlaybackEngine(nullptr);
  }

  // Connects the player and waits until it reported "connected".
  void Connect(bool talk = false) {
    ASSERT_TRUE(server.start());
    player->SetId(3);
    // The listener is in place before Open, so it also sees the first frame the server sends.
    player->AddListener(&rec, &Listener::Proc);
    std::string a = server.address();
    ASSERT_EQ(talk ? player->VoiceIntercomStart(a.c_str(), 1) : player->Open(a.c_str()), 0);
    session = server.waitForSession(kWait);
    ASSERT_TRUE(session);
    // Takes the connected event off the queue, so the next NextState in a test returns what the
    // test itself caused.
    ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
  }
  int NextState() {
    int s = -1;
    // Each successful pop removes one event, so two calls give two successive events. On a timeout
    // the last pop left s at -1, and that is returned.
    WaitFor([&] { return (s = player->PopConnectEvent()) != -1; }, kWait);
    return s;
  }
  void SendKey(const QbmpStreamMeta& m) {
    auto k = KeyFrame();
    ASSERT_TRUE(session->sendFrame(QBMP_DATA_VIDEO_KEY, k.data(), k.size(), 0, m));
  }
};

TEST_F(QbmpPlayerTest, ConnectedEventArrivesAlthoughTheHandshakeEndsBeforeRegistration) {
  Connect();
  // Connect has already popped the event; the state is kept apart from the queue and must still
  // read connected.
  EXPECT_EQ(player->GetConnectState(), PLAYER_CONNECT_STATE_CONNECTED);
}

TEST_F(QbmpPlayerTest, AddressWithoutServerReportsConnectFailed) {
  // A port the stand-in held a moment ago: nothing listens there now.
  ASSERT_TRUE(server.start());
  std::string a = server.address();
  server.stop();
  // Open returns 0 although nothing listens: the failure is told through the event queue, not
  // through the return value.
  ASSERT_EQ(player->Open(a.c_str()), 0);
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_FAILED);
  // The thread ends by itself; the player never reconnects.
  EXPECT_TRUE(WaitFor([&] { return !player->InThread(); }));
  // Asked after the thread ended, so an empty queue shows that there was one failure event and no
  // second try.
  EXPECT_EQ(player->PopConnectEvent(), -1);
}

// name becomes the suffix of the test's name, so gtest needs it unique and made of letters, digits
// and underscores.
struct MetaCase {
  const char* name;
  QbmpStreamMeta meta;
  StreamHeaderFields want;
};

StreamHeaderFields Want(int w, int h, int num, int den, int audio, int has_audio) {
  StreamHeaderFields f;
  f.width = w, f.height = h, f.fps_num = num, f.fps_den = den;
  f.audio_codec = audio, f.has_audio = has_audio;
  return f;
}

class MetaToHeader : public QbmpPlayerTest, public ::testing::WithParamInterface<MetaCase> {};

TEST_P(MetaToHeader, FirstKeyFrameCarriesTheHeader) {
  Connect();
  SendKey(GetParam().meta);
  ASSERT_TRUE(WaitFor([&] { return !rec.Of(FRAME_KEY).empty(); }));
  auto headers = rec.Of(FRAME_HEADER);
  // Checked as soon as the key frame is recorded, so the player has to hand on the header before
  // that frame, and just once.
  ASSERT_EQ(headers.size(), 1u);
  ASSERT_EQ(headers[0].bytes.size(), size_t(kStreamHeaderSize));
  StreamHeaderFields got;
  ReadStreamHeader(headers[0].bytes.data(), &got);
  const auto& w = GetParam().want;
  EXPECT_EQ(got.width, w.width);
  EXPECT_EQ(got.height, w.height);
  EXPECT_EQ(got.fps_num, w.fps_num);
  EXPECT_EQ(got.fps_den, w.fps_den);
  EXPECT_EQ(got.audio_codec, w.audio_codec);
  EXPECT_EQ(got.has_audio, w.has_audio);
  EXPECT_EQ(got.video_codec, 1);
}

// The rate is written in hundredths over 100: 12.5 becomes 1250 / 100, so the fraction survives.
// Audio code 1 gives 2 and code 2 gives 3. Codes 0 and 3 also end at 3, the default, and has_audio
// is what tells 0 apart; code 6 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, MetaToHeader,
    ::testing::Values(MetaCase{"fps_25", Meta(25.0), Want(640, 360, 2500, 100, 3, 1)},
                      MetaCase{"fps_12_5", Meta(12.5), Want(640, 360, 1250, 100, 3, 1)},
                      MetaCase{"alaw", Meta(25.0, 640, 360, 1), Want(640, 360, 2500, 100, 2, 1)},
                      MetaCase{"no_audio", Meta(25.0, 640, 360, 0),
                               Want(640, 360, 2500, 100, 3, 0)},
                      MetaCase{"aac_keeps_default", Meta(25.0, 640, 360, 3),
                               Want(640, 360, 2500, 100, 3, 1)},
                      MetaCase{"other_audio_is_pcm", Meta(25.0, 640, 360, 6),
                               Want(640, 360, 2500, 100, 0, 1)}),
    [](const ::testing::TestParamInfo<MetaCase>& i) { return std::string(i.param.name); });

struct EventCase {
  const char* name;
  uint16_t notice;  // server notice; the library reports notice - 765
  int state;        // connection state pushed afterwards
};

class EventCodes : public QbmpPlayerTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventCodes, NoticeBecomesConnectionState) {
  Connect();
  ASSERT_TRUE(session->sendMessage(GetParam().notice, R"({"event":1})"));
  EXPECT_EQ(NextState(), GetParam().state);
}

// Taking 765 off gives the code in the row's name, as in 774 - 765 = 9. For 785 that would be 20,
// yet the row expects the same state 4 as 780. The unknown code must still push an event, 3: with
// no event at all NextState would return -1.
INSTANTIATE_TEST_SUITE_P(
    Table, EventCodes,
    ::testing::Values(EventCase{"code_4_broken", 769, 6}, EventCase{"code_9_end_of_file", 774, 7},
                      EventCase{"code_10_broken", 775, 6},
                      EventCase{"code_15_device_limit", 780, 4},
                      EventCase{"code_15_from_notice_785", 785, 4},
                      EventCase{"code_17_data_timeout", 782, 5},
                      EventCase{"code_18_data_timeout", 783, 5},
                      EventCase{"code_19_unknown_keeps_connected", 784, 3}),
    [](const ::testing::TestParamInfo<EventCase>& i) { return std::string(i.param.name); });

TEST_F(QbmpPlayerTest, ServerClosingGivesFailedState) {
  Connect();
  session->close();
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_FAILED);
}

TEST_F(QbmpPlayerTest, RefusedHandshakeGivesFailedStates) {
  // Set before start, so that the handshake itself is refused. Connect is no use here, as it waits
  // for a connected event; session stays null and TearDown skips its waits for the closing.
  server.options().result = -1;
  ASSERT_TRUE(server.start());
  std::string a = server.address();
  ASSERT_EQ(player->Open(a.c_str()), 0);
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_FAILED);  // refused (3)
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_FAILED);  // closed (2)
}

TEST_F(QbmpPlayerTest, AudioIsCutIntoWholePiecesAndKindsMapToTypes) {
  Connect();
  SendKey(Meta());
  std::vector<uint8_t> big(800, 0x55), small(160, 0x66);
  // 800 bytes hold two whole pieces of 320, and the remaining 160 are not handed on. The 160 bytes
  // of 0x66 are a frame of their own and arrive uncut, which gives the sizes 320, 320 and 160.
  ASSERT_TRUE(session->sendFrame(QBMP_DATA_AUDIO, big.data(), big.size(), 40, Meta()));
  ASSERT_TRUE(session->sendFrame(QBMP_DATA_AUDIO, small.data(), small.size(), 80, Meta()));
  // A key-kind frame whose fifth byte is 2 goes on as an other-video frame.
  auto odd = KeyFrame();
  odd[4] = 2;
  ASSERT_TRUE(session->sendFrame(QBMP_DATA_VIDEO_KEY, odd.data(), odd.size(), 120, Meta()));
  auto p = KeyFrame();
  p[4] = 0x41;
  ASSERT_TRUE(session->sendFrame(QBMP_DATA_VIDEO_P, p.data(), p.size(), 160, Meta()));
  // The P frame was sent last, so once both other-video frames are in, the audio and key frames
  // sent before it are recorded too.
  ASSERT_TRUE(WaitFor([&] { return rec.Of(FRAME_OTHER).size() == 2; }));
  auto audio = rec.Of(FRAME_AUDIO);
  ASSERT_EQ(audio.size(), 3u);
  EXPECT_EQ(audio[0].bytes.size(), 320u);
  EXPECT_EQ(audio[1].bytes.size(), 320u);
  EXPECT_EQ(audio[2].bytes, small);
  EXPECT_EQ(rec.Of(FRAME_KEY).size(), 1u);
  EXPECT_EQ(rec.Of(FRAME_OTHER)[0].bytes, odd);
}

TEST_F(QbmpPlayerTest, ReadySendsPlayOnceOnly) {
  Connect();
  ASSERT_TRUE(session->sendMessage(522, R"({"describe":"x"})"));
  ReceivedMessage speed;
  ASSERT_TRUE(session->waitForMessage(513, kWait, &speed));
  EXPECT_EQ(speed.text(), R"({"speed":"1"})");
  // A second "ready": once the library answered it, ask for something else
  // and see that no second speed request came before it.
  ASSERT_TRUE(session->sendMessage(522, R"({"describe":"x"})"));
  // The 2 asks for the second 523; the answer to the first "ready" would satisfy a plain wait at
  // once.
  ASSERT_TRUE(session->waitForMessage(523, kWait, nullptr, 2));
  player->Skip(9);
  ASSERT_TRUE(session->waitForMessage(515, kWait));
  EXPECT_EQ(session->countOf(513), 1u);
}

TEST_F(QbmpPlayerTest, ProgressDateInMillisecondsBecomesLocalCompactText) {
  Connect();
  ASSERT_TRUE(session->sendMessage(
      528, R"({"cur_date_time":"1700000000123","duration":60,"cur_time":7})"));
  int d = -1, t = -1;
  char text[32] = {0};
  ASSERT_TRUE(WaitFor([&] { return player->GetProgress(&d, &t, text) == 0 && text[0]; }));
  char want[15];
  // Computed rather than written out, because the text depends on the machine's time zone.
  // 1700000000123 / 1000 is 1700000000, and the 123 ms are dropped. want has room for 14 digits
  // and the closing zero.
  Time2CompactString(1700000000, want);
  EXPECT_STREQ(text, want);
  EXPECT_EQ(t, 7);
  // Fourteen digits are not milliseconds: they stay as they are.
  ASSERT_TRUE(session->sendMessage(
      528, R"({"cur_date_time":"20231114221320","duration":60,"cur_time":8})"));
  // Waits for cur_time and not for the text: in UTC 1700000000 is 2023-11-14 22:13:20, so there
  // the text would look the same before and after this message.
  ASSERT_TRUE(WaitFor([&] {
    player->GetProgress(&d, &t, text);
    return t == 8;
  }));
  EXPECT_STREQ(text, "20231114221320");
}

TEST_F(QbmpPlayerTest, NoProgressBeforeTheServerSaidAnything) {
  Connect();
  int d, t;
  EXPECT_EQ(player->GetProgress(&d, &t, nullptr), -1);
}

TEST_F(QbmpPlayerTest, TalkAudioGoesOutOnlyAfterTheServerAccepted) {
  server.options().answer_requests = false;
  Connect(true);
  // The first metadata tells the talk codec; then the thread asks to talk.
  SendKey(Meta(25.0, 640, 360, 1));
  ASSERT_TRUE(session->waitForMessage(524, kWait));
  EXPECT_EQ(player->TalkState(), 1);
  uint8_t sound[160] = {0};
  // The call returns 0 in state 1 as well as in state 2, so its result does not tell whether sound
  // went out; the count of 258 messages does.
  EXPECT_EQ(player->SendTalkData(sound, sizeof sound), 0);
  ASSERT_TRUE(session->sendMessage(525, R"({"result":0})"));
  ASSERT_TRUE(WaitFor([&] { return player->TalkState() == 2; }));
  EXPECT_EQ(session->countOf(258), 0u);  // nothing was sent before the answer
  EXPECT_EQ(player->SendTalkData(sound, sizeof sound), 0);
  EXPECT_TRUE(session->waitForMessage(258, kWait));
}

TEST_F(QbmpPlayerTest, StreamKeyThenEncryptedFrameHeadsAreDecrypted) {
  Connect();
  uint8_t key[32], iv[16];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(0x10 + i);
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(0x80 + i);
  auto hex = [](const uint8_t* b, int n) {
    std::string s;
    char two[3];
    for (int i = 0; i < n; ++i) {
      // %02x keeps a leading zero, so 32 key bytes give 64 characters and 16 iv bytes give 32.
      snprintf(two, sizeof two, "%02x", b[i]);
      s += two;
    }
    return s;
  };
  std::string config = "{\"encrypt_enable\":1,\"encrypted_key\":\"" + hex(key, 32) +
                       "\",\"iv\":\"" + hex(iv, 16) + "\",\"iframe_len\":32,\"pframe_len\":16}";
  uint8_t sealed[256];
  // Goes in as the room in sealed and comes back as the length written, which then sets the size
  // of message 259.
  int cap = sizeof sealed;
  ASSERT_EQ(RsaPublicEncryptForTest(reinterpret_cast<const uint8_t*>(config.data()),
                                    static_cast<int>(config.size()), sealed, &cap),
            0);
  ASSERT_TRUE(session->sendMessage(259, std::string(reinterpret_cast<char*>(sealed), cap)));
  auto plainKey = KeyFrame(80);
  auto plainP = KeyFrame(48);
  plainP[4] = 0x41;
  auto sealedKey = plainKey, sealedP = plainP;
  // Just the head is sealed, 32 of 80 bytes here and 16 of 48 in the P frame, matching iframe_len
  // and pframe_len in config. Both are multiples of the 16-byte AES block, and both frames start
  // from the same iv. The start code and byte 4 lie inside the sealed part.
  ASSERT_EQ(AesCbcEncrypt(plainKey.data(), sealedKey.data(), 32, key, iv), 1);
  ASSERT_EQ(AesCbcEncrypt(plainP.data(), sealedP.data(), 16, key, iv), 1);
  // If encryption had changed nothing, the comparisons below would pass without any decryption.
  ASSERT_NE(sealedKey, plainKey);
  ASSERT_TRUE(session->sendFrame(QBMP_DATA_VIDEO_KEY, sealedKey.data(), sealedKey.size(), 0,
                                 Meta()));
  ASSERT_TRUE(session->sendFrame(QBMP_DATA_VIDEO_P, sealedP.data(), sealedP.size(), 40, Meta()));
  ASSERT_TRUE(WaitFor([&] { return rec.Of(FRAME_OTHER).size() == 1; }));
  EXPECT_EQ(rec.Of(FRAME_KEY)[0].bytes, plainKey);
  EXPECT_EQ(rec.Of(FRAME_OTHER)[0].bytes, plainP);
}

// The stand-in cannot send a zero width (the wire format refuses it), so the
// shared conversion is checked directly for what a camera may still report.
TEST(FrameConvert, ZeroSideOrNoRateKeepsTheDefaults) {
  StreamMeta m;
  m.video_codec = 2;
  m.width = 0;
  m.height = 360;
  m.fps = 0.0;
  m.audio_codec = 2;
  StreamHeaderFields f;
  HeaderFromMeta(1, m, &f);
  // One zero side drops both: the usable height 360 is not kept either, which would have given
  // 1280x360.
  EXPECT_EQ(f.width, 1280);
  EXPECT_EQ(f.height, 720);
  EXPECT_EQ(f.fps_num, 25);
  EXPECT_EQ(f.fps_den, 1);
  EXPECT_EQ(f.video_codec, 2);
  m.video_codec = 7;  // not H.264 or H.265: said to be H.264
  m.fps = 25.0;
  HeaderFromMeta(1, m, &f);
  EXPECT_EQ(f.video_codec, 1);
  EXPECT_EQ(f.fps_num, 2500);
}

TEST(FrameConvert, StepTimeComesFromTheLastReportedHeader) {
  CQbmpPlayer p;
  EXPECT_EQ(p.FrameTimeMs(), 30);  // no header reported yet
  StreamHeaderFields f;
  f.fps_num = 25;
  f.fps_den = 1;
  uint8_t h[kStreamHeaderSize];
  WriteStreamHeader(f, h);
  p.SetStreamHeader(h);
  const uint8_t key[] = {0, 0, 0, 1, 0x65, 0x88};
  p.ProcFrameData(FRAME_KEY, key, sizeof key, 0, 0);  // reports the header
  // 1000 ms * fps_den 1 / fps_num 25 = 40.
  EXPECT_EQ(p.FrameTimeMs(), 40);
  // p lives on the stack while the decoder is a singleton that outlasts it, so p is taken out
  // before it goes.
  CDecoder::Instance().Remove(&p);
}

}  // namespace

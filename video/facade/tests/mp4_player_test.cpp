// The MP4 file player on files from the recorder, from Qmp4pkg with an index
// and from ffmpeg: frames handed on match what ffmpeg decodes from the file,
// pacing and the header's rate per speed, key frames only at high speeds,
// pause, step, seek, the qdx fall-back and the end of the file.
#include <gtest/gtest.h>
#include <Qmp4pkg/Qmp4pkg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>

#include "fakes.h"
#include "mp4_player.h"
#include "record_support.h"
#include "recorder.h"

using namespace mvp;
using namespace mvp_test;
using namespace rec_test;

namespace {

constexpr int kWait = 20000;

StreamHeaderFields HeaderOf(const Frame& f, uint32_t* frame_count = nullptr) {
  StreamHeaderFields h;
  ReadStreamHeader(f.bytes.data(), &h);
  if (frame_count)
    *frame_count = f.bytes[60] | (f.bytes[61] << 8) | (f.bytes[62] << 16) |
                   (static_cast<uint32_t>(f.bytes[63]) << 24);
  return h;
}

// The file's own time from one picture to the next: the median step of its
// video timestamps in presentation order, as ffprobe reads them.
double FileMsPerPicture(const std::string& file) {
  auto r = t::run(Ffprobe() + " -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                  Quote(file));
  std::vector<double> ms;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "N/A") ms.push_back(std::atof(line.c_str()) * 1000.0);
  std::sort(ms.begin(), ms.end());
  std::vector<double> steps;
  for (size_t i = 1; i < ms.size(); ++i) steps.push_back(ms[i] - ms[i - 1]);
  if (steps.empty()) return 0;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return steps[steps.size() / 2];
}

// Records the whole clip through the recorder; returns the file's path.
std::string RecorderFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::string dir = NewDir("recorded");
  RecorderLimits l;
  l.minFreeMB = 1;
  CRecorderTorvik::Instance().SetLimits(l);
  FakePlayer p;
  CRecorderTorvik::Instance().Add(&p, dir.c_str(), "cam");
  uint8_t h[kStreamHeaderSize];
  Header(h);
  p.SetStreamHeader(h);
  const Clip& c = LoadClip();
  for (size_t i = 0; i < c.video.size(); ++i) {
    const Bytes& v = c.video[i];
    p.ProcFrameData(IsKey(v) ? FRAME_KEY : FRAME_OTHER, v.data(), (int)v.size(), 0, i * 40);
    p.ProcFrameData(FRAME_AUDIO, c.audio[i].data(), 320, 0, i * 40);
  }
  CRecorderTorvik::Instance().Remove(&p);
  auto files = FilesIn(dir);
  if (files.size() == 1) path = dir + "/" + files[0];
  return path;
}

// Packages the clip with a qdx index next to it, then cuts the file before
// its moov, as a recording cut off by a power failure is.
std::string CutFileWithIndex(const std::string& dir) {
  std::string mp4 = dir + "/cut.mp4", qdx = dir + "/cut.qdx";
  QpPackageInfo info{};
  info.width = 320;
  info.height = 240;
  info.fps = 25;
  QpPackage* pk = QP_OpenPackage(&info, 1, 1, mp4.c_str(), qdx.c_str(), QP_VIDEO_H264 | QP_AUDIO_ALAW, 0);
  if (!pk) return "";
  const Clip& c = LoadClip();
  for (size_t i = 0; i < c.video.size(); ++i) {
    QpFrameRecord v{QP_FRAME_VIDEO, c.video[i].data(), (int32_t)c.video[i].size(), 0, i * 40, i * 40};
    QpFrameRecord a{QP_FRAME_AUDIO, c.audio[i].data(), 320, 0, i * 40, i * 40};
    QP_PackageOneFrame(pk, &v);
    QP_PackageOneFrame(pk, &a);
  }
  QP_ClosePackage(pk);
  Bytes b = t::readFile(mp4);
  for (size_t at = 0; at + 8 <= b.size();) {
    size_t size = (size_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
    if (memcmp(&b[at + 4], "moov", 4) == 0) {
      b.resize(at);
      t::writeFile(mp4, b);
      return mp4;
    }
    if (size < 8) break;
    at += size;
  }
  return "";
}

class Mp4PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { QP_InitSDK(0x80000, 0); }
  void SetUp() override { ASSERT_FALSE(LoadClip().video.empty()) << "clips missing"; }
  void TearDown() override {
    if (player) {
      player->Close();
      ASSERT_TRUE(player->WaitStopped(kWait));
    }
  }
  void Start(const std::string& path, const char* speed = nullptr) {
    ASSERT_FALSE(path.empty());
    player.reset(new CMp4Player());
    player->SetId(9);
    player->AddListener(&col, &Collector::Proc);
    if (speed) player->Play(speed);
    ASSERT_EQ(player->Open(path.c_str()), 0);
  }
  int NextState() {
    int s = -1;
    WaitFor([&] { return (s = player->PopConnectEvent()) != -1; }, kWait);
    return s;
  }
  void PlayToTheEnd() {
    ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_CONNECTED);
    ASSERT_EQ(NextState(), PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK);
    EXPECT_TRUE(WaitFor([&] { return !player->InThread(); }, kWait));
  }
  std::string Scratch() { return NewDir("scratch") + "/handed.h264"; }
  // Milliseconds from one picture handed on to the next, on average over all
  // of them.
  static double MsPerPicture(Collector& c) {
    auto video = c.Of({FRAME_KEY, FRAME_OTHER});
    EXPECT_GE(video.size(), 101u);
    if (video.size() < 2) return 0;
    return (video.back().ms - video.front().ms) / static_cast<double>(video.size() - 1);
  }
  // The same for the whole file played at `speed` by a player of its own.
  double MsPerPicture(const std::string& file, const char* speed) {
    Collector own;
    CMp4Player p;
    p.SetId(10);
    p.AddListener(&own, &Collector::Proc);
    p.Play(speed);
    EXPECT_EQ(p.Open(file.c_str()), 0);
    int s = -1;
    EXPECT_TRUE(WaitFor([&] { return (s = p.PopConnectEvent()) == PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK; },
                        kWait));
    EXPECT_TRUE(WaitFor([&] { return !p.InThread(); }, kWait));
    p.Close();
    EXPECT_TRUE(p.WaitStopped(kWait));
    return MsPerPicture(own);
  }

  std::unique_ptr<CMp4Player> player;
  Collector col;
};

struct FileCase {
  const char* name;
  std::function<std::string()> file;
  int hasAudio;
  int audioCodec;
  size_t audioFrames;  // handed on
};

class PlaysFiles : public Mp4PlayerTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PlaysFiles, HandsOnWhatFfmpegDecodesPacedAtDoubleSpeed) {
  const FileCase& fc = GetParam();
  std::string file = fc.file();
  Start(file, "2");
  PlayToTheEnd();
  auto headers = col.Of({FRAME_HEADER});
  ASSERT_EQ(headers.size(), 1u);
  uint32_t count = 0;
  StreamHeaderFields h = HeaderOf(headers[0], &count);
  EXPECT_EQ(h.fps_num, 5000);
  EXPECT_EQ(h.fps_den, 100);
  EXPECT_EQ(h.has_audio, fc.hasAudio);
  EXPECT_EQ(h.audio_codec, fc.audioCodec);
  EXPECT_EQ(h.width, 320);
  EXPECT_EQ(h.video_codec, 1);
  EXPECT_EQ(count, 125u);
  EXPECT_EQ(VideoMd5(file), Md5OfUnits(col.VideoBytes(), Scratch()));
  Bytes sound;
  for (auto& a : col.Of({FRAME_AUDIO})) sound.insert(sound.end(), a.bytes.begin(), a.bytes.end());
  if (fc.audioFrames) {
    // All of the sound in order, but for what was read before the first
    // picture (waiting for a key frame drops it).
    Bytes all = t::readFile(Clips() + "/clip.alaw");
    ASSERT_GE(sound.size(), all.size() - 330);
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), all.end() - sound.size()));
  } else {
    EXPECT_TRUE(sound.empty());
  }
  // 20 ms a picture at speed 2, on average over the whole file: never
  // faster, and clearly faster than speed 1 played in the same run (a
  // loaded machine makes both late, not speed 2 alone). Speed 1 itself keeps
  // near the file's own time a picture, so a player slow at both speeds
  // fails too: late by half of it on a loaded machine at most, while one at
  // half speed takes twice it.
  const double atDouble = MsPerPicture(col);
  EXPECT_GE(atDouble, 19.0);
  const double atNormal = MsPerPicture(file, "1");
  EXPECT_LE(atDouble, 0.75 * atNormal) << "speed 2: " << atDouble << " ms a picture, speed 1: " << atNormal;
  const double inFile = FileMsPerPicture(file);
  ASSERT_GT(inFile, 0.0);
  EXPECT_LE(atNormal, 1.5 * inFile) << "speed 1: " << atNormal << " ms a picture, the file: " << inFile;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlaysFiles,
    ::testing::Values(
        FileCase{"recorder_file", &RecorderFile, 1, 2, 125},
        FileCase{"ffmpeg_mov_with_alaw", [] { return Clips() + "/ff_alaw.mov"; }, 1, 2, 40000},
        FileCase{"ffmpeg_without_audio", [] { return Clips() + "/ff_video.mp4"; }, 0, 3, 0},
        FileCase{"ffmpeg_aac_is_not_played_as_g711",
                 [] { return Clips() + "/ff_aac.mp4"; }, 0, 3, 0}),
    [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

struct FastCase {
  const char* speed;
  uint16_t num, den;
};

class FastSpeeds : public Mp4PlayerTest, public ::testing::WithParamInterface<FastCase> {};

TEST_P(FastSpeeds, OnlyKeyFramesAndAllSoundAtARateThatFits) {
  Start(RecorderFile(), GetParam().speed);
  PlayToTheEnd();
  auto headers = col.Of({FRAME_HEADER});
  ASSERT_EQ(headers.size(), 1u);
  StreamHeaderFields h = HeaderOf(headers[0]);
  EXPECT_EQ(h.fps_num, GetParam().num);
  EXPECT_EQ(h.fps_den, GetParam().den);
  EXPECT_EQ(col.Of({FRAME_KEY}).size(), 3u);
  EXPECT_EQ(col.Of({FRAME_OTHER}).size(), 0u);
  EXPECT_EQ(col.Of({FRAME_AUDIO}).size(), 124u);  // the first piece comes before any picture
}

INSTANTIATE_TEST_SUITE_P(Table, FastSpeeds,
                         ::testing::Values(FastCase{"4", 10000, 100}, FastCase{"32", 8000, 10}),
                         [](const ::testing::TestParamInfo<FastCase>& i) {
                           return std::string("speed_") + i.param.speed;
                         });

TEST_F(Mp4PlayerTest, PauseShowsOneMoreFrameStepShowsOneAndSeekGoesOnFromTheNextKeyFrame) {
  std::string file = RecorderFile();
  Start(file, "0");  // paused after the first picture
  ASSERT_TRUE(WaitFor([&] { return player->PauseMode() == 2; }, kWait));
  EXPECT_EQ(col.Video(), 1u);
  player->Play("0");
  ASSERT_TRUE(WaitFor([&] { return player->PauseMode() == 2; }, kWait));
  EXPECT_EQ(col.Video(), 2u);
  player->Step();
  ASSERT_TRUE(WaitFor([&] { return player->PauseMode() == 2; }, kWait));
  EXPECT_EQ(col.Video(), 3u);
  player->Skip(2500);  // 2 s of 25 pictures: picture 50, a key frame
  player->Play("0");
  ASSERT_TRUE(WaitFor([&] { return player->PauseMode() == 2; }, kWait));
  auto video = col.Of({FRAME_KEY, FRAME_OTHER});
  ASSERT_EQ(video.size(), 4u);
  EXPECT_EQ(video[3].type, FRAME_KEY);
  QpUnpkgInfo info{};
  QpUnpkg* h = QP_OpenUnpkg(file.c_str(), &info, 0);
  ASSERT_TRUE(h);
  QpReadRequest r{};
  r.type = 1;
  r.frame = 50;
  ASSERT_EQ(QP_UnpkgOneFrame(h, &r), 1);
  EXPECT_EQ(video[3].bytes, Bytes(r.data, r.data + r.size));
  QP_CloseUnpkg(h);
  // A seek counts whole seconds: 1500 ms is picture 25, between key frames, so
  // it goes on at 50.
  player->Skip(1500);
  player->Play("0");
  ASSERT_TRUE(WaitFor([&] { return col.Video() == 5u && player->PauseMode() == 2; }, kWait));
  EXPECT_EQ(col.Of({FRAME_KEY, FRAME_OTHER})[4].bytes, video[3].bytes);
  int duration = 0, past = 0;
  EXPECT_EQ(player->GetProgress(&duration, &past, nullptr), 0);
  EXPECT_EQ(duration, 5000);
  EXPECT_EQ(past, 2040);  // the next picture, 51, begins at 2040 ms
  player->Play("32");
  PlayToTheEnd();
}

TEST_F(Mp4PlayerTest, FileCutBeforeItsMoovPlaysThroughItsIndexAndFailsWithoutOne) {
  std::string dir = NewDir("cut");
  std::string file = CutFileWithIndex(dir);
  int32_t check[2] = {1, 1};
  QP_CheckFile(file.c_str(), check);
  ASSERT_EQ(check[0], 0);  // the moov is gone
  Start(file, "2");
  PlayToTheEnd();
  EXPECT_EQ(Md5OfUnits(col.VideoBytes(), Scratch()), Md5OfUnits(LoadClip().video, Scratch()));
  EXPECT_EQ(col.Of({FRAME_AUDIO}).size(), 124u);
  player->Close();
  ASSERT_TRUE(player->WaitStopped(kWait));
  ASSERT_EQ(unlink((dir + "/cut.qdx").c_str()), 0);
  Start(file);
  EXPECT_EQ(NextState(), PLAYER_CONNECT_STATE_FAILED);
  EXPECT_TRUE(WaitFor([&] { return !player->InThread(); }, kWait));
  EXPECT_TRUE(col.Of({FRAME_KEY}).size() == 3u);  // nothing more came
}

// A file of one picture a second (key frames at 0, 25, 50, ...): at 1/32
// speed the player waits 32 s between pictures.
std::string OneFpsFile(const std::string& dir) {
  std::string mp4 = dir + "/slow.mp4";
  QpPackageInfo info{};
  info.width = 320;
  info.height = 240;
  info.fps = 1;
  QpPackage* pk = QP_OpenPackage(&info, 1, 0, mp4.c_str(), nullptr, QP_VIDEO_H264, 0);
  if (!pk) return "";
  const Clip& c = LoadClip("other.h264");
  for (size_t i = 0; i < c.video.size(); ++i) {
    QpFrameRecord v{QP_FRAME_VIDEO, c.video[i].data(), (int32_t)c.video[i].size(), 0, 1000 + i * 1000, 0};
    QP_PackageOneFrame(pk, &v);
  }
  return QP_ClosePackageChecked(pk) == 1 ? mp4 : "";
}

TEST_F(Mp4PlayerTest, SpeedSeekPauseAndCloseAnswerAtOnceOnASlowFile) {
  const Clip& c = LoadClip("other.h264");
  std::string file = OneFpsFile(NewDir("slow"));
  // Each control must show well within this, against the 32 s a picture
  // lasts at 1/32 speed; the goal is 100 ms, the bound is for a busy machine.
  constexpr int kAnswer = 5000;
  // How often picture n of the clip was handed on.
  auto shown = [&](size_t n) {
    size_t k = 0;
    for (auto& v : col.VideoBytes()) k += v == c.video[n];
    return k;
  };
  double slowest = 0;
  auto answers = [&](const char* what, const std::function<bool()>& cond) {
    auto t0 = std::chrono::steady_clock::now();
    bool ok = WaitFor(cond, kAnswer);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    slowest = std::max(slowest, ms);
    EXPECT_TRUE(ok) << what << " took longer than " << kAnswer << " ms";
    return ok;
  };
  Start(file, "1/32");
  ASSERT_TRUE(WaitFor([&] { return shown(0) == 1; }, kWait));
  player->Play("1");  // goes on at the next key frame, at once
  ASSERT_TRUE(answers("speed 1", [&] { return shown(25) == 1; }));
  player->Play("1/32");
  ASSERT_TRUE(answers("speed 1/32", [&] { return shown(50) == 1; }));
  player->Skip(0);
  ASSERT_TRUE(answers("seek", [&] { return shown(0) == 2; }));
  player->Play("0");
  ASSERT_TRUE(answers("pause", [&] { return player->PauseMode() == 2; }));
  size_t before = shown(1);
  player->Play("1/32");  // resumes with the next picture
  ASSERT_TRUE(answers("resume", [&] { return shown(1) == before + 1; }));
  auto t0 = std::chrono::steady_clock::now();
  player->Close();
  EXPECT_TRUE(player->WaitStopped(kAnswer)) << "close during a 32 s wait";
  slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  RecordProperty("slowest_answer_ms", static_cast<int>(slowest));
  std::printf("slowest answer: %.1f ms\n", slowest);
}

TEST_F(Mp4PlayerTest, NoProgressBeforeAFileIsOpen) {
  CMp4Player p;
  int d = 0, past = 0;
  EXPECT_EQ(p.GetProgress(&d, &past, nullptr), -1);
  EXPECT_EQ(p.Skip(2500), 0);  // nothing to seek in yet
  EXPECT_EQ(p.Play("3"), 0);   // not a speed: nothing changes
  EXPECT_EQ(p.PauseMode(), 0);
}

struct RateCase {
  double fps, speed;
  uint16_t num, den;
};

class HeaderRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(HeaderRates, NumeratorAndDenominatorScaleDownTogether) {
  uint16_t num = 0, den = 0;
  CMp4Player::HeaderRate(GetParam().fps, GetParam().speed, &num, &den);
  EXPECT_EQ(num, GetParam().num);
  EXPECT_EQ(den, GetParam().den);
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderRates,
                         ::testing::Values(RateCase{25, 1, 2500, 100}, RateCase{25, 2, 5000, 100},
                                           RateCase{25, 32, 8000, 10},
                                           RateCase{30, 32, 9600, 10},
                                           RateCase{12.5, 0.03125, 39, 100},
                                           RateCase{0, 2, 0, 100}));

}  // namespace

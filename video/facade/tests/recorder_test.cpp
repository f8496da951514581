// The recorder fed by a player's frame fan-out: file names, rotation, events,
// free space, names that are taken, silent files for sounds it cannot label,
// every file checked with ffprobe and ffmpeg, and what is left of a
// recording cut by a full disk or a killed process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <Qmp4pkg/Qmp4pkg.h>

#include <atomic>

#include "fakes.h"
#include "mp4_player.h"
#include "record_support.h"
#include "recorder.h"

using namespace mvp;
using namespace mvp_test;
using namespace rec_test;

namespace {

// 2021-03-01 10:00:00 UTC.
constexpr int64_t kT0 = 1614592800;

std::atomic<int64_t> g_now{kT0};

class RecorderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void SetUp() override {
    g_now = kT0;
    rec().SetClock([] { return g_now.load(); });
    RecorderLimits l;
    l.minFreeMB = 1;  // the test machine's disk may be small
    rec().SetLimits(l);
    ASSERT_FALSE(LoadClip().video.empty() || LoadClip().audio.empty()) << "clips missing";
    dir = NewDir("rec");
    ASSERT_FALSE(dir.empty());
    player.SetId(7);
  }
  void TearDown() override {
    rec().Release(&player);
    rec().SetLimits(RecorderLimits());
    rec().SetClock(nullptr);
  }
  static CRecorderTorvik& rec() { return CRecorderTorvik::Instance(); }

  void SendHeader(int audio_codec = 2, uint16_t fps_num = 2500) {
    uint8_t h[kStreamHeaderSize];
    Header(h, audio_codec, 1, fps_num);
    player.SetStreamHeader(h);
  }
  // Pictures [from, to) of a clip, one audio piece after each, from ts on
  // in steps of 40 ms; returns the next timestamp.
  uint64_t Send(size_t from, size_t to, uint64_t ts, const Clip& c = LoadClip()) {
    for (size_t i = from; i < to; ++i, ts += 40) {
      const Bytes& v = c.video[i];
      player.ProcFrameData(IsKey(v) ? FRAME_KEY : FRAME_OTHER, v.data(), (int)v.size(), 0, ts);
      const Bytes& a = c.audio[i % c.audio.size()];
      player.ProcFrameData(FRAME_AUDIO, a.data(), (int)a.size(), 0, ts);
    }
    return ts;
  }
  std::vector<PlayerRecordEvent> Events() {
    std::vector<PlayerRecordEvent> out;
    PlayerRecordEvent e;
    while (player.PopRecordEvent(&e) == 0) out.push_back(e);
    return out;
  }
  static std::vector<int> Kinds(const std::vector<PlayerRecordEvent>& ev) {
    std::vector<int> k;
    for (auto& e : ev) k.push_back(e.kind);
    return k;
  }
  void ExpectWholeFiles(size_t count) {
    auto files = FilesIn(dir);
    ASSERT_EQ(files.size(), count);
    for (auto& f : files) {
      std::string path = dir + "/" + f;
      EXPECT_TRUE(FirstPacketIsKey(path)) << f;
      EXPECT_TRUE(DecodesCleanly(path)) << f;
    }
  }

  FakePlayer player;
  std::string dir;
};

TEST_F(RecorderTest, RecordingIsNamedAfterOpeningAndClosingAndMatchesTheFramesHandedIn) {
  const Clip& c = LoadClip();
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam1"), 0);
  EXPECT_EQ(player.iframes.load(), 1);  // asks the stream for a key frame
  SendHeader();
  Send(0, c.video.size(), 5000);
  g_now = kT0 + 30 * 60 + 5;
  EXPECT_EQ(rec().Remove(&player), 0);
  auto ev = Events();
  ASSERT_EQ(Kinds(ev), (std::vector<int>{0, 1, 2, 3, 3}));
  EXPECT_STREQ(ev[0].file_name, dir.c_str());
  EXPECT_STREQ(ev[0].time, "2021-03-01T10:00:00.000+00:00");
  EXPECT_EQ(ev[1].result, 0);
  const char* name = "cam1_2021-03-01-10-00-00_2021-03-01-10-30-05.mp4";
  EXPECT_STREQ(ev[2].file_name, name);
  // The end time comes from the timestamps: 124 pictures of 40 ms after the first.
  EXPECT_STREQ(ev[2].time, "20210301100004");
  EXPECT_STREQ(ev[3].file_name, name);
  EXPECT_STREQ(ev[3].time, ev[2].time);
  EXPECT_STREQ(ev[4].file_name, name);
  ASSERT_EQ(FilesIn(dir), std::vector<std::string>{name});
  std::string file = dir + "/" + name;
  EXPECT_EQ(Probe(file, "stream=codec_name,width,height"), "h264,320,240\npcm_alaw\n");
  EXPECT_TRUE(DecodesCleanly(file));
  EXPECT_EQ(VideoMd5(file), Md5OfUnits(c.video, dir + ".in.h264"));
}

TEST_F(RecorderTest, FramesBeforeTheFirstKeyFrameAreNotWritten) {
  const Clip& c = LoadClip();
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  Send(40, 60, 0);  // 9 pictures before the key frame at 49
  rec().Remove(&player);
  auto files = FilesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  std::vector<Bytes> written(c.video.begin() + 49, c.video.begin() + 60);
  EXPECT_EQ(VideoMd5(dir + "/" + files[0]), Md5OfUnits(written, dir + ".in.h264"));
}

struct RotationCase {
  const char* name;
  int files;
  // Runs between the first group of pictures and the second; returns the
  // timestamp the second group starts at.
  std::function<uint64_t(RecorderTest*, uint64_t next)> between;
  RecorderLimits limits;
};

RecorderLimits Lim(uint64_t bytes, int64_t seconds) {
  RecorderLimits l;
  l.maxBytes = bytes;
  l.maxSeconds = seconds;
  l.minFreeMB = 1;
  return l;
}

class Rotation : public RecorderTest, public ::testing::WithParamInterface<RotationCase> {
 public:
  using RecorderTest::SendHeader;
};

TEST_P(Rotation, FilesAreCutAtKeyFramesAndEachOneDecodes) {
  const RotationCase& rc = GetParam();
  rec().SetLimits(rc.limits);
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  uint64_t next = Send(0, 49, 100000);
  g_now += 2;  // a rotation gets names of its own
  next = rc.between(this, next);
  Send(49, 98, next);
  g_now += 2;
  rec().Remove(&player);
  ExpectWholeFiles(rc.files);
}

const RecorderLimits kDefault = Lim(0x40000000, 1800);

INSTANTIATE_TEST_SUITE_P(
    Table, Rotation,
    ::testing::Values(
        RotationCase{"same_stream", 1, [](RecorderTest*, uint64_t n) { return n; }, kDefault},
        RotationCase{"key_frame_60001_ms_later", 2,
                     [](RecorderTest*, uint64_t n) { return n - 40 + 60001; }, kDefault},
        RotationCase{"key_frame_60000_ms_later", 1,
                     [](RecorderTest*, uint64_t n) { return n - 40 + 60000; }, kDefault},
        RotationCase{"timestamp_going_back", 2, [](RecorderTest*, uint64_t) { return 1000; },
                     kDefault},
        RotationCase{"new_header", 2,
                     [](RecorderTest* t, uint64_t n) {
                       static_cast<Rotation*>(t)->SendHeader(2, 2400);
                       return n;
                     },
                     kDefault},
        RotationCase{"size_limit", 2, [](RecorderTest*, uint64_t n) { return n; },
                     Lim(60000, 1800)},
        RotationCase{"time_limit", 2,
                     [](RecorderTest*, uint64_t n) {
                       g_now += 10;
                       return n;
                     },
                     Lim(0x40000000, 12)}),
    [](const ::testing::TestParamInfo<RotationCase>& i) { return std::string(i.param.name); });

TEST_F(RecorderTest, ChangedSequenceParameterSetCutsButTheFirstNeverDoes) {
  const Clip& other = LoadClip("other.h264");
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  uint64_t ts = Send(0, 49, 0);
  g_now += 2;
  ts = Send(0, 25, ts, other);  // same header, another profile
  g_now += 2;
  ts = Send(25, 50, ts, other);  // the same parameter set again: no cut
  rec().Remove(&player);
  ExpectWholeFiles(2);
}

TEST_F(RecorderTest, AddTwiceKeepsTheFirstFolderAndStillReportsStarted) {
  std::string second = NewDir("other");
  EXPECT_EQ(rec().Add(&player, dir.c_str(), "a"), 0);
  EXPECT_EQ(rec().Add(&player, second.c_str(), "b"), 1);
  SendHeader();
  Send(0, 10, 0);
  EXPECT_EQ(rec().Remove(&player), 0);
  auto ev = Events();
  ASSERT_EQ(Kinds(ev), (std::vector<int>{0, 0, 1, 2, 3, 3}));
  EXPECT_STREQ(ev[1].file_name, second.c_str());
  ASSERT_EQ(FilesIn(dir).size(), 1u);
  EXPECT_EQ(FilesIn(dir)[0].rfind("a_", 0), 0u);
  EXPECT_TRUE(FilesIn(second).empty());
}

TEST_F(RecorderTest, RemoveWhenNotRecordingGivesOneStopWithoutName) {
  EXPECT_EQ(rec().Remove(&player), 1);
  auto ev = Events();
  ASSERT_EQ(Kinds(ev), std::vector<int>{3});
  EXPECT_STREQ(ev[0].file_name, "");
  // Recording without a key frame yet: no file, so nothing was closed.
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  EXPECT_EQ(rec().Remove(&player), 1);
  EXPECT_EQ(Kinds(Events()), (std::vector<int>{0, 3, 3}));
  EXPECT_TRUE(FilesIn(dir).empty());
}

TEST_F(RecorderTest, ReleaseOfAPlayerThatDoesNotRecordSaysNothing) {
  EXPECT_EQ(rec().Release(&player), 1);
  EXPECT_TRUE(Events().empty());
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  Send(0, 5, 0);
  EXPECT_EQ(rec().Release(&player), 0);
  EXPECT_EQ(Kinds(Events()), (std::vector<int>{0, 1, 2, 3, 3}));
  EXPECT_FALSE(rec().IsRecording(&player));
}

TEST_F(RecorderTest, TooLittleSpaceReportsAtEachKeyFrameAndWritesNothing) {
  RecorderLimits l;
  l.minFreeMB = 0xFFFFFFFFu;  // more than any disk has
  rec().SetLimits(l);
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  Send(0, 125, 0);  // three key frames
  EXPECT_EQ(rec().Remove(&player), 1);
  EXPECT_EQ(Kinds(Events()), (std::vector<int>{0, 5, 5, 5, 3, 3}));
  EXPECT_TRUE(FilesIn(dir).empty());
}

TEST_F(RecorderTest, TwoRotationsWithinOneSecondLeaveTwoWholeFiles) {
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  uint64_t ts = Send(0, 49, 0);
  SendHeader(2, 2400);  // cut at the next key frame, in the same second
  ts = Send(49, 98, ts);
  EXPECT_EQ(rec().Remove(&player), 0);
  auto ev = Events();
  ASSERT_EQ(Kinds(ev), (std::vector<int>{0, 1, 2, 1, 2, 3, 3}));
  EXPECT_STREQ(ev[2].file_name, "cam_2021-03-01-10-00-00_2021-03-01-10-00-00.mp4");
  EXPECT_STREQ(ev[4].file_name, "cam_2021-03-01-10-00-00_2021-03-01-10-00-00_2.mp4");
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{ev[2].file_name, ev[4].file_name}));
  ExpectWholeFiles(2);
}

TEST_F(RecorderTest, ATakenOpeningNameGetsACounterInsteadOfBeingOverwritten) {
  std::string taken = dir + "/cam_2021-03-01-10-00-00.mp4";
  t::writeFile(taken, Bytes{'k', 'e', 'e', 'p'});
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  Send(0, 10, 0);
  rec().Remove(&player);
  EXPECT_EQ(t::readFile(taken), (Bytes{'k', 'e', 'e', 'p'}));
  auto ev = Events();
  ASSERT_EQ(ev.size(), 5u);
  EXPECT_STREQ(ev[2].file_name, "cam_2021-03-01-10-00-00_2_2021-03-01-10-00-00.mp4");
  EXPECT_TRUE(DecodesCleanly(dir + "/" + ev[2].file_name));
}

TEST_F(RecorderTest, NamesAreHeldWholeAndOverlongOnesRefused) {
  std::string longest(CRecorderTorvik::kMaxNameBytes, 'n');
  EXPECT_EQ(rec().Add(&player, dir.c_str(), (longest + "x").c_str()), -1);
  EXPECT_EQ(rec().Add(&player, "", "cam"), -1);
  EXPECT_TRUE(Events().empty());
  // A folder deeper than 260 bytes and the longest name still make a file.
  std::string deep = dir;
  while (deep.size() < 300) deep += "/folder_of_a_long_path";
  ASSERT_EQ(system(("mkdir -p " + Quote(deep)).c_str()), 0);
  ASSERT_EQ(rec().Add(&player, deep.c_str(), longest.c_str()), 0);
  SendHeader();
  Send(0, 10, 0);
  EXPECT_EQ(rec().Remove(&player), 0);
  auto files = FilesIn(deep);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], longest + "_2021-03-01-10-00-00_2021-03-01-10-00-00.mp4");
  EXPECT_EQ(Kinds(Events()), (std::vector<int>{0, 1, 2, 3, 3}));
}

TEST_F(RecorderTest, SoundTheHeaderCannotNameIsLeftOut) {
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader(0);  // PCM: a codec the player could not describe
  Send(0, 20, 0);
  rec().Remove(&player);
  auto files = FilesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(Probe(dir + "/" + files[0], "stream=codec_name"), "h264\n");
  // Mu-law is recorded as mu-law.
  std::string d2 = NewDir("ulaw");
  ASSERT_EQ(rec().Add(&player, d2.c_str(), "cam"), 0);
  SendHeader(3);
  Send(0, 20, 0);
  rec().Remove(&player);
  ASSERT_EQ(FilesIn(d2).size(), 1u);
  EXPECT_EQ(Probe(d2 + "/" + FilesIn(d2)[0], "stream=codec_name"), "h264\npcm_mulaw\n");
}

TEST_F(RecorderTest, AFailedWriteIsReportedOnceAndTheCutFileIsNeverReportedClosed) {
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit low = old;
  low.rlim_cur = 40000;  // the disk is full after 40 kB
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  uint64_t ts = Send(0, 49, 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
  g_now += 2;
  Send(49, 98, ts);
  g_now += 2;
  rec().Remove(&player);
  // One failure for the cut file, no close event for it; the next file,
  // opened at the next key frame, closes whole.
  auto ev = Events();
  ASSERT_EQ(Kinds(ev), (std::vector<int>{0, 1, 4, 1, 2, 3, 3}));
  auto files = FilesIn(dir);
  ASSERT_EQ(files.size(), 3u);  // the cut file keeps its index; the whole one needs none
  EXPECT_EQ(files[0], "cam_2021-03-01-10-00-00_2021-03-01-10-00-02.mp4");
  EXPECT_EQ(files[1], "cam_2021-03-01-10-00-00_2021-03-01-10-00-02.qdx");
  EXPECT_EQ(files[2], ev[4].file_name);
  EXPECT_TRUE(DecodesCleanly(dir + "/" + files[2]));
}

TEST_F(RecorderTest, AWholeFileDropsItsIndexWhileTheRecordingGoesOn) {
  ASSERT_EQ(rec().Start(), 0);  // the recorder's own thread removes it
  ASSERT_EQ(rec().Add(&player, dir.c_str(), "cam"), 0);
  SendHeader();
  uint64_t ts = Send(0, 49, 0);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"cam_2021-03-01-10-00-00.mp4",
                                                    "cam_2021-03-01-10-00-00.qdx"}));
  g_now += 2;
  SendHeader(2, 2400);  // cut at the next key frame
  Send(49, 60, ts);
  const std::vector<std::string> want = {"cam_2021-03-01-10-00-00_2021-03-01-10-00-02.mp4",
                                         "cam_2021-03-01-10-00-02.mp4", "cam_2021-03-01-10-00-02.qdx"};
  EXPECT_TRUE(WaitFor([&] { return FilesIn(dir) == want; }, 20000));
  rec().Remove(&player);
  rec().Stop();
  ASSERT_TRUE(rec().WaitStopped(20000));
  EXPECT_EQ(FilesIn(dir).size(), 2u);
}

// The frames of a file whose moov never came, made into a whole file.
std::string Repaired(const std::string& mp4, const std::string& out_dir) {
  std::string qdx = mp4.substr(0, mp4.size() - 3) + "qdx";
  std::string fixed = out_dir + "/repaired.mp4";
  if (QP_RepairFile(mp4.c_str(), qdx.c_str(), fixed.c_str(), (out_dir + "/repaired.qdx").c_str()) != 1)
    return "";
  return fixed;
}

int CountFrames(const std::string& file) {
  std::string n = Probe(file, "stream=nb_read_frames", "-count_frames -select_streams v:0");
  return n.empty() ? -1 : atoi(n.c_str());
}

// The clip's pictures over and over, as the recorder got them.
// The pictures the facade's local-file player hands on for a file without
// moov (read through its index) at double speed, to the file's end.
std::vector<Bytes> PlayedThroughIndex(const std::string& mp4) {
  Collector col;
  CMp4Player mp4player;
  mp4player.SetId(11);
  mp4player.AddListener(&col, &Collector::Proc);
  mp4player.Play("2");
  EXPECT_EQ(mp4player.Open(mp4.c_str()), 0);
  EXPECT_TRUE(WaitFor([&] { return !mp4player.InThread(); }, 120000));
  EXPECT_EQ(mp4player.PopConnectEvent(), PLAYER_CONNECT_STATE_CONNECTED);
  EXPECT_EQ(mp4player.PopConnectEvent(), PLAYER_CONNECT_STATE_END_OF_FILE_PLAYBACK);
  mp4player.Close();
  return col.VideoBytes();
}

std::vector<Bytes> Looped(size_t count) {
  const Clip& c = LoadClip();
  std::vector<Bytes> out;
  for (size_t i = 0; i < count; ++i) out.push_back(c.video[i % c.video.size()]);
  return out;
}

struct FullCase {
  const char* name;
  bool tmpfs;  // else a file-size limit stands for the full disk
};

class DiskFull : public RecorderTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(DiskFull, GivesOneFailurePerFileNoCloseEventAndAPlayablePrefix) {
  signal(SIGXFSZ, SIG_IGN);
  constexpr size_t kRoom = 150 * 1024;
  std::string where = dir;
  bool mounted = false;
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  if (GetParam().tmpfs) {
    // A file system of its own, seen by this process only.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      GTEST_SKIP() << "no mount namespace here: " << strerror(errno);
    where = NewDir("tmpfs");
    std::string opts = "size=" + std::to_string(kRoom);
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, opts.c_str()) != 0)
      GTEST_SKIP() << "cannot mount a tmpfs: " << strerror(errno);
    mounted = true;
  } else {
    struct rlimit low = old;
    low.rlim_cur = kRoom;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
  }
  RecorderLimits l;
  l.minFreeMB = 0;  // a small file system still records
  rec().SetLimits(l);
  ASSERT_EQ(rec().Add(&player, where.c_str(), "cam"), 0);
  SendHeader();
  const Clip& c = LoadClip();
  uint64_t ts = Send(0, c.video.size(), 0);  // 200 kB of pictures: more than there is room for
  Send(0, c.video.size(), ts);
  rec().Remove(&player);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);

  // Every file opened ends either whole (a close event) or cut (one failure).
  const std::string cut = "cam_2021-03-01-10-00-00_2021-03-01-10-00-00.mp4";
  auto ev = Events();
  int failures = 0, closes = 0, opened = 0;
  for (auto& e : ev) {
    if (e.kind == 4) ++failures;
    if (e.kind == 1 && e.result == 0) ++opened;
    if (e.kind == 2) {
      ++closes;
      EXPECT_NE(e.file_name, cut) << "the cut file reported as closed";
    }
  }
  EXPECT_GE(failures, 1);
  EXPECT_EQ(failures + closes, opened);
  // The first file, cut by the full disk, plays through its index.
  auto files = FilesIn(where);
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(files[0], cut);
  EXPECT_EQ(files[1], "cam_2021-03-01-10-00-00_2021-03-01-10-00-00.qdx");
  std::string fixed = Repaired(where + "/" + files[0], dir);
  if (mounted) umount2(where.c_str(), MNT_DETACH);
  ASSERT_FALSE(fixed.empty());
  int frames = CountFrames(fixed);
  EXPECT_GE(frames, 25);
  EXPECT_TRUE(DecodesCleanly(fixed));
  EXPECT_EQ(VideoMd5(fixed), Md5OfUnits(Looped(frames), dir + ".in.h264"));
}

INSTANTIATE_TEST_SUITE_P(Table, DiskFull,
                         ::testing::Values(FullCase{"tmpfs", true}, FullCase{"file_size_limit", false}),
                         [](const ::testing::TestParamInfo<FullCase>& i) { return std::string(i.param.name); });

// A recording process killed mid-file: everything but the last second or so
// plays through the local-file player and repairs into a whole file.
TEST_F(RecorderTest, ARecordingKilledMidFilePlaysAndRepairs) {
  constexpr int kSent = 300;  // 12 s of pictures before the kill may come
  constexpr int kMayLose = 75;  // 3 s
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    const Clip& c = LoadClip();
    if (rec().Add(&player, dir.c_str(), "cam") != 0) _exit(2);
    SendHeader();
    for (int i = 0;; ++i) {
      const Bytes& v = c.video[i % c.video.size()];
      uint64_t ts = static_cast<uint64_t>(i) * 40;
      player.ProcFrameData(IsKey(v) ? FRAME_KEY : FRAME_OTHER, v.data(), (int)v.size(), 0, ts);
      const Bytes& a = c.audio[i % c.audio.size()];
      player.ProcFrameData(FRAME_AUDIO, a.data(), (int)a.size(), 0, ts);
      if (i + 1 == kSent) {
        char one = 1;
        if (write(fds[1], &one, 1) != 1) _exit(1);
      }
      if (i + 1 >= kSent) usleep(2000);  // recording on until the kill comes
    }
  }
  close(fds[1]);
  struct pollfd p = {fds[0], POLLIN, 0};
  bool ready = poll(&p, 1, 120000) == 1;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  ASSERT_TRUE(ready) << "the recording child never got going";
  ASSERT_TRUE(WIFSIGNALED(status));

  auto files = FilesIn(dir);
  ASSERT_EQ(files, (std::vector<std::string>{"cam_2021-03-01-10-00-00.mp4", "cam_2021-03-01-10-00-00.qdx"}));
  std::string mp4 = dir + "/" + files[0];
  int32_t check[2] = {1, 1};
  ASSERT_EQ(QP_CheckFile(mp4.c_str(), check), 1);
  EXPECT_EQ(check[0], 0) << "no moov after a kill";

  // Through the facade's local-file player: the media bytes reach the file
  // before the index records that point at them, so every picture the index
  // holds is whole, the last one too.
  QP_InitSDK(0x80000, 0);
  const std::vector<Bytes> played = PlayedThroughIndex(mp4);
  ASSERT_GE(played.size(), static_cast<size_t>(kSent - kMayLose));
  EXPECT_EQ(Md5OfUnits(played, dir + ".played.h264"), Md5OfUnits(Looped(played.size()), dir + ".in.h264"));

  // The same file cut inside the last picture the index holds (as a full
  // disk leaves it): the cut picture is not handed out, the rest are.
  {
    const Bytes qdx = t::readFile(dir + "/" + files[1]);
    uint64_t offset = 0, size = 0;
    for (size_t at = 1024; at + 40 <= qdx.size(); at += 40) {
      auto le = [&](size_t o, int n) {
        uint64_t v = 0;
        for (int k = n - 1; k >= 0; --k) v = v << 8 | qdx[at + o + static_cast<size_t>(k)];
        return v;
      };
      if (qdx[at] == 'V' && le(32, 8) + le(16, 8) > offset + size) {
        size = le(16, 8);
        offset = le(32, 8);
      }
    }
    ASSERT_GT(size, 8u);
    const std::string cutDir = NewDir("cut");
    Bytes b = t::readFile(mp4);
    ASSERT_GE(b.size(), offset + size);
    b.resize(offset + size / 2);
    t::writeFile(cutDir + "/cut.mp4", b);
    t::writeFile(cutDir + "/cut.qdx", qdx);
    const std::vector<Bytes> cutPlayed = PlayedThroughIndex(cutDir + "/cut.mp4");
    ASSERT_GE(cutPlayed.size(), static_cast<size_t>(kSent - kMayLose) - 1);
    EXPECT_EQ(cutPlayed.size(), played.size() - 1);
    EXPECT_EQ(Md5OfUnits(cutPlayed, cutDir + ".played.h264"),
              Md5OfUnits(Looped(cutPlayed.size()), cutDir + ".in.h264"));
  }
  QP_InitSDK(0, 0);
  // Repaired into a whole file.
  std::string fixed = Repaired(mp4, NewDir("repaired"));
  ASSERT_FALSE(fixed.empty());
  int frames = CountFrames(fixed);
  EXPECT_GE(frames, kSent - kMayLose);
  EXPECT_TRUE(DecodesCleanly(fixed));
  EXPECT_EQ(VideoMd5(fixed), Md5OfUnits(Looped(frames), dir + ".in.h264"));
  EXPECT_EQ(Probe(fixed, "stream=codec_name"), "h264\npcm_alaw\n");
}

struct SpsCase {
  const char* name;
  Bytes frame;
  uint32_t capacity;
  int result;
  Bytes sps;
};

class SpsScan : public ::testing::TestWithParam<SpsCase> {};

TEST_P(SpsScan, FindsTheFirstParameterSetBehindAFourByteStartCode) {
  const SpsCase& c = GetParam();
  uint8_t out[64] = {0};
  uint32_t cap = c.capacity;
  ASSERT_EQ(GetSpsNalu(c.frame.data(), (uint32_t)c.frame.size(), out, &cap), c.result);
  if (c.result == 0) {
    ASSERT_EQ(cap, c.sps.size());
    EXPECT_EQ(Bytes(out, out + cap), c.sps);
  }
}

const Bytes kH264 = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xAB,
                     0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80, 0, 0, 0, 1, 0x65, 0x88, 0x84};
const Bytes kH265 = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0x01, 0, 0, 0, 1, 0x42, 0x01, 0x01,
                     0x01, 0x60, 0, 0, 0, 1, 0x44, 0x01, 0xC1, 0x72, 0, 0, 0, 1, 0x26};
const Bytes kThreeByte = {0, 0, 1, 0x67, 0x42, 0xC0, 0x1E, 0xAB, 0, 0, 0, 1,
                          0x65, 0x88, 0x84, 0x21, 0x43, 0x11};

INSTANTIATE_TEST_SUITE_P(
    Table, SpsScan,
    ::testing::Values(
        SpsCase{"h264", kH264, 64, 0, Bytes(kH264.begin() + 6, kH264.begin() + 15)},
        SpsCase{"h265", kH265, 64, 0, Bytes(kH265.begin() + 8, kH265.begin() + 17)},
        SpsCase{"cut_to_capacity", kH264, 5, 0, Bytes(kH264.begin() + 6, kH264.begin() + 11)},
        SpsCase{"three_byte_start_code_not_seen", kThreeByte, 64, -1, {}},
        SpsCase{"shorter_than_16", Bytes(kH264.begin() + 6, kH264.begin() + 20), 64, -1, {}}),
    [](const ::testing::TestParamInfo<SpsCase>& i) { return std::string(i.param.name); });

}  // namespace

// The frame side of a stream with a hand-moved clock: assembly, the two
// slots, pacing, reception texts and statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ms_stream.h"
#include "ms_tuning.h"

using namespace vkms;

namespace {

std::atomic<int64_t> g_now{100000};
int64_t FakeNow() { return g_now.load(); }

CMediaDataFrame* Record(int kind, uint32_t seq, uint64_t ms, const std::string& payload, int rate = 25) {
  auto* r = new CMediaDataFrame();
  r->header = kind == 0;
  r->key = kind == 1;
  r->seq = kind == 0 ? 0 : seq;
  r->timestamp = kind == 0 ? 0 : (ms | (uint64_t(rate) << 56));
  r->length = static_cast<int32_t>(payload.size());
  if (!payload.empty()) {
    r->Reserve(payload.size());
    memcpy(r->payload, payload.data(), payload.size());
  }
  return r;
}

enum { kHeader = 0, kKey = 1, kOther = 2 };

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClock(&FakeNow);
    Tune().pacingOff = false;
    Descriptor d;
    d.port = 1;
    d.stream_id = "cam01";
    d.candidates.push_back(Candidate{"127.0.0.1", 0});
    s.reset(new media_stream_t(1048577, d));
    s->SetWorker(&worker);
  }
  void TearDown() override {
    SetClock(nullptr);
    Tune().pacingOff = false;
  }
  // Lets the worker run until it has nothing more to do.
  void Work() {
    while (worker.Pass()) {
    }
  }
  // Header, a key frame at 0 ms and `frames` frames `step` ms apart.
  void Feed(int frames, int step, int rate = 25) {
    s->HandOver(Record(kHeader, 0, 0, std::string("\x01PS", 3)));
    s->HandOver(Record(kKey, 1, 0, "K", rate));
    for (int i = 1; i <= frames; ++i)
      s->HandOver(Record(kOther, 1 + i, static_cast<uint64_t>(i * step), "F", rate));
    Work();
  }
  bool Poll(std::string* out = nullptr, MediaPoll* p = nullptr, int capacity = 1 << 20) {
    std::vector<uint8_t> buf(static_cast<size_t>(capacity) + 1);
    MediaPoll local;
    MediaPoll& mp = p ? *p : local;
    mp.length = capacity;
    bool ok = s->GetMediaData(buf.data(), &mp);
    if (ok && out) out->assign(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(mp.length));
    Work();
    return ok;
  }
  // Milliseconds after the previous release at which the next frame comes.
  int NextReleaseAfter(int limit = 400) {
    const int64_t base = g_now;
    for (int dt = 0; dt <= limit; ++dt) {
      g_now = base + dt;
      if (Poll()) return dt;
    }
    return -1;
  }

  // Everything still waiting, assembled and polled (pacing off): the
  // frames and the codec each came with.
  void DrainAll(std::vector<std::string>* frames, std::vector<int>* codecs, int capacity = 1 << 20) {
    for (int i = 0; i < 100000 && s->IncomingCount() + s->FilledSlots() > 0; ++i) {
      Work();
      std::string f;
      MediaPoll p;
      while (Poll(&f, &p, capacity)) {
        frames->push_back(f);
        codecs->push_back(p.codec);
      }
    }
  }
  // A stream handed over by the network thread, 40 ms a frame, with
  // pacing off: header, key frame and what follows.
  void HeaderNext(const std::string& codecAndSets) {
    s->HandOver(Record(kHeader, 0, 0, codecAndSets));
  }
  void FrameNext(int kind, const std::string& payload) {
    s->HandOver(Record(kind, ++m_seq, m_ms += 40, payload));
  }
  void BeginUnpaced() {
    Tune().pacingOff = true;
    HeaderNext(std::string("\x01PS", 3));
    s->HandOver(Record(kKey, m_seq, m_ms, "K"));
  }
  // Frames of one byte until the lists hold as many records as they may.
  void FillToTheBound() {
    while (s->IncomingCount() < kQueuedRecordsLimit) FrameNext(kOther, "f");
  }
  uint32_t m_seq = 1;
  uint64_t m_ms = 0;

  frame_worker_t worker;
  std::unique_ptr<media_stream_t> s;
};

}  // namespace

TEST_F(StreamTest, FramesAreAssembledWithStartCodeAndHeader) {
  Feed(1, 40);
  std::string f;
  MediaPoll p;
  ASSERT_TRUE(Poll(&f, &p));
  EXPECT_EQ(f, std::string("PS\0\0\0\1K", 7));
  EXPECT_EQ(p.frame_type, 1);
  EXPECT_EQ(p.codec, 1);
  g_now += 100;
  ASSERT_TRUE(Poll(&f, &p));
  EXPECT_EQ(f, std::string("\0\0\0\1F", 5));
  EXPECT_EQ(p.frame_type, 2);
  EXPECT_EQ(p.timestamp, 40);
}

struct PaceCase {
  const char* name;
  int frames;
  int step;
  int expected;  // ms between releases
};

class Pacing : public StreamTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(Pacing, ReleaseInterval) {
  const PaceCase& c = GetParam();
  Feed(c.frames, c.step);
  ASSERT_TRUE(Poll());  // the first key frame goes at once
  EXPECT_EQ(NextReleaseAfter(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Pacing,
    ::testing::Values(PaceCase{"gap40_ten_buffered", 11, 40, 56},       // s = 0.4, factor 1.4
                      PaceCase{"gap40_125_buffered", 126, 40, 28},      // s = 5, factor 0.7
                      PaceCase{"gap5_as_40", 5, 5, 56},
                      PaceCase{"gap12_rate83", 5, 12, 17}),             // 12 * 1.4 = 16.8
    [](const ::testing::TestParamInfo<PaceCase>& i) { return std::string(i.param.name); });

TEST_F(StreamTest, BackwardAndLargeJumpsPaceAs40) {
  s->HandOver(Record(kHeader, 0, 0, std::string("\x01PS", 3)));
  s->HandOver(Record(kKey, 1, 1000, "K"));
  s->HandOver(Record(kOther, 2, 900, "F"));   // backwards
  s->HandOver(Record(kOther, 3, 1400, "F"));  // 500 ms on
  s->HandOver(Record(kOther, 4, 1700, "F"));  // exactly 300 ms on
  Work();
  ASSERT_TRUE(Poll());
  EXPECT_EQ(NextReleaseAfter(), 56);
  EXPECT_EQ(NextReleaseAfter(), 56);
  EXPECT_EQ(NextReleaseAfter(), 56);
}

TEST_F(StreamTest, TooSmallBufferKeepsTheFrame) {
  s->HandOver(Record(kHeader, 0, 0, "\x01" + std::string(10, 'h')));
  s->HandOver(Record(kKey, 1, 0, std::string(986, 'k')));
  Work();
  MediaPoll p;
  EXPECT_FALSE(Poll(nullptr, &p, 999));
  EXPECT_EQ(p.event, 1);
  EXPECT_EQ(p.length, 1000);
  std::string f;
  g_now += 56;
  ASSERT_TRUE(Poll(&f, &p, 1000));
  EXPECT_EQ(p.length, 1000);
  EXPECT_EQ(f.substr(0, 14), std::string(10, 'h') + std::string("\0\0\0\1", 4));
}

TEST_F(StreamTest, DropsUntilHeaderKeyAndKnownCodec) {
  s->HandOver(Record(kKey, 1, 0, "early"));               // before any header
  s->HandOver(Record(kHeader, 0, 0, std::string("\x07X", 2)));  // unknown codec
  s->HandOver(Record(kKey, 2, 40, "unknown"));
  s->HandOver(Record(kHeader, 0, 0, std::string("\x02VPS", 4)));
  s->HandOver(Record(kOther, 3, 80, "not-key"));          // before the first key frame
  s->HandOver(Record(kKey, 4, 120, "K"));
  Work();
  std::string f;
  MediaPoll p;
  ASSERT_TRUE(Poll(&f, &p));
  EXPECT_EQ(f, std::string("VPS\0\0\0\1K", 8));
  EXPECT_EQ(p.codec, 2);
  g_now += 1000;
  EXPECT_FALSE(Poll());
}

TEST_F(StreamTest, ReceptionTextAndLossLines) {
  EXPECT_EQ(s->TakeReceptionText(), "init");
  testing::internal::CaptureStdout();
  s->HandOver(Record(kHeader, 0, 0, std::string("\x01P", 2)));
  s->HandOver(Record(kKey, 1, 0, "K"));
  s->HandOver(Record(kOther, 2, 40, "F"));
  s->HandOver(Record(kOther, 3, 80, "F"));
  s->HandOver(Record(kOther, 6, 120, "F"));  // 4 and 5 lost
  s->HandOver(Record(kKey, 7, 160, "K"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->TakeReceptionText(), "H0I3I");
  EXPECT_EQ(s->TakeReceptionText(), "");
  EXPECT_NE(out.find("lost 3\n"), std::string::npos);
}

TEST_F(StreamTest, StatisticsAndRecvRate) {
  Tune().pacingOff = true;
  s->HandOver(Record(kHeader, 0, 0, std::string("\x01P", 2)));
  auto drain = [&] {
    while (Poll()) {
    }
  };
  uint64_t ms = 0;
  s->HandOver(Record(kKey, 1, ms, "K"));
  for (uint32_t q = 2; q <= 50; ++q) s->HandOver(Record(kOther, q, ms += 40, "F"));
  Work();
  drain();
  s->HandOver(Record(kKey, 51, ms += 40, "K"));
  for (uint32_t q = 52; q <= 60; ++q) s->HandOver(Record(kOther, q, ms += 40, "F"));
  Work();
  drain();
  s->HandOver(Record(kKey, 200, ms += 40, "K"));
  s->HandOver(Record(kKey, 201, ms += 40, "K"));
  Work();
  drain();
  double v[10] = {0};
  int count = 3;
  s->GetRecvRate(v, &count);
  ASSERT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(v[0], 1.0);
  EXPECT_DOUBLE_EQ(v[1], 0.98);
  EXPECT_DOUBLE_EQ(v[2], 0.18);
  count = 10;
  s->GetRecvRate(v, &count);
  ASSERT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(v[0], 0.0);  // the window with no frame at all
  EXPECT_DOUBLE_EQ(v[1], 0.0);  // key frame 201 right after 200
  count = 0;
  s->GetRecvRate(v, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(StreamTest, WorkerStopsWhileBothSlotsAreFull) {
  Feed(10, 40);
  EXPECT_FALSE(s->Scheduled());
  // Two slots full, the rest waits in the lists: a handed-over record does
  // not reschedule.
  s->HandOver(Record(kOther, 12, 440, "F"));
  EXPECT_FALSE(s->Scheduled());
  ASSERT_TRUE(Poll());
  EXPECT_FALSE(s->Scheduled());  // the worker filled the freed slot again
}

TEST_F(StreamTest, LargestHeaderAndKeyFramesFitTwice) {
  const std::string ps(2045, 'p');
  s->HandOver(Record(kHeader, 0, 0, "\x01" + ps));
  const std::string big(511983, 'k');
  s->HandOver(Record(kKey, 1, 0, big));
  s->HandOver(Record(kKey, 2, 40, std::string(511983, 'q')));
  Work();
  std::string f;
  MediaPoll p;
  ASSERT_TRUE(Poll(&f, &p));
  ASSERT_EQ(f.size(), 2045u + 4 + 511983);
  EXPECT_EQ(f.substr(0, 2045), ps);
  EXPECT_EQ(f.back(), 'k');
  g_now += 100;
  ASSERT_TRUE(Poll(&f, &p));
  ASSERT_EQ(f.size(), 2045u + 4 + 511983);
  EXPECT_EQ(f.back(), 'q');
}

TEST_F(StreamTest, HeaderAfterAssemblyDoesNotRelabelFinishedFrames) {
  s->HandOver(Record(kHeader, 0, 0, std::string("\x01PS", 3)));
  s->HandOver(Record(kKey, 1, 0, "K1"));
  s->HandOver(Record(kHeader, 0, 0, std::string("\x02VPS", 4)));
  s->HandOver(Record(kKey, 2, 40, "K2"));
  Work();
  ASSERT_EQ(s->FilledSlots(), 2);  // both frames finished before either is taken
  std::string f;
  MediaPoll p;
  ASSERT_TRUE(Poll(&f, &p));
  EXPECT_EQ(f, std::string("PS\0\0\0\1K1", 8));
  EXPECT_EQ(p.codec, 1);
  g_now += 100;
  ASSERT_TRUE(Poll(&f, &p));
  EXPECT_EQ(f, std::string("VPS\0\0\0\1K2", 9));
  EXPECT_EQ(p.codec, 2);
}

// The rate line: a caller polls every millisecond, the line comes at most
// once a second and only when its figures changed.
TEST_F(StreamTest, RateLineAtMostOncePerSecondAndOnlyOnChange) {
  Feed(100, 40);
  testing::internal::CaptureStdout();
  // The same state polled again and again prints once.
  for (int i = 0; i < 200; ++i) {
    MediaPoll p;
    std::vector<uint8_t> buf(64);
    p.length = 64;
    s->GetMediaData(buf.data(), &p);  // the key frame goes, then the next waits
  }
  std::string out = testing::internal::GetCapturedStdout();
  const auto lines = [](const std::string& t) {
    size_t n = 0;
    for (size_t at = 0; (at = t.find("framerate: ", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  EXPECT_EQ(lines(out), 1u) << out;
  // Polling every millisecond for 2.5 s while frames are released (about
  // one every 56 ms): changing figures, yet at most one line a second.
  testing::internal::CaptureStdout();
  int released = 0;
  for (int ms = 0; ms < 2500; ++ms) {
    g_now += 1;
    released += Poll(nullptr, nullptr, 64);
  }
  out = testing::internal::GetCapturedStdout();
  EXPECT_GE(released, 20);
  EXPECT_GE(lines(out), 2u) << out;
  EXPECT_LE(lines(out), 3u) << out;
}

struct JumpCase {
  const char* name;
  uint32_t key_seq;   // the second key frame's number (the first is 1, frames 2..50 between)
  size_t expected;    // values stored afterwards
};

class SequenceJump : public StreamTest, public ::testing::WithParamInterface<JumpCase> {};

// A server's sequence numbers size nothing: the values kept stay within the
// list's capacity (and so does the time spent), and the stream plays on.
TEST_P(SequenceJump, StatisticsStayBounded) {
  const JumpCase& c = GetParam();
  Tune().pacingOff = true;
  s->HandOver(Record(kHeader, 0, 0, std::string("\x01P", 2)));
  uint64_t ms = 0;
  s->HandOver(Record(kKey, 1, ms, "K"));
  for (uint32_t q = 2; q <= 50; ++q) s->HandOver(Record(kOther, q, ms += 40, "F"));
  s->HandOver(Record(kKey, c.key_seq, ms += 40, "J"));
  s->HandOver(Record(kOther, c.key_seq + 1, ms += 40, "G"));
  int delivered = 0;
  std::string f;
  for (int i = 0; i < 200 && delivered < 52; ++i) {
    Work();
    while (Poll(&f)) ++delivered;
  }
  EXPECT_EQ(delivered, 52);
  EXPECT_EQ(f, std::string("\0\0\0\1G", 5));
  std::vector<double> v(4 * kRecvRateValues, -1.0);
  int count = static_cast<int>(v.size());
  s->GetRecvRate(v.data(), &count);
  ASSERT_EQ(static_cast<size_t>(count), c.expected);
  // The newest values are the empty windows the jump left.
  if (c.expected == kRecvRateValues) EXPECT_DOUBLE_EQ(v[static_cast<size_t>(count) - 1], 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceJump,
    ::testing::Values(
        JumpCase{"ten_windows", 51 + 50 * 10, 12},  // 1.0, 0.98, ten 0.0
        JumpCase{"capacity_less_one", static_cast<uint32_t>(51 + 50 * (kRecvRateValues - 2)),
                 kRecvRateValues},
        JumpCase{"just_past_capacity", static_cast<uint32_t>(51 + 50 * kRecvRateValues),
                 kRecvRateValues},
        JumpCase{"by_1e8", 100000051u, kRecvRateValues},
        JumpCase{"to_0xFFFFFFF0", 0xFFFFFFF0u, kRecvRateValues},
        JumpCase{"backwards", 20, 2}),  // 1.0, 0.98
    [](const ::testing::TestParamInfo<JumpCase>& i) { return std::string(i.param.name); });

struct BoundCase {
  const char* name;
  size_t payload;
  int frames;
};

class IncomingBound : public StreamTest, public ::testing::WithParamInterface<BoundCase> {};

// A caller that stops polling: the lists stop growing at their bound, the
// frames past it are dropped with one line, and the next key frame is kept:
// the frames still waiting before it are given up for it, so the picture
// resumes at that key frame (with the newest header that came meanwhile)
// and not a picture group later.
TEST_P(IncomingBound, KeepsAKeyFrameOnFullListsAndGivesUpTheFramesBeforeIt) {
  const BoundCase& c = GetParam();
  Tune().pacingOff = true;
  const std::string payload(c.payload, 'f');
  testing::internal::CaptureStdout();
  s->HandOver(Record(kHeader, 0, 0, std::string("\x01PS", 3)));
  s->HandOver(Record(kKey, 1, 0, "K"));
  uint32_t seq = 1;
  uint64_t ms = 0;
  // The worker takes what waits once (both slots fill, the rest stays in its
  // own list), then the caller polls no more.
  for (int i = 0; i < 10; ++i) s->HandOver(Record(kOther, ++seq, ms += 40, payload));
  Work();
  ASSERT_EQ(s->FilledSlots(), 2);
  for (int i = 10; i < c.frames; ++i) s->HandOver(Record(kOther, ++seq, ms += 40, payload));
  const size_t queued = s->IncomingCount();
  EXPECT_LE(queued, kQueuedRecordsLimit);
  EXPECT_LE(queued * (c.payload + sizeof(CMediaDataFrame)), kQueuedBytesLimit);
  EXPECT_LT(queued + 2, static_cast<size_t>(c.frames));
  const size_t droppedBefore = s->DroppedCount();
  EXPECT_GT(droppedBefore, 0u);
  // Still full: a new header is held, a frame is dropped, a key frame is
  // kept in place of every frame waiting before it.
  s->HandOver(Record(kHeader, 0, 0, std::string("\x02VPS", 4)));
  s->HandOver(Record(kOther, ++seq, ms += 40, payload));
  s->HandOver(Record(kKey, ++seq, ms += 40, "KF" + payload));
  EXPECT_EQ(s->DroppedCount(), droppedBefore + 1 + queued);
  s->HandOver(Record(kOther, ++seq, ms += 40, "after-key"));
  s->HandOver(Record(kKey, ++seq, ms += 40, "K2"));
  const std::string out = testing::internal::GetCapturedStdout();
  size_t dropLines = 0;
  for (size_t at = 0; (at = out.find("dropping", at)) != std::string::npos; ++at) ++dropLines;
  EXPECT_EQ(dropLines, 1u) << out;
  EXPECT_NE(out.find(std::to_string(queued) + " given up for a key frame"), std::string::npos) << out;

  std::vector<std::string> frames;
  std::vector<int> codecs;
  DrainAll(&frames, &codecs, static_cast<int>(c.payload) + 64);
  // The two frames already finished, then the key frame that came on full
  // lists, behind the header held meanwhile, and what followed it.
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0], std::string("PS\0\0\0\1K", 7));
  EXPECT_EQ(frames[1], std::string("\0\0\0\1", 4) + payload);
  EXPECT_EQ(frames[2], std::string("VPS\0\0\0\1KF", 9) + payload);
  EXPECT_EQ(frames[3], std::string("\0\0\0\1after-key", 13));
  EXPECT_EQ(frames[4], std::string("VPS\0\0\0\1K2", 9));
  EXPECT_EQ(codecs.front(), 1);
  EXPECT_EQ(codecs[2], 2);
  // Every record came back once done with; of the hundreds, the stream
  // keeps only a bounded few for reuse.
  EXPECT_GT(s->KeptRecords(), 0u);
  EXPECT_LE(s->KeptRecords(), kFreeRecords);
  EXPECT_LE(s->KeptRecordBytes(), kFreeRecordBytes);
}

// Two stream headers waited unread when a key frame found the lists full:
// only the newer one stays, still in front of the key frame, and the older
// one takes no room in the lists.
TEST_F(StreamTest, KeyFrameOnFullListsKeepsOnlyTheNewestOfTheWaitingHeaders) {
  testing::internal::CaptureStdout();
  BeginUnpaced();
  for (int i = 0; i < 4; ++i) FrameNext(kOther, "f");
  Work();
  ASSERT_EQ(s->FilledSlots(), 2);
  HeaderNext(std::string("\x01OLD", 4));
  for (int i = 0; i < 10; ++i) FrameNext(kOther, "f");
  HeaderNext(std::string("\x02NEW", 4));
  FillToTheBound();
  FrameNext(kKey, "KF");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s->IncomingCount(), 2u) << "the newest header and the key frame wait, nothing else";

  std::vector<std::string> frames;
  std::vector<int> codecs;
  DrainAll(&frames, &codecs);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], std::string("PS\0\0\0\1K", 7));
  EXPECT_EQ(frames[2], std::string("NEW\0\0\0\1KF", 9));
  EXPECT_EQ(codecs[2], 2);
}

// A header that found the lists full waits for the next frame that fits; a
// newer one that finds room meanwhile replaces it, so the key frame after
// both is assembled with the newer one.
TEST_F(StreamTest, HeaderWithRoomReplacesAnOlderOneHeldForWantOfRoom) {
  testing::internal::CaptureStdout();
  BeginUnpaced();
  Work();
  FillToTheBound();
  HeaderNext(std::string("\x01OLD", 4));  // no room: held
  std::vector<std::string> frames;
  std::vector<int> codecs;
  DrainAll(&frames, &codecs);
  HeaderNext(std::string("\x02NEW", 4));
  FrameNext(kOther, "f");
  FrameNext(kKey, "K2");
  testing::internal::GetCapturedStdout();
  frames.clear();
  codecs.clear();
  DrainAll(&frames, &codecs);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], std::string("NEW\0\0\0\1K2", 9));
  EXPECT_EQ(codecs[1], 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IncomingBound,
    ::testing::Values(BoundCase{"by_count", 10, static_cast<int>(kQueuedRecordsLimit) + 100},
                      BoundCase{"by_bytes", 65536, 200}),
    [](const ::testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

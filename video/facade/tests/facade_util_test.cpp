// Facade log, date-time texts, splitting, folders, address redaction and the
// stream header bytes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <string>

#include "facade_log.h"
#include "stream_header.h"

using namespace mvp;

namespace {

std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : ".";
}

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Today() {
  time_t t = time(nullptr);
  struct tm tmv;
  localtime_r(&t, &tmv);
  char buf[32];
  snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d.log", tmv.tm_year + 1900, tmv.tm_mon + 1,
           tmv.tm_mday);
  return buf;
}

std::string ReadAll(const std::string& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class FacadeLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogFolderForTest();
    g_logEnable = 1;
  }
  void TearDown() override {
    ResetLogFolderForTest();
    g_logEnable = 1;
  }
};

TEST_F(FacadeLog, ConfiguredFolderGetsTodaysFileWithTimePrefix) {
  std::string dir = Cwd() + "/logs/a/b";
  SetLogFolder(dir.c_str());
  MVP_LOG("hello %d\n", 42);
  std::string text = ReadAll(dir + "/" + Today());
  ASSERT_FALSE(text.empty());
  // "hh:mm:ss.mmm, [function:line], hello 42\n"
  EXPECT_EQ(text[2], ':');
  EXPECT_EQ(text[8], '.');
  EXPECT_EQ(text.substr(12, 2), ", ");
  EXPECT_NE(text.find("[TestBody:"), std::string::npos);
  EXPECT_NE(text.find("], hello 42\n"), std::string::npos);
}

// Log lines name cameras and devices: a new file is its user's alone, and so
// is one an earlier run left readable to all.
TEST_F(FacadeLog, FileIsTheUsersAlone) {
  for (const bool leftReadable : {false, true}) {
    const std::string dir = Cwd() + (leftReadable ? "/logs/modes/readable" : "/logs/modes/new");
    const std::string path = dir + "/" + Today();
    remove(path.c_str());
    SetLogFolder(dir.c_str());
    const mode_t mask = umask(022);
    if (leftReadable) {
      CreateDirs(dir.c_str());
      std::ofstream(path) << "left by an earlier run\n";
      chmod(path.c_str(), 0644);
    }
    MVP_LOG("to the file\n");
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
    EXPECT_NE(ReadAll(path).find("to the file"), std::string::npos);
  }
}

TEST_F(FacadeLog, DefaultFolderIsLibraryNamePlusLogsAndConfiguredWinsFromNextLine) {
  MVP_LOG("first\n");
  char folder[260], name[260];
  GetModulePath(folder, name);
  std::string def = std::string(folder) + "/" + name + " Logs";
  EXPECT_EQ(CurrentLogFolder(), def);
  EXPECT_NE(ReadAll(def + "/" + Today()).find("first"), std::string::npos);
  std::string dir = Cwd() + "/configured";
  SetLogFolder(dir.c_str());
  MVP_LOG("second\n");
  EXPECT_EQ(CurrentLogFolder(), dir);
  EXPECT_NE(ReadAll(dir + "/" + Today()).find("second"), std::string::npos);
  EXPECT_EQ(ReadAll(def + "/" + Today()).find("second"), std::string::npos);
  std::string rm = "rm -rf '" + def + "'";
  ASSERT_EQ(system(rm.c_str()), 0);
}

TEST_F(FacadeLog, SwitchedOffWritesNothing) {
  std::string dir = Cwd() + "/off";
  SetLogFolder(dir.c_str());
  g_logEnable = 0;
  MVP_LOG("quiet\n");
  EXPECT_FALSE(IsDir(dir));
}

TEST_F(FacadeLog, OverlongConfiguredFolderIsRefused) {
  std::string dir = Cwd() + "/kept";
  SetLogFolder(dir.c_str());
  SetLogFolder(std::string(300, 'x').c_str());
  MVP_LOG("still here\n");
  EXPECT_EQ(CurrentLogFolder(), dir);
}

struct DateCase {
  const char* name;
  const char* text;
  int y, mo, d, h, mi, s;
};

class DateTimeText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTimeText, Reads) {
  const DateCase& c = GetParam();
  int y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
  DateTimeString2Int(c.text, &y, &mo, &d, &h, &mi, &s);
  EXPECT_EQ(y, c.y);
  EXPECT_EQ(mo, c.mo);
  EXPECT_EQ(d, c.d);
  EXPECT_EQ(h, c.h);
  EXPECT_EQ(mi, c.mi);
  EXPECT_EQ(s, c.s);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DateTimeText,
    ::testing::Values(DateCase{"spaced19", "2021-05-12 11:37:48", 2021, 5, 12, 11, 37, 48},
                      DateCase{"compact14", "20210512113748", 2021, 5, 12, 11, 37, 48},
                      DateCase{"iso25", "2021-05-12T11:37:48+08:00", 2021, 5, 12, 11, 37, 48},
                      DateCase{"dateOnlyLeavesOuts", "2021-05-12", -1, -1, -1, -1, -1, -1},
                      DateCase{"emptyLeavesOuts", "", -1, -1, -1, -1, -1, -1}),
    [](const ::testing::TestParamInfo<DateCase>& i) { return std::string(i.param.name); });

TEST(DateTimeRfc3339, MillisecondsLeaveZoneAlone) {
  int y, mo, d, h, mi, s, ms = -1, zone = 99;
  DateTimeString2Int_RFC3339("2021-05-12T11:37:48.123+08:00", &y, &mo, &d, &h, &mi, &s, &ms,
                             &zone);
  EXPECT_EQ(ms, 123);
  EXPECT_EQ(zone, 99);
  EXPECT_EQ(s, 48);
}

TEST(DateTimeRfc3339, ZoneSigns) {
  int y, mo, d, h, mi, s, ms = -1, zone = 99;
  DateTimeString2Int_RFC3339("2021-05-12T11:37:48+08:00", &y, &mo, &d, &h, &mi, &s, &ms, &zone);
  EXPECT_EQ(zone, 8);
  EXPECT_EQ(ms, 0);
  DateTimeString2Int_RFC3339("2021-05-12T11:37:48-05:00", &y, &mo, &d, &h, &mi, &s, &ms, &zone);
  EXPECT_EQ(zone, -5);
}

TEST(DateTime, TextAndSecondsRoundTripInLocalTime) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  int64_t t = DateTimeString2Time("2021-05-12 11:37:48");
  char out[20];
  Time2DateTimeString(t, out);
  EXPECT_STREQ(out, "2021-05-12 11:37:48");
  char compact[15];
  Time2CompactString(t, compact);
  EXPECT_STREQ(compact, "20210512113748");
  Time2CompactStringUtc(t, compact);
  EXPECT_STREQ(compact, "20210512033748");
  char iso[32];
  Time2DateTimeString_RFC3339(t, iso);
  EXPECT_STREQ(iso, "2021-05-12T11:37:48.000+08:00");
  EXPECT_EQ(GetTimeZoneHours(), 8);
  unsetenv("TZ");
  tzset();
}

TEST(SplitString, Cases) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitString("a//b/", "/"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitString("a/b", "/"), (V{"a", "b"}));
  EXPECT_EQ(SplitString("/a", "/"), (V{"", "a"}));
  EXPECT_EQ(SplitString("abc", "/"), (V{"abc"}));
  EXPECT_EQ(SplitString("", "/"), V{});
  EXPECT_EQ(SplitString("a/b", ""), V{});
  EXPECT_EQ(SplitString("a::b::", "::"), (V{"a", "b"}));
}

TEST(CreateDirs, MakesEveryMissingLevel) {
  std::string base = Cwd() + "/one/two/three";
  EXPECT_EQ(CreateDirs(base.c_str()), 0);
  EXPECT_TRUE(IsDir(base));
  EXPECT_EQ(CreateDirs(base.c_str()), 0);  // existing: still 0
  EXPECT_EQ(CreateDirs(std::string(300, 'a').c_str()), -1);
  std::string mb = Cwd() + "/mb/ü/x";
  EXPECT_NE(CreateDirsMb(mb.c_str()), 0);
  EXPECT_EQ(CreateDirsMb(mb.c_str()), 0);  // already there
  uint64_t freeB = 0, total = 0;
  EXPECT_EQ(GetMountPointSpace(Cwd().c_str(), &freeB, &total), 0);
  EXPECT_GT(total, 0u);
  EXPECT_EQ(GetMountPointSpace("/no/such/folder", &freeB, &total), -1);
}

struct RedactCase {
  const char* name;
  const char* in;
  const char* out;
};

class Redact : public ::testing::TestWithParam<RedactCase> {};

TEST_P(Redact, HidesCredentials) { EXPECT_EQ(RedactAddress(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(
    Addresses, Redact,
    ::testing::Values(
        RedactCase{"qbmpToken", "qbmp://10.0.0.1:7000/live/1?token=abc123&ch=1",
                   "qbmp://10.0.0.1:7000/live/1?token=***&ch=1"},
        RedactCase{"tokenLast", "qbmp://h/s?a=1&TOKEN=zz", "qbmp://h/s?a=1&TOKEN=***"},
        RedactCase{"rtspUserPass", "rtsp://admin:secret@10.0.0.2:554/h264",
                   "rtsp://***@10.0.0.2:554/h264"},
        RedactCase{"slashInPassword", "rtsp://admin:ab/cd@10.0.0.2:554/h264", "rtsp://***@10.0.0.2:554/h264"},
        RedactCase{"plain", "rtmp://host/app/stream", "rtmp://host/app/stream"},
        RedactCase{"lookAlikeKept", "qbmp://h/s?tokenizer=1&keyframe=2", "qbmp://h/s?tokenizer=1&keyframe=2"},
        RedactCase{"passwordAndKey", "rtsp://h/s?channel=1&PassWord=x&streamKey=y",
                   "rtsp://h/s?channel=1&PassWord=***&streamKey=***"},
        RedactCase{"cameraPathItems", "rtsp://h:554/user=admin&password=x&channel=1",
                   "rtsp://h:554/user=admin&password=***&channel=1"}),
    [](const ::testing::TestParamInfo<RedactCase>& i) { return std::string(i.param.name); });

// The header written by hand from the wire layout, so a fault shared by the
// writer and a reader still shows.
TEST(StreamHeader, DefaultsGoldenBytes) {
  uint8_t golden[96] = {0};
  golden[32] = 'Q'; golden[33] = 'F'; golden[34] = 'H';
  golden[35] = 1; golden[36] = 4;
  golden[38] = 1;                      // H.264
  golden[40] = 1;                      // has audio
  golden[44] = 0x00; golden[45] = 0x05;  // 1280
  golden[46] = 0xD0; golden[47] = 0x02;  // 720
  golden[48] = 25;
  golden[50] = 1;
  golden[52] = 3;                      // G.711 mu-law
  golden[54] = 0x40; golden[55] = 0x1F;  // 8000
  golden[56] = 1;
  golden[58] = 16;
  golden[64] = 3;                      // format word
  uint8_t out[96];
  memset(out, 0xAA, sizeof out);
  WriteStreamHeader(StreamHeaderFields(), out);
  for (int i = 0; i < 96; ++i) EXPECT_EQ(out[i], golden[i]) << "offset " << i;
}

TEST(StreamHeader, FieldsLandAtTheirOffsets) {
  StreamHeaderFields f;
  f.video_codec = 2;
  f.has_audio = 0;
  f.width = 0x0102;
  f.height = 0x0304;
  f.fps_num = 2500;
  f.fps_den = 100;
  f.audio_codec = 2;
  f.sample_rate = 16000;
  f.channels = 2;
  f.bits = 8;
  uint8_t out[96];
  WriteStreamHeader(f, out);
  EXPECT_EQ(out[38], 2);
  EXPECT_EQ(out[40], 0);
  EXPECT_EQ(out[44], 0x02);
  EXPECT_EQ(out[45], 0x01);
  EXPECT_EQ(out[46], 0x04);
  EXPECT_EQ(out[47], 0x03);
  EXPECT_EQ(out[48] | out[49] << 8, 2500);
  EXPECT_EQ(out[50], 100);
  EXPECT_EQ(out[52], 2);
  EXPECT_EQ(out[54] | out[55] << 8, 16000);
  EXPECT_EQ(out[56], 2);
  EXPECT_EQ(out[58], 8);
  StreamHeaderFields back;
  ReadStreamHeader(out, &back);
  EXPECT_EQ(back.fps_num, 2500);
  EXPECT_EQ(back.width, 0x0102);
}

TEST(StreamHeader, ValidityNeedsSizeAndRate) {
  uint8_t h[96];
  StreamHeaderFields f;
  WriteStreamHeader(f, h);
  EXPECT_TRUE(StreamHeaderValid(h));
  for (uint16_t StreamHeaderFields::*field :
       {&StreamHeaderFields::width, &StreamHeaderFields::height, &StreamHeaderFields::fps_num,
        &StreamHeaderFields::fps_den}) {
    StreamHeaderFields g;
    g.*field = 0;
    WriteStreamHeader(g, h);
    EXPECT_FALSE(StreamHeaderValid(h));
  }
  EXPECT_FALSE(StreamHeaderValid(nullptr));
}

}  // namespace

// Our MP4 files against ffprobe/ffmpeg, ffmpeg's files against our reader,
// and a recording cut short, read through its index and repaired.
#include "Qmp4pkg/Qmp4pkg.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

using t::Bytes;

namespace {

// The environment variable names the program to run; otherwise the plain name is used.
std::string ffmpeg() { return t::env("VK_FFMPEG", "ffmpeg"); }
std::string ffprobe() { return t::env("VK_FFPROBE", "ffprobe"); }

enum class Audio { None, Alaw, Aac };

// Each element of video is one access unit and each element of audio one frame, ready to be handed
// to the packager as it is. audio stays empty for Audio::None.
struct Clip {
    std::vector<Bytes> video;
    bool hevc = false;
    std::vector<Bytes> audio;
    Audio audioKind = Audio::None;
};

Clip loadClip(const std::string& videoFile, bool hevc, Audio audio)
{
    Clip c;
    c.hevc = hevc;
    c.video = t::accessUnits(t::readFile(t::fixture(videoFile)), hevc);
    // The A-law chunks of 320 bytes last 40 ms at 8000 Hz, which is the step audioTime uses for
    // them.
    c.audioKind = audio;
    if (audio == Audio::Aac)
        c.audio = t::adtsFrames(t::readFile(t::fixture("aac.aac")));
    else if (audio == Audio::Alaw)
        c.audio = t::chunks(t::readFile(t::fixture("alaw.raw")), 320);
    return c;
}

// An AAC frame holds 1024 samples at 44100 Hz, about 23.2 ms. The time is worked out from i each
// time, multiplying before dividing, so rounding does not add up: frame 100 falls at 1000 + 2321
// ms, where a step rounded to 23 ms would give 1000 + 2300.
uint64_t audioTime(const Clip& c, size_t i)
{
    return c.audioKind == Audio::Aac ? 1000 + (uint64_t)i * 1024 * 1000 / 44100 : 1000 + (uint64_t)i * 40;
}

// Hands the clip in as a live stream would: frames interleaved by time.
// Stops after `stopAfterVideo` video frames and returns the open package when asked.
QpPackage* packageClip(const Clip& c, const std::string& mp4, const char* qdx, uint32_t word,
                       size_t stopAfterVideo = SIZE_MAX)
{
    QpPackageInfo info;
    std::memset(&info, 0, sizeof info);
    info.width = 320;
    info.height = 240;
    info.fps = 25;
    info.moovWord = word;
    uint32_t codec = c.hevc ? QP_VIDEO_H265 : QP_VIDEO_H264;
    // A clip without audio also gets the A-law bit; the third argument of QP_OpenPackage is what
    // says that there is no audio.
    codec |= c.audioKind == Audio::Aac ? QP_AUDIO_AAC : QP_AUDIO_ALAW;
    QpPackage* p = QP_OpenPackage(&info, 1, c.audioKind != Audio::None, mp4.c_str(), qdx, codec, 0);
    EXPECT_NE(p, nullptr);
    if (!p)
        return nullptr;
    // vi and ai are the next frames to hand in, and each pass of the loop hands in exactly one of
    // them.
    size_t vi = 0, ai = 0;
    const bool all = stopAfterVideo == SIZE_MAX;
    // Without a limit the loop runs until both lists are used up. With a limit it ends as soon as
    // that many video frames are in, and audio due after them is left out.
    while ((vi < c.video.size() && vi < stopAfterVideo) || (all && ai < c.audio.size())) {
        uint64_t vt = 1000 + vi * 40;
        // Audio goes first on a tie. Both streams start at 1000, so the file begins with audio and
        // the first video frame has a gap of 0 to it. Once the video has run out, the remaining
        // audio goes in without comparing times.
        if (ai < c.audio.size() && (audioTime(c, ai) <= vt || vi >= c.video.size())) {
            QpFrameRecord f{};
            f.type = QP_FRAME_AUDIO;
            f.data = c.audio[ai].data();
            f.size = (int32_t)c.audio[ai].size();
            f.timestamp = audioTime(c, ai);
            EXPECT_EQ(QP_PackageOneFrame(p, &f), 1) << "audio " << ai;
            ++ai;
            continue;
        }
        QpFrameRecord f{};
        f.type = QP_FRAME_VIDEO;
        f.data = c.video[vi].data();
        f.size = (int32_t)c.video[vi].size();
        f.timestamp = vt;
        EXPECT_EQ(QP_PackageOneFrame(p, &f), 1) << "video " << vi;
        ++vi;
    }
    // The package is still open, so its moov is not complete yet. The caller must end it with
    // QP_ClosePackage.
    return p;
}

// Returns the bare values, one per line, in the order ffprobe prints them, not in the order of
// entries. -count_frames makes ffprobe decode the stream, which is what fills nb_read_frames.
std::string probe(const std::string& file, const std::string& stream, const std::string& entries)
{
    auto r = t::run(ffprobe() + " -v error -select_streams " + stream + " -count_frames -show_entries " + entries +
                    " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
    return r.out;
}

// framemd5 hashes the decoded pictures, so two files compare equal when their pixels agree,
// whatever their container or NAL layout. demux stands before -i to act on the input: a raw stream
// has no container to tell its format.
std::vector<std::string> videoHashes(const std::string& file, const std::string& demux = "")
{
    auto r = t::run(ffmpeg() + " -v error " + demux + " -i '" + file + "' -map 0:v:0 -f framemd5 -");
    EXPECT_EQ(r.code, 0) << r.out;
    return t::framemd5Hashes(r.out);
}

std::vector<std::string> sourceHashes(const std::string& name, bool hevc)
{
    // Each source is decoded once per process and then served from here. The key is the name
    // alone, so a name must be asked for with the same hevc value every time.
    static std::map<std::string, std::vector<std::string>> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it->second;
    auto h = videoHashes(t::fixture(name), hevc ? "-f hevc" : "-f h264");
    cache[name] = h;
    return h;
}

void expectDecodesClean(const std::string& file)
{
    // -xerror makes ffmpeg stop with an error code, and -v error silences everything but errors.
    // The output must be empty as well, so a complaint that leaves the exit code at 0 also fails
    // the test.
    auto r = t::run(ffmpeg() + " -v error -xerror -i '" + file + "' -f null -");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

// NAL units that carry the picture (everything but parameter sets and delimiters).
std::vector<Bytes> pictureNals(const uint8_t* p, size_t n, bool hevc)
{
    Bytes b(p, p + n);
    std::vector<Bytes> out;
    for (const auto& nal : t::splitNals(b)) {
        uint8_t h = b[nal.begin];
        // H.265 keeps the type in bits 1 to 6 of the first header byte, H.264 in the low five
        // bits. For example 0x40 gives 32, a video parameter set, and 0x67 gives 7, a sequence
        // parameter set.
        int type = hevc ? (h >> 1) & 0x3F : h & 0x1F;
        // Parameter sets are left out because the reader puts them in front of key frames itself,
        // so they need not sit where the source had them. SEI units are kept and must survive the
        // round trip.
        bool skip = hevc ? (type >= 32 && type <= 35) : (type == 7 || type == 8 || type == 9);
        if (!skip)
            out.emplace_back(b.begin() + (long)nal.begin, b.begin() + (long)nal.end);
    }
    return out;
}

// name serves both as the file name and as the test name, so it must be unique and made of
// letters, digits and underscores.
struct Case {
    const char* name;
    const char* video;
    bool hevc;
    Audio audio;
    uint32_t word;
};

class OurFileInRealTools : public ::testing::TestWithParam<Case> {};

TEST_P(OurFileInRealTools, probesDecodesAndMatchesSourceFrames)
{
    const Case& k = GetParam();
    Clip c = loadClip(k.video, k.hevc, k.audio);
    ASSERT_EQ(c.video.size(), 75u);
    const std::string mp4 = std::string(k.name) + ".mp4";
    QP_ClosePackage(packageClip(c, mp4, nullptr, k.word));

    EXPECT_EQ(probe(mp4, "v:0", "stream=codec_name,width,height,nb_read_frames"),
              std::string(k.hevc ? "hevc" : "h264") + "\n320\n240\n75\n");
    // 75 frames at 25 per second make 3 s. With audio the first video sample has no length, which
    // leaves 74 * 40 ms = 2.96 s, still inside the tolerance.
    double dur = std::atof(probe(mp4, "v:0", "stream=duration").c_str());
    EXPECT_NEAR(dur, 3.0, 0.05);
    // The duration of the whole file takes in the audio track too, whose last frame need not end
    // together with the video.
    double total = std::atof(t::run(ffprobe() + " -v error -show_entries format=duration -of csv=p=0 " + mp4).out.c_str());
    EXPECT_NEAR(total, 3.0, 0.1);
    if (k.audio != Audio::None)
        EXPECT_EQ(probe(mp4, "a:0", "stream=codec_name"),
                  std::string(k.audio == Audio::Aac ? "aac" : "pcm_alaw") + "\n");
    expectDecodesClean(mp4);
    EXPECT_EQ(videoHashes(mp4), sourceHashes(k.video, k.hevc));

    // Our reader gives back every picture NAL unit of every frame, and key
    // frames come with their parameter sets in front.
    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg(mp4.c_str(), &info, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(info.videoFrames, 75u);
    // With audio from the same instant, the first video sample takes the gap
    // since the audio start (0 here), which keeps both tracks in step.
    const bool withAudio = k.audio != Audio::None;
    // A frame lasts 3600 ticks of a 90000 Hz clock. With audio, 75 frames share the length of 74,
    // so the rate comes out at about 25.34 instead of 25.
    EXPECT_DOUBLE_EQ(info.fps, withAudio ? 75.0 * 90000 / (74 * 3600) : 25.0);
    EXPECT_STREQ(info.videoType, k.hevc ? "hvc1" : "avc1");
    for (int n = 1; n <= 75; ++n) {
        QpReadRequest rq{};
        rq.type = 1;
        rq.frame = n;
        ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1) << n;
        const Bytes& src = c.video[(size_t)n - 1];
        EXPECT_EQ(pictureNals(rq.data, (size_t)rq.size, k.hevc), pictureNals(src.data(), src.size(), k.hevc))
            << "frame " << n;
        // The source has a key frame every 25 frames: 1, 26 and 51.
        EXPECT_EQ(rq.kind, (n - 1) % 25 == 0 ? 1 : 0) << n;
        // With audio, frames 1, 2 and 3 start at 0, 0 and 40; without it, at 0, 40 and 80. The
        // clamp is done on int before the cast, since -1 for frame 1 would otherwise wrap to a
        // huge value.
        EXPECT_EQ(rq.timestamp, withAudio ? (uint64_t)std::max(n - 2, 0) * 40 : (uint64_t)(n - 1) * 40) << n;
        if (rq.kind == 1) {
            // Byte 4 is the first one after a 4-byte start code. The first unit has to be a video
            // parameter set (32) for H.265 or a sequence parameter set (7) for H.264.
            uint8_t h = rq.data[4];
            EXPECT_TRUE(k.hevc ? ((h >> 1) & 0x3F) == 32 : (h & 0x1F) == 7) << "parameter sets in front";
        }
    }
    if (k.audio != Audio::None) {
        ASSERT_EQ(info.audioFrames, c.audio.size());
        for (int n = 1; n <= (int)info.audioFrames; ++n) {
            QpReadRequest rq{};
            rq.type = 2;
            rq.frame = n;
            ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
            const Bytes& src = c.audio[(size_t)n - 1];
            ASSERT_EQ((size_t)rq.size, src.size());
            // An MP4 stores AAC without its ADTS header, so the 7 bytes in front come from the
            // reader and may differ in detail from the source. The total size, header included,
            // must still agree.
            size_t skip = k.audio == Audio::Aac ? 7 : 0;
            ASSERT_EQ(0, std::memcmp(rq.data + skip, src.data() + skip, src.size() - skip)) << n;
        }
    }
    QP_CloseUnpkg(u);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OurFileInRealTools,
    ::testing::Values(Case{"h264_sei_aac_moov_at_end", "h264.h264", false, Audio::Aac, QP_MOOV_AT_END},
                      Case{"h264_sei_alaw_reserved_gap", "h264.h264", false, Audio::Alaw, 5},
                      Case{"h264_slices_faststart", "h264_slices.h264", false, Audio::None, QP_MOOV_FASTSTART},
                      Case{"h264_slices_alaw_moov_at_end", "h264_slices.h264", false, Audio::Alaw, QP_MOOV_AT_END},
                      Case{"h264_aud_first_aac_reserved_gap", "h264_aud.h264", false, Audio::Aac, 0x80000001u},
                      Case{"h265_aac_faststart", "h265.h265", true, Audio::Aac, QP_MOOV_FASTSTART},
                      Case{"h265_alaw_moov_at_end", "h265.h265", true, Audio::Alaw, QP_MOOV_AT_END},
                      Case{"h265_reserved_gap", "h265.h265", true, Audio::None, 3}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Joins the frames into one raw Annex-B stream. ffmpeg can decode it without the MP4 because key
// frames carry their parameter sets.
Bytes readAllVideo(QpUnpkg* u, uint32_t frames)
{
    Bytes all;
    for (uint32_t n = 1; n <= frames; ++n) {
        QpReadRequest rq{};
        rq.type = 1;
        rq.frame = (int32_t)n;
        EXPECT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
        all.insert(all.end(), rq.data, rq.data + rq.size);
    }
    return all;
}

TEST(FfmpegFileInOurReader, mp4WithH264AndAacGivesTheSourceFrames)
{
    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg(t::fixture("ff_h264_aac.mp4").c_str(), &info, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(info.videoFrames, 75u);
    EXPECT_EQ(info.width, 320u);
    EXPECT_STREQ(info.audioType, "mp4a");
    // The frames go back to disk as a raw stream, so they are compared by decoded picture and not
    // byte for byte.
    t::writeFile("ff_video.h264", readAllVideo(u, info.videoFrames));
    EXPECT_EQ(videoHashes("ff_video.h264", "-f h264"), sourceHashes("h264.h264", false));

    auto src = t::adtsFrames(t::readFile(t::fixture("aac.aac")));
    ASSERT_EQ(info.audioFrames, src.size());
    for (uint32_t n = 1; n <= info.audioFrames; ++n) {
        QpReadRequest rq{};
        rq.type = 2;
        rq.frame = (int32_t)n;
        ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
        ASSERT_EQ((size_t)rq.size, src[n - 1].size()) << n;
        EXPECT_EQ(0, std::memcmp(rq.data + 7, src[n - 1].data() + 7, src[n - 1].size() - 7)) << n;
    }
    QpAudioInfo ai{};
    EXPECT_EQ(QP_UpkGetAudioInfo(u, &ai), 1);
    // 2 is the MPEG-4 audio object type of AAC LC.
    EXPECT_EQ(ai.objectType, 2);
    EXPECT_EQ(ai.channels, 2);
    EXPECT_EQ(ai.sampleRate, 44100u);
    QP_CloseUnpkg(u);
}

TEST(FfmpegFileInOurReader, movWithG711GivesTheSourceBytes)
{
    QpUnpkgInfo info{};
    QpUnpkg* u = QP_OpenUnpkg(t::fixture("ff_h264_alaw.mov").c_str(), &info, 0);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(info.videoFrames, 75u);
    EXPECT_STREQ(info.audioType, "alaw");
    t::writeFile("ff_video_mov.h264", readAllVideo(u, info.videoFrames));
    EXPECT_EQ(videoHashes("ff_video_mov.h264", "-f h264"), sourceHashes("h264.h264", false));
    // The audio is joined before comparing, because the MOV may divide it into samples of another
    // size than the 320-byte chunks used elsewhere.
    Bytes audio;
    for (uint32_t n = 1; n <= info.audioFrames; ++n) {
        QpReadRequest rq{};
        rq.type = 2;
        rq.frame = (int32_t)n;
        ASSERT_EQ(QP_UnpkgOneFrame(u, &rq), 1);
        audio.insert(audio.end(), rq.data, rq.data + rq.size);
    }
    EXPECT_EQ(audio, t::readFile(t::fixture("alaw.raw")));
    QP_CloseUnpkg(u);
}

void copyFile(const std::string& from, const std::string& to)
{
    // Without overwrite_existing a second run in the same directory would throw, as the target is
    // already there.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

struct CutCase {
    const char* name;
    const char* video;
    bool hevc;
    Audio audio;
};

// The parameterized tests run as Clips/CutRecording, so the plain TEST named CutRecording further
// down forms a suite of its own.
class CutRecording : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutRecording, readsThroughItsIndexAndRepairs)
{
    const CutCase& k = GetParam();
    Clip c = loadClip(k.video, k.hevc, k.audio);
    const std::string base = k.name;
    // Small buffer: the MP4 reaches the disk often, as it does under a
    // real recording that stops at an arbitrary moment.
    QP_InitSDK(4096, 0);
    QpPackage* p = packageClip(c, base + ".mp4", (base + ".qdx").c_str(), QP_MOOV_AT_END, 60);
    ASSERT_NE(p, nullptr);
    // The power goes: what is on disk now is all there is.
    copyFile(base + ".mp4", base + "_cut.mp4");
    // Both copies must be taken before QP_ClosePackage, which would finish the MP4 with its moov
    // and leave nothing to repair.
    copyFile(base + ".qdx", base + "_cut.qdx");
    QP_ClosePackage(p);
    // The buffer size is a setting of the library and not of one package, so it is set again for
    // the tests that follow.
    QP_InitSDK(0x80000, 0);

    int check[2] = {9, 9};
    EXPECT_EQ(QP_CheckFile((base + "_cut.mp4").c_str(), check), 1);
    EXPECT_EQ(check[0], 0) << "no moov in a cut recording";

    QpFileInfo fi{};
    QpIndexFile* h = QP_OpenFile((base + "_cut.mp4").c_str(), 0, (base + "_cut.qdx").c_str(), &fi, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(fi.hasVideo, 1u);
    // 60 video frames went in, but only 2 * 25 can be read back; the ten of the unfinished third
    // block are lost with the cut.
    EXPECT_EQ(fi.videoFrames, 50u) << "two whole blocks of 25 records";
    EXPECT_STREQ(fi.videoType, k.hevc ? "hvc1" : "avc1");
    EXPECT_DOUBLE_EQ(fi.fps, 25.0);
    for (int n = 1; n <= 50; ++n) {
        QpReadRequest rq{};
        rq.type = 1;
        rq.frame = n;
        ASSERT_EQ(QP_ReadFile(h, &rq), 1) << n;
        const Bytes& src = c.video[(size_t)n - 1];
        EXPECT_EQ(pictureNals(rq.data, (size_t)rq.size, k.hevc), pictureNals(src.data(), src.size(), k.hevc)) << n;
        // Through the index the times are those handed in, starting at 1000, while the moov reader
        // counts from 0.
        EXPECT_EQ(rq.timestamp, 1000u + (uint64_t)(n - 1) * 40);
    }
    // Key frames are at 1 and 26 here. From 20, looking back gives 1 and looking ahead gives 26;
    // nothing comes before frame 1.
    EXPECT_EQ(QP_ReadKeyFrame(h, 20, 0), 1);
    EXPECT_EQ(QP_ReadKeyFrame(h, 20, 1), 26);
    EXPECT_EQ(QP_ReadKeyFrame(h, 1, 0), -1);
    QP_CloseFile(h);

    const std::string fixed = base + "_repaired.mp4";
    ASSERT_EQ(QP_RepairFile((base + "_cut.mp4").c_str(), (base + "_cut.qdx").c_str(), fixed.c_str(),
                            (base + "_repaired.qdx").c_str()),
              1);
    EXPECT_EQ(probe(fixed, "v:0", "stream=codec_name,nb_read_frames"),
              std::string(k.hevc ? "hevc" : "h264") + "\n50\n");
    expectDecodesClean(fixed);
    auto want = sourceHashes(k.video, k.hevc);
    // want is a copy, so shortening it leaves the cached hashes whole for other tests.
    want.resize(50);
    EXPECT_EQ(videoHashes(fixed), want);
    if (k.audio != Audio::None)
        EXPECT_EQ(probe(fixed, "a:0", "stream=codec_name"),
                  std::string(k.audio == Audio::Aac ? "aac" : "pcm_alaw") + "\n");
}

INSTANTIATE_TEST_SUITE_P(Clips, CutRecording,
                         ::testing::Values(CutCase{"cut_h264_alaw", "h264_slices.h264", false, Audio::Alaw},
                                           CutCase{"cut_h265_aac", "h265.h265", true, Audio::Aac}),
                         [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

// The crash comes while a frame is being written: its record is in the index
// but its bytes end early. The repaired file leaves it out instead of
// carrying a picture that does not decode.
TEST(CutRecording, aLastFrameCutShortIsLeftOutOfTheRepair)
{
    Clip c = loadClip("h264_slices.h264", false, Audio::Alaw);
    const std::string base = "cut_short";
    QpPackage* p = packageClip(c, base + ".mp4", (base + ".qdx").c_str(), QP_MOOV_AT_END, 60);
    ASSERT_NE(p, nullptr);
    // Here the recording is closed normally, so index and MP4 are complete. Only the MP4 is cut
    // afterwards, which puts the cut exactly inside one chosen frame.
    QP_ClosePackage(p);
    // Where video frame 50 lies in the MP4, from its index record.
    Bytes qdx = t::readFile(base + ".qdx");
    uint64_t offset = 0, size = 0;
    // Index records are 40 bytes each, starting at byte 1024. The loop condition keeps a partial
    // record at the end from being read.
    for (size_t at = 1024; at + 40 <= qdx.size(); at += 40) {
        // Reads an n-byte little-endian number at offset o of the current record, highest byte
        // first: 32 00 00 00 in hex gives 50.
        auto le = [&](size_t o, int n) {
            uint64_t v = 0;
            for (int k = n - 1; k >= 0; --k)
                v = v << 8 | qdx[at + o + (size_t)k];
            return v;
        };
        // A video record starts with 'V' and holds the frame number at byte 8, the size at 16 and
        // the offset in the MP4 at 32.
        if (qdx[at] == 'V' && le(8, 4) == 50) {
            size = le(16, 8);
            offset = le(32, 8);
        }
    }
    // size is still 0 if no record matched, so this stops the test before it cuts at a meaningless
    // place.
    ASSERT_GT(size, 8u);
    copyFile(base + ".mp4", base + "_cut.mp4");
    // Frame 50 keeps its first half, and frames 51 to 60 lie wholly beyond the new end.
    std::filesystem::resize_file(base + "_cut.mp4", offset + size / 2);

    QpFileInfo fi{};
    QpIndexFile* h = QP_OpenFile((base + "_cut.mp4").c_str(), 0, (base + ".qdx").c_str(), &fi, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(fi.videoFrames, 50u) << "the cut frame is counted: its bytes begin inside the file";
    QP_CloseFile(h);

    const std::string fixed = base + "_repaired.mp4";
    ASSERT_EQ(QP_RepairFile((base + "_cut.mp4").c_str(), (base + ".qdx").c_str(), fixed.c_str(),
                            (base + "_repaired.qdx").c_str()),
              1);
    // Opening counts 50 frames, but the repair also needs the last byte of each one, so frame 50
    // drops out and 49 remain.
    EXPECT_EQ(probe(fixed, "v:0", "stream=nb_read_frames"), "49\n");
    expectDecodesClean(fixed);
    auto want = sourceHashes("h264_slices.h264", false);
    want.resize(49);
    EXPECT_EQ(videoHashes(fixed), want);
}

}  // namespace

namespace {

// Returns the 22 bytes after the hvcC tag: the fixed fields of the decoder configuration, which
// end just before the count of parameter set arrays. The result is empty when the tag is absent or
// fewer than 22 bytes follow it.
Bytes hvccGeneralFields(const std::string& file)
{
    Bytes f = t::readFile(file);
    const char tag[4] = {'h', 'v', 'c', 'C'};
    auto pos = std::search(f.begin(), f.end(), tag, tag + 4);
    if (pos == f.end() || f.end() - pos < 4 + 22)
        return {};
    return Bytes(pos + 4, pos + 4 + 22);
}

TEST(HvccAgainstFfmpeg, generalFieldsOfTheSameStreamMatch)
{
    Clip c = loadClip("h265.h265", true, Audio::None);
    QP_ClosePackage(packageClip(c, "hvcc_ours.mp4", nullptr, QP_MOOV_AT_END));
    Bytes ours = hvccGeneralFields("hvcc_ours.mp4");
    Bytes theirs = hvccGeneralFields(t::fixture("ff_h265.mp4"));
    // Both results would be empty, and so equal, if neither file had the box; checking the size
    // first rules that out.
    ASSERT_EQ(ours.size(), 22u);
    EXPECT_EQ(ours, theirs);
}

}  // namespace

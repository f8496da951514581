// Packaging road: QP_OpenPackage, QP_PackageOneFrame, QP_ClosePackage.
#include "Qmp4pkg/Qmp4pkg.h"
#include "bytestream.h"
#include "codec.h"
#include "mp4writer.h"
#include "qdx.h"
#include "vkos/vkos_console.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qmp4;

namespace {

struct AudioRow {
    const char* type;
    uint32_t fixedSize;
    uint32_t samplesPerFrame;
    int channels;
    uint32_t rate;
};

const AudioRow kAudioRows[4] = {
    {"samr", 42, 320, 1, 8000},
    {"alaw", 320, 320, 1, 8000},
    {"ulaw", 320, 320, 1, 8000},
    {"mp4a", 0, 1024, 2, 44100},
};

// Longest sample duration kept: larger forward gaps are capped so that the
// time-to-sample entry stays a positive 32-bit value for every reader.
constexpr double kMaxTicks = (double)INT32_MAX;

struct TrackState {
    uint32_t count = 0;
    float msPerFrame = 0;
    uint64_t prevTs = 0;
    uint64_t firstTs = 0;
    bool started = false;
    double running = 0;  // synthetic time, ms
    QdxRecord block[kQdxBlockRecords];
};

}  // namespace

struct QpPackage {
    std::unique_ptr<Mp4Writer> writer;
    int qdx = -1;
    uint64_t qdxAppend = kQdxHeaderSize;
    bool hasVideo = false, hasAudio = false;
    uint32_t videoCodec = 0;
    int audioCodec = 0;
    // Some media bytes never reached the file: the finished file cannot be
    // whole, whatever its moov says.
    bool mp4WriteFailed = false;

    // video
    TrackState v;
    int32_t ticksPerFrame = 0;
    bool paramsPending = true;
    bool kind2Written = false;
    std::vector<uint8_t> paramBuf;  // Annex-B parameter sets for the index header
    std::vector<Piece> pieces;
    std::vector<uint8_t> lengths;

    // audio
    TrackState a;
    AudioRow row{};
    int channels = 0;
    uint32_t rate = 0;
    int objectType = 0;
    bool adtsExamined = false, adtsInvalid = false, audioConfigured = false;
    AdtsHeader adts;

    bool hevc() const { return videoCodec == 0x200; }

    void qdxWriteAt(uint64_t off, const uint8_t* p, size_t n)
    {
        if (qdx < 0)
            return;
        size_t done = 0;
        while (done < n) {
            ssize_t r = ::pwrite(qdx, p + done, n - done, (off_t)(off + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return;
            done += (size_t)r;
        }
    }

    // Hands the buffered media bytes to the file system, so that no index
    // record on disk ever points past what the MP4 holds there: a process
    // killed at any moment leaves every indexed frame readable.
    bool flushMedia()
    {
        ByteStream* s = writer->stream();
        if (!s)
            return false;
        s->flush();
        if (s->error() < 0) {
            mp4WriteFailed = true;
            return false;
        }
        return true;
    }

    bool qdxAppendBlock(const QdxRecord* recs, size_t n)
    {
        if (qdx < 0 || n == 0)
            return true;
        std::vector<uint8_t> buf(n * kQdxRecordSize);
        for (size_t i = 0; i < n; ++i)
            recs[i].store(buf.data() + i * kQdxRecordSize);
        ssize_t r = ::pwrite(qdx, buf.data(), buf.size(), (off_t)qdxAppend);
        if (r != (ssize_t)buf.size())
            return false;
        qdxAppend += buf.size();
        return true;
    }

    void writeAudioInfo()
    {
        uint8_t b[6] = {(uint8_t)objectType, (uint8_t)channels};
        putBe32(b + 2, rate);
        qdxWriteAt(kQdxAudioInfoOffset, b, 6);
    }

    void addAudioTrack()
    {
        writer->addAudioTrack(channels, rate, row.fixedSize, 160, objectType, row.type);
        a.msPerFrame = rate ? (float)row.samplesPerFrame * 1000.0f / (float)rate : 0.0f;
    }
};

namespace {

// Duration of one sample in ms: the gap to the previous timestamp when it
// moves forward, the nominal frame duration otherwise.
double frameDelta(TrackState& t, uint64_t ts, bool* nominal)
{
    double delta;
    *nominal = !(t.prevTs != 0 && ts >= t.prevTs);
    if (!*nominal)
        delta = (double)(ts - t.prevTs);
    else
        delta = t.msPerFrame;
    t.prevTs = ts;
    return delta;
}

uint32_t ticksOf(double ticks) { return ticks >= kMaxTicks ? (uint32_t)kMaxTicks : (uint32_t)ticks; }

uint64_t recordTime(TrackState& t, uint64_t ts, double delta)
{
    uint64_t r = ts ? ts : (uint64_t)t.running;
    t.running += delta;
    return r;
}

bool isKeyNal(bool hevc, uint8_t h)
{
    if (hevc) {
        int type = (h >> 1) & 0x3F;
        return type == 19 || type == 20 || type == 21;
    }
    return (h & 0x1F) == 5;
}

}  // namespace

extern "C" {

QMP4PKG_API int32_t QP_InitSDK(int32_t size, int32_t)
{
    vkos_console_printf(1, "\n-------Qmp4pkg date: 2020-03-04  Ver: 1.3.1.15 \n");
    setDefaultBufferSize(size > 0 ? size : 0);
    return 1;
}

QMP4PKG_API void QP_ReleaseSDK(void) {}

QMP4PKG_API QpPackage* QP_OpenPackage(const QpPackageInfo* info, int32_t hasVideo, int32_t hasAudio,
                                      const char* mp4Path, const char* qdxPath, uint32_t codec, int32_t)
{
    if (!info || !mp4Path)
        return nullptr;
    const int audioId = (int)(codec & 0xFF);
    if (hasAudio && audioId > 3)
        return nullptr;
    if (hasVideo && !(info->fps > 0))
        return nullptr;
    QpPackage* p = new (std::nothrow) QpPackage;
    if (!p)
        return nullptr;
    p->writer = Mp4Writer::open(mp4Path, info->moovWord);
    if (!p->writer) {
        delete p;
        return nullptr;
    }
    if (qdxPath) {
        p->qdx = ::open(qdxPath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (p->qdx < 0)
            vkos_console_printf(1, "open qdx faild %s\n", qdxPath);
        else if (::ftruncate(p->qdx, (off_t)kQdxHeaderSize) != 0) {
            // The whole header area exists from the start; records follow it.
            vkos_console_printf(1, "open qdx faild %s\n", qdxPath);
            ::close(p->qdx);
            p->qdx = -1;
        }
    }
    uint8_t head[28] = {0x01, 0x03, 0x02, 0x0F};
    uint32_t flags = 0x01000000u;
    if (hasVideo) {
        const uint32_t vv = codec & 0xFF00;
        const char* type = "\0\0\0\0";
        if (vv == 0x0000 || vv == 0x0100) {
            p->videoCodec = 0x100;
            type = "avc1";
        } else if (vv == 0x0200) {
            p->videoCodec = 0x200;
            type = "hvc1";
        } else {
            p->videoCodec = vv;
        }
        p->writer->addVideoTrack((uint32_t)info->width, (uint32_t)info->height, info->fps, type);
        p->v.msPerFrame = 1000.0f / info->fps;
        p->ticksPerFrame = (int32_t)(90000.0f / info->fps);
        p->paramsPending = true;
        flags |= 1;
        std::memcpy(head + 12, type, 4);
        putBe32(head + 16, (uint32_t)(info->fps * 10.0f));
        putBe32(head + 20, (uint32_t)info->width);
        putBe32(head + 24, (uint32_t)info->height);
    }
    if (hasAudio) {
        p->audioCodec = audioId;
        p->row = kAudioRows[audioId];
        p->channels = p->row.channels;
        p->rate = p->row.rate;
        p->objectType = 0;
        flags |= 0x10000;
        std::memcpy(head + 8, p->row.type, 4);
        const QpAudioInfo* ai = info->audioInfo;
        if (audioId == 3) {
            if (ai && ai->sampleRate > 0) {
                p->channels = ai->channels;
                p->rate = ai->sampleRate;
                p->objectType = ai->objectType;
                p->audioConfigured = true;
                p->writeAudioInfo();
                p->addAudioTrack();
            }
        } else {
            if (ai && ai->sampleRate > 0) {
                p->channels = ai->channels;
                p->rate = ai->sampleRate;
            }
            p->addAudioTrack();
        }
    }
    putBe32(head + 4, flags);
    p->qdxWriteAt(0, head, hasVideo ? 28 : 16);
    p->hasVideo = hasVideo != 0;
    p->hasAudio = hasAudio != 0;
    return p;
}

// After a sample write: a frame that completed a block of records sends the
// media bytes to the file and then the block to the index. The result of
// QP_PackageOneFrame for the frame.
// A block goes to the index even when writing failed: its records of frames
// that never reached the file point past the file's end, and readers skip
// those.
static int32_t finishFrame(QpPackage* p, int written, const QdxRecord* block, size_t slot)
{
    int32_t result = 1;
    if (written != 1) {
        result = 0;
        if (p->writer->error() < 0) {
            p->mp4WriteFailed = true;
            result = MP4_RET_WRITE_FAIL;
        }
    }
    if (slot != kQdxBlockRecords - 1 || p->qdx < 0)
        return result;
    if (!p->flushMedia())
        result = MP4_RET_WRITE_FAIL;
    if (!p->qdxAppendBlock(block, kQdxBlockRecords) && result == 1)
        result = 0;
    return result;
}

static int32_t packageAudio(QpPackage* p, const QpFrameRecord* f)
{
    const uint8_t* data = f->data;
    int32_t size = f->size;
    if (p->audioCodec == 3) {
        if (!p->adtsExamined) {
            AdtsHeader h;
            int r = parseAdts(data, (size_t)size, h);
            if (!p->audioConfigured) {
                if (r < 0)
                    return MP4_RET_BAD_ADTS;
                p->adts = h;
                p->channels = h.channels;
                p->rate = h.sampleRate;
                p->objectType = h.objectType;
                p->audioConfigured = true;
                p->addAudioTrack();
                p->a.msPerFrame = 1024.0f * 1000.0f / (float)p->rate;
                p->writeAudioInfo();
            } else if (r < 0) {
                p->adtsInvalid = true;
            } else {
                p->adts = h;
            }
            p->adtsExamined = true;
        }
        if (!p->adtsInvalid) {
            // Stored as raw access units; a CRC behind the header goes too.
            const int hl = p->adts.headerLength;
            if (size <= hl)
                return 0;
            data += hl;
            size -= hl;
        }
    }
    if (!p->writer->hasAudio())
        return 0;
    TrackState& a = p->a;
    if (!a.started) {
        if (p->v.started && f->timestamp < p->v.firstTs)
            return 1;
        if (p->v.started)
            a.prevTs = p->v.firstTs;
        a.firstTs = f->timestamp;
        a.started = true;
    }
    bool nominal;
    const double delta = frameDelta(a, f->timestamp, &nominal);
    const uint32_t duration = ticksOf((double)p->rate * delta / 1000.0);

    const size_t slot = a.count % kQdxBlockRecords;
    QdxRecord& rec = a.block[slot];
    rec = QdxRecord();
    rec.letter = 'A';
    rec.frame = a.count + 1;
    rec.size = (uint64_t)size;
    rec.timestamp = recordTime(a, f->timestamp, delta);
    rec.offset = p->writer->position();
    ++a.count;

    // A frame of another size than the codec's fixed one would make the
    // sample table lie: switch the track to per-sample sizes.
    const uint32_t fixed = p->writer->audioFixedSize();
    if (fixed && (uint32_t)size != fixed)
        p->writer->makeAudioSizesVariable();
    // The sample first, then the block that points at it.
    const int wr = p->writer->writeAudioSample(data, (size_t)size, duration);
    return finishFrame(p, wr, a.block, slot);
}

static int32_t packageVideo(QpPackage* p, const QpFrameRecord* f)
{
    TrackState& v = p->v;
    if (!v.started) {
        if (p->a.started && f->timestamp < p->a.firstTs)
            return 1;
        if (p->a.started)
            v.prevTs = p->a.firstTs;
        v.firstTs = f->timestamp;
        v.started = true;
    }
    const uint64_t savedPrev = v.prevTs;
    const double savedRunning = v.running;
    bool nominal;
    const double delta = frameDelta(v, f->timestamp, &nominal);
    const uint32_t duration = nominal ? (uint32_t)p->ticksPerFrame : ticksOf(delta * 90.0);
    const size_t slot = v.count % kQdxBlockRecords;
    QdxRecord& rec = v.block[slot];
    rec = QdxRecord();
    rec.letter = 'V';
    rec.frame = v.count + 1;
    rec.timestamp = recordTime(v, f->timestamp, delta);
    rec.offset = p->writer->position();

    // Every NAL unit of the frame: parameter sets go to the configuration
    // record (and, until the first key frame, to the index header); slices,
    // SEI and the rest each go into the sample behind a four-byte length.
    const bool hevc = p->hevc();
    bool key = false;
    p->pieces.clear();
    p->lengths.clear();
    std::vector<std::pair<const uint8_t*, size_t>> nals;
    bool ok = forEachNal(f->data, (size_t)f->size, [&](const uint8_t* nal, size_t len) { nals.push_back({nal, len}); });
    if (!ok)
        return MP4_RET_BAD_FRAME;
    p->lengths.resize(nals.size() * 4);
    for (size_t i = 0; i < nals.size(); ++i) {
        const uint8_t* nal = nals[i].first;
        const size_t len = nals[i].second;
        int type = hevc ? (nal[0] >> 1) & 0x3F : nal[0] & 0x1F;
        bool param = false;
        if (hevc) {
            if (type == 32) {
                p->writer->addVps(nal, len);
                param = true;
            } else if (type == 33) {
                p->writer->addSps(nal, len);
                param = true;
            } else if (type == 34) {
                p->writer->addPps(nal, len);
                param = true;
            } else if (type == 35) {
                continue;  // access unit delimiter: not part of an MP4 sample's meaning
            }
        } else {
            if (type == 7) {
                p->writer->addSps(nal, len);
                param = true;
            } else if (type == 8) {
                p->writer->addPps(nal, len);
                param = true;
            } else if (type == 9) {
                continue;
            }
        }
        if (param) {
            if (p->paramsPending && p->paramBuf.size() + 4 + len <= kQdxMaxParams) {
                static const uint8_t sc[4] = {0, 0, 0, 1};
                p->paramBuf.insert(p->paramBuf.end(), sc, sc + 4);
                p->paramBuf.insert(p->paramBuf.end(), nal, nal + len);
            }
            continue;
        }
        if (isKeyNal(hevc, nal[0]))
            key = true;
        uint8_t* l = &p->lengths[i * 4];
        putBe32(l, (uint32_t)len);
        p->pieces.push_back({l, 4});
        p->pieces.push_back({nal, len});
    }
    if (key && p->paramsPending && !p->paramBuf.empty()) {
        uint8_t lb[4];
        putBe32(lb, (uint32_t)p->paramBuf.size());
        p->qdxWriteAt(28, lb, 4);
        p->qdxWriteAt(kQdxParamOffset, p->paramBuf.data(), p->paramBuf.size());
        p->paramsPending = false;
    }
    if (p->pieces.empty()) {
        // Parameter sets only: nothing to store as a sample, and the time
        // belongs to the picture that follows.
        v.prevTs = savedPrev;
        v.running = savedRunning;
        return 1;
    }
    const int kind = key ? 1 : f->type == 3 ? 2 : 0;
    uint64_t sampleSize = 0;
    for (const auto& pc : p->pieces)
        sampleSize += pc.size;
    int wr = p->writer->writeVideoSample(p->pieces.data(), p->pieces.size(), duration, kind);
    if (kind == 2 && !p->kind2Written && p->qdx >= 0) {
        uint8_t b = 0x03;
        p->qdxWriteAt(7, &b, 1);
        p->kind2Written = true;
    }
    rec.size = sampleSize;
    rec.kind = (uint8_t)kind;
    ++v.count;
    return finishFrame(p, wr, v.block, slot);
}

QMP4PKG_API int32_t QP_PackageOneFrame(QpPackage* p, const QpFrameRecord* f)
{
    if (!p || !f || !f->data || f->size <= 0)
        return 0;
    if (f->type == 2)
        return p->hasAudio ? packageAudio(p, f) : 0;
    if (f->type == 1 || f->type == 3)
        return p->hasVideo ? packageVideo(p, f) : 0;
    return 0;
}

QMP4PKG_API int32_t QP_ClosePackageChecked(QpPackage* p)
{
    if (!p)
        return 0;
    // The records of each track's unfinished block go too, so the index of
    // a closed recording holds every frame; the media bytes they point at
    // go first, so the index still serves when the moov cannot be written.
    if (p->qdx >= 0) {
        p->flushMedia();
        p->qdxAppendBlock(p->v.block, p->v.count % kQdxBlockRecords);
        p->qdxAppendBlock(p->a.block, p->a.count % kQdxBlockRecords);
    }
    const bool complete = p->writer->close() && !p->mp4WriteFailed;
    if (p->qdx >= 0)
        ::close(p->qdx);
    delete p;
    return complete ? 1 : MP4_RET_WRITE_FAIL;
}

QMP4PKG_API void QP_ClosePackage(QpPackage* p) { QP_ClosePackageChecked(p); }

}  // extern "C"

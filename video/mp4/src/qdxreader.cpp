// Reading a recording through its qdx index, and repairing it.
#include "Qmp4pkg/Qmp4pkg.h"
#include "bytestream.h"
#include "codec.h"
#include "mp4reader.h"
#include "qdx.h"
#include "vkos/vkos_console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace qmp4;

namespace {

constexpr uint64_t kMaxFrameBytes = 64ull << 20;  // no sample of a recording is larger
constexpr int64_t kWindowRecords = 409;           // records read from the index at a time

// One track's view of the index: that track's records among a window of
// kWindowRecords records, moved as frames outside it are asked for. What is
// held never depends on the size of the index.
struct IndexTrack {
    uint8_t letter = 0;
    uint32_t count = 0;              // frames 1..count may be asked for
    std::vector<QdxRecord> records;  // the track's records in the window, in file order
    int64_t windowStart = -1;        // record number where the window begins; -1 none read
    int64_t windowEnd = -1;
    int64_t firstAt = -1, lastAt = -1;  // record numbers of the first and last of the track's records
    uint32_t minFrame = 0, maxFrame = 0;
};

}  // namespace

struct QpIndexFile {
    std::unique_ptr<ByteStream> mp4;
    std::unique_ptr<ByteStream> qdx;
    int64_t mp4Size = 0;
    int64_t recordsAt = 0;  // file offset of the first record
    int64_t recordCount = 0;  // whole records in the index when it was opened
    std::vector<uint8_t> window;  // kWindowRecords records as read
    std::vector<uint8_t> params;
    std::vector<uint8_t> vbuf;
    std::vector<uint8_t> abuf;
    uint32_t videoCodec = 0;
    int audioCodec = -1;
    uint8_t objectType = 0, channels = 0;
    uint32_t sampleRate = 0;
    int sfIndex = 0;
    bool rawAac = false;
    IndexTrack video, audio;

    // Reads up to kWindowRecords records from record number `at` into
    // `window`; the number read, or -1 when the index cannot be read there.
    int64_t readRecords(int64_t at);
    bool loadWindow(IndexTrack& t, int64_t at);
    bool find(IndexTrack& t, int64_t frame, QdxRecord* out);
};

int64_t QpIndexFile::readRecords(int64_t at)
{
    const int64_t n = std::min<int64_t>(kWindowRecords, recordCount - at);
    if (n <= 0)
        return 0;
    const int64_t off = recordsAt + at * (int64_t)kQdxRecordSize;
    if (qdx->seek(off, 0) != off) {
        vkos_console_printf(1, "url_fseek return nor 0 return\n");
        return -1;
    }
    const size_t want = (size_t)n * kQdxRecordSize;
    return qdx->read(window.data(), want) == want ? n : -1;
}

bool QpIndexFile::loadWindow(IndexTrack& t, int64_t at)
{
    const int64_t n = readRecords(at);
    t.records.clear();
    t.windowStart = t.windowEnd = t.firstAt = t.lastAt = -1;
    if (n <= 0)
        return false;
    t.windowStart = at;
    t.windowEnd = at + n;
    for (int64_t i = 0; i < n; ++i) {
        QdxRecord r = QdxRecord::load(window.data() + i * kQdxRecordSize);
        if (r.letter != t.letter || r.zero != 0 || r.frame == 0 || r.frame > t.count)
            continue;
        if (t.records.empty()) {
            t.firstAt = at + i;
            t.minFrame = t.maxFrame = r.frame;
        }
        t.lastAt = at + i;
        t.minFrame = std::min(t.minFrame, r.frame);
        t.maxFrame = std::max(t.maxFrame, r.frame);
        t.records.push_back(r);
    }
    return true;
}

// The record of frame `frame` of the track. Inside a track the frame numbers
// grow through the file, so the window moves towards the frame in one
// direction and stops where the track's frames step over it (no record).
bool QpIndexFile::find(IndexTrack& t, int64_t frame, QdxRecord* out)
{
    if (frame < 1 || frame > (int64_t)t.count)
        return false;
    auto inWindow = [&]() { return !t.records.empty() && frame >= t.minFrame && frame <= t.maxFrame; };
    auto take = [&]() {
        // A sound window holds each frame of its range once, in order.
        const size_t idx = (size_t)(frame - t.minFrame);
        if (t.records.size() == (size_t)(t.maxFrame - t.minFrame) + 1 && t.records[idx].frame == frame) {
            *out = t.records[idx];
            return true;
        }
        // The last one wins should a damaged index repeat a frame.
        const QdxRecord* hit = nullptr;
        for (const QdxRecord& r : t.records)
            if (r.frame == frame)
                hit = &r;
        if (hit)
            *out = *hit;
        return hit != nullptr;
    };
    if (inWindow())
        return take();
    int64_t at = 0;
    bool back = false;
    if (!t.records.empty()) {
        back = frame < t.minFrame;
        at = back ? t.firstAt - kWindowRecords : t.lastAt + 1;
    }
    const bool fromStart = at == 0 && !back;
    bool seen = false;
    for (;;) {
        at = std::max<int64_t>(at, 0);
        if (at >= recordCount || !loadWindow(t, at)) {
            // A whole pass without one usable record of the track (a damaged
            // index): later searches need not read it again.
            if (fromStart && !seen && at >= recordCount)
                t.count = 0;
            return false;
        }
        seen = seen || !t.records.empty();
        if (inWindow())
            return take();
        if (!t.records.empty() && (back ? frame > t.maxFrame : frame < t.minFrame))
            return false;  // the track's frames stepped over it
        if (back) {
            if (at == 0)
                return false;
            at = (t.records.empty() ? t.windowStart : t.firstAt) - kWindowRecords;
        } else {
            at = t.records.empty() ? t.windowEnd : t.lastAt + 1;
        }
    }
}

namespace {

int audioCodecOf(const uint8_t* type)
{
    static const char* kTypes[4] = {"samr", "alaw", "ulaw", "mp4a"};
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(type, kTypes[i], 4) == 0)
            return i;
    return -1;
}

void copyType(char out[7], const uint8_t* in)
{
    std::memset(out, 0, 7);
    for (int i = 0; i < 4; ++i)
        out[i] = (char)in[i];
}

bool readAt(ByteStream& s, int64_t off, uint8_t* dst, size_t n)
{
    return s.seek(off, 0) == off && s.read(dst, n) == n;
}

}  // namespace

extern "C" {

QMP4PKG_API QpIndexFile* QP_OpenFile(const char* mp4Path, int32_t, const char* qdxPath, QpFileInfo* info, int32_t)
{
    if (!info)
        return nullptr;
    const bool rawAac = info->rawAac != 0;
    std::memset(info, 0, sizeof(*info));
    auto h = std::make_unique<QpIndexFile>();
    h->rawAac = rawAac;
    h->mp4 = ByteStream::openFile(mp4Path, kRead);
    auto qdx = ByteStream::openFile(qdxPath, kRead);
    if (!h->mp4 || !qdx)
        return nullptr;
    h->mp4Size = h->mp4->size();
    const int64_t qdxSize = qdx->size();
    if (h->mp4Size < 0 || qdxSize < 32)
        return nullptr;

    uint8_t hd[32] = {0};
    if (!readAt(*qdx, 0, hd, 32))
        return nullptr;
    uint32_t flags, fps10, width, height, plen;
    int64_t paramsAt, recordsAt;
    size_t maxParams;
    const uint8_t* atype = nullptr;
    const uint8_t* vtype = nullptr;
    bool layoutA = false;
    uint32_t l1 = 0, l2 = 0;
    if (hd[2] != 0) {
        flags = getBe32(hd + 4);
        atype = hd + 8;
        vtype = hd + 12;
        fps10 = getBe32(hd + 16);
        width = getBe32(hd + 20);
        height = getBe32(hd + 24);
        plen = getBe32(hd + 28);
        paramsAt = 32;
        recordsAt = 1024;
        maxParams = kQdxMaxParams;
    } else if (std::memcmp(hd + 8, "avc1", 4) == 0) {
        flags = getBe32(hd);
        atype = hd + 4;
        vtype = hd + 8;
        fps10 = getBe32(hd + 12);
        width = getBe32(hd + 16);
        height = getBe32(hd + 20);
        plen = getBe32(hd + 24);
        paramsAt = 28;
        recordsAt = 128;
        maxParams = 128 - 28;
    } else {
        layoutA = true;
        flags = getBe32(hd);
        fps10 = getBe32(hd + 4);
        width = getBe32(hd + 8);
        height = getBe32(hd + 12);
        l1 = getBe32(hd + 16);
        l2 = getBe32(hd + 20);
        plen = (l1 <= 40 && l2 <= 40) ? l1 + l2 + 8 : UINT32_MAX;
        paramsAt = 24;
        recordsAt = 64;
        maxParams = 64 - 24 + 8;
    }
    const bool hasVideo = flags & 1;
    bool hasAudio = (flags & 0x10000) != 0;
    info->hasKind2 = (flags & 2) ? 1 : 0;
    if (vtype) {
        copyType(info->videoType, vtype);
        if (std::memcmp(vtype, "avc1", 4) == 0)
            h->videoCodec = 0x100;
        else if (std::memcmp(vtype, "hev1", 4) == 0 || std::memcmp(vtype, "hvc1", 4) == 0)
            h->videoCodec = 0x200;
    }
    if (hasVideo) {
        info->fps = fps10 / 10.0;
        info->width = width;
        info->height = height;
        if (plen > maxParams)
            return nullptr;  // the header cannot hold that much
        if (layoutA) {
            std::vector<uint8_t> raw(l1 + l2);
            if (!raw.empty() && !readAt(*qdx, paramsAt, raw.data(), raw.size()))
                return nullptr;
            static const uint8_t sc[4] = {0, 0, 0, 1};
            h->params.insert(h->params.end(), sc, sc + 4);
            h->params.insert(h->params.end(), raw.begin(), raw.begin() + l1);
            h->params.insert(h->params.end(), sc, sc + 4);
            h->params.insert(h->params.end(), raw.begin() + l1, raw.end());
        } else {
            h->params.resize(plen);
            if (plen && !readAt(*qdx, paramsAt, h->params.data(), plen))
                return nullptr;
        }
    }
    if (hasAudio) {
        if (atype) {
            h->audioCodec = audioCodecOf(atype);
            copyType(info->audioType, atype);
        }
        if (h->audioCodec == 3) {
            uint8_t ai[6];
            if (readAt(*qdx, kQdxAudioInfoOffset, ai, 6)) {
                h->objectType = ai[0];
                h->channels = ai[1];
                h->sampleRate = getBe32(ai + 2);
                h->sfIndex = sampleRateIndex(h->sampleRate);
            }
        }
    }

    // Frame counts from the end of the index backwards, a window at a time.
    h->recordsAt = recordsAt;
    h->recordCount = qdxSize > recordsAt ? (qdxSize - recordsAt) / (int64_t)kQdxRecordSize : 0;
    h->window.resize((size_t)kWindowRecords * kQdxRecordSize);
    h->qdx = std::move(qdx);
    // Without audio in the header, whether an 'A' record exists changes nothing.
    bool sawAudio = !hasAudio;
    bool vCounted = !hasVideo, aCounted = !hasAudio;
    uint32_t vCount = 0, aCount = 0;
    const uint64_t limit = h->mp4Size >= 4 ? (uint64_t)h->mp4Size - 4 : 0;
    for (int64_t end = h->recordCount; end > 0 && !(vCounted && aCounted && sawAudio);) {
        const int64_t at = std::max<int64_t>(0, end - kWindowRecords);
        const int64_t n = h->readRecords(at);
        if (n != end - at)
            return nullptr;
        for (int64_t i = n - 1; i >= 0 && !(vCounted && aCounted && sawAudio); --i) {
            QdxRecord r = QdxRecord::load(h->window.data() + i * kQdxRecordSize);
            if (r.letter == 'A')
                sawAudio = true;
            if (r.offset > limit || h->mp4Size < 4)
                continue;
            if (r.letter == 'V' && !vCounted && r.frame != 0) {
                vCount = r.frame;
                vCounted = true;
            } else if (r.letter == 'A' && !aCounted) {
                aCount = r.frame;
                aCounted = true;
            }
        }
        end = at;
    }
    // Frame numbers are bounded by the records the file holds.
    h->video.letter = 'V';
    h->audio.letter = 'A';
    h->video.count = (uint32_t)std::min<int64_t>(vCount, h->recordCount);
    h->audio.count = (uint32_t)std::min<int64_t>(aCount, h->recordCount);
    if (!sawAudio) {
        hasAudio = false;
        std::memset(info->audioType, 0, sizeof(info->audioType));
        h->audio.count = 0;
    }
    info->hasVideo = hasVideo ? 1 : 0;
    info->hasAudio = hasAudio ? 1 : 0;
    info->videoFrames = h->video.count;
    info->audioFrames = h->audio.count;
    return h.release();
}

static void clearOut(QpReadRequest* r)
{
    r->data = nullptr;
    r->size = 0;
    r->timestamp = 0;
    r->kind = 0;
}

QMP4PKG_API int32_t QP_ReadFile(QpIndexFile* h, QpReadRequest* r)
{
    if (!r)
        return 0;
    if (!h) {
        clearOut(r);
        return 0;
    }
    if (r->frame <= 0 || (r->type != 1 && r->type != 2))
        return 0;
    QdxRecord found;
    if (!h->find(r->type == 1 ? h->video : h->audio, r->frame, &found))
        return 0;
    const QdxRecord* rec = &found;
    // A frame whose bytes reach past the end of the file was cut short (a
    // crash or a full disk mid-write): it would decode as garbage, so it is
    // not delivered at all, as a frame the index does not hold.
    const uint64_t avail = rec->offset < (uint64_t)h->mp4Size ? (uint64_t)h->mp4Size - rec->offset : 0;
    // Nor is one larger than any frame (a damaged record) handed out in part.
    if (rec->size > avail || rec->size > kMaxFrameBytes) {
        clearOut(r);
        return 0;
    }
    const uint64_t want = rec->size;
    if (r->type == 1) {
        const size_t plen = h->params.size();
        if (want < 4) {
            clearOut(r);
            return 0;
        }
        if (h->vbuf.size() < plen + want)
            h->vbuf.resize(plen + want);
        std::memcpy(h->vbuf.data(), h->params.data(), plen);
        size_t got = 0;
        if (h->mp4->seek((int64_t)rec->offset, 0) == (int64_t)rec->offset)
            got = h->mp4->read(h->vbuf.data() + plen, want);
        if (got != want) {
            clearOut(r);
            return 0;
        }
        // The same walk as the MP4 reader: every length prefix becomes a start code.
        if (!lengthsToStartCodes(h->vbuf.data() + plen, got, h->videoCodec == 0x200, nullptr, true)) {
            clearOut(r);
            return 0;
        }
        if (rec->kind == 1) {
            r->data = h->vbuf.data();
            r->size = (int32_t)(plen + got);
        } else {
            r->data = h->vbuf.data() + plen;
            r->size = (int32_t)got;
        }
    } else {
        const bool adts = h->audioCodec == 3 && !h->rawAac;
        const size_t at = adts ? 7 : 0;
        if (h->abuf.size() < at + want)
            h->abuf.resize(at + want);
        size_t got = 0;
        if (want > 0 && h->mp4->seek((int64_t)rec->offset, 0) == (int64_t)rec->offset)
            got = h->mp4->read(h->abuf.data() + at, want);
        if (got == 0 || got != want) {
            clearOut(r);
            return 0;
        }
        if (adts)
            writeAdts(h->abuf.data(), h->objectType ? h->objectType : 2, h->sfIndex, h->channels, (int)got);
        r->data = h->abuf.data();
        r->size = (int32_t)(got + at);
    }
    r->timestamp = rec->timestamp;
    r->kind = rec->kind;
    return 1;
}

QMP4PKG_API int32_t QP_ReadKeyFrame(QpIndexFile* h, int32_t frame, int32_t direction)
{
    if (!h)
        return -2;
    if (direction != 0 || frame == 0) {
        for (int64_t f = (int64_t)frame + 1;; ++f) {
            QdxRecord r;
            if (!h->find(h->video, f, &r))
                return -1;
            if (r.kind == 1)
                return (int32_t)f;
        }
    }
    for (int64_t f = (int64_t)frame - 1; f >= 1; --f) {
        QdxRecord r;
        if (!h->find(h->video, f, &r))
            return -1;
        if (r.kind == 1)
            return (int32_t)f;
    }
    return -1;
}

QMP4PKG_API int32_t QP_ReadVIdrFrameNo(QpIndexFile* h, int32_t frame, int32_t* keyOut, int32_t* kind2Out)
{
    if (!h || frame == 0)
        return -2;
    int32_t key = QP_ReadKeyFrame(h, frame, 0);
    if (key <= 0) {
        if (keyOut)
            *keyOut = key;
        if (kind2Out)
            *kind2Out = 0;
        return -1;
    }
    int32_t k2 = 0;
    for (int32_t f = frame; f > key; --f) {
        QdxRecord r;
        if (!h->find(h->video, f, &r))
            break;
        if (r.kind == 2) {
            k2 = f;
            break;
        }
    }
    if (keyOut)
        *keyOut = key;
    if (kind2Out)
        *kind2Out = k2;
    return 1;
}

QMP4PKG_API int32_t QP_QdxGetAudioInfo(QpIndexFile* h, QpAudioInfo* info)
{
    if (!h || !info)
        return -1;
    info->objectType = h->objectType;
    info->channels = h->channels;
    info->sampleRate = h->sampleRate;
    return 1;
}

QMP4PKG_API int32_t QP_QdxGetAudioSampleId(QpIndexFile* h, int32_t videoFrame, uint64_t* vt, uint64_t* at)
{
    if (!h || videoFrame == 0)
        return -2;
    QdxRecord v;
    if (!h->find(h->video, videoFrame, &v))
        return -1;
    const uint64_t t = v.timestamp;
    if (vt)
        *vt = t;
    int32_t best = -1;
    uint64_t bestTs = 0;
    for (int64_t f = 1;; ++f) {
        QdxRecord a;
        if (!h->find(h->audio, f, &a))
            break;
        if (a.timestamp == t) {
            best = (int32_t)f;
            bestTs = a.timestamp;
            break;
        }
        if (a.timestamp > t)
            break;
        best = (int32_t)f;
        bestTs = a.timestamp;
    }
    if (best > 0 && at)
        *at = bestTs;
    return best;
}

QMP4PKG_API void QP_CloseFile(QpIndexFile* h) { delete h; }

QMP4PKG_API int32_t QP_RepairFile(const char* damagedMp4, const char* damagedQdx, const char* newMp4,
                                  const char* newQdx)
{
    QpFileInfo info;
    std::memset(&info, 0, sizeof(info));
    QpIndexFile* in = QP_OpenFile(damagedMp4, 0, damagedQdx, &info, 0);
    if (!in) {
        vkos_console_printf(1, "open failed! %s", damagedMp4 ? damagedMp4 : "");
        return -1;
    }
    if (info.videoFrames == 0 && info.audioFrames == 0) {
        vkos_console_printf(1, "QP no av frame!\n");
        QP_CloseFile(in);
        return -1;
    }
    uint32_t codec = 0x100;
    if (std::memcmp(info.videoType, "hev1", 4) == 0 || std::memcmp(info.videoType, "hvc1", 4) == 0)
        codec = 0x200;
    int aid = audioCodecOf(reinterpret_cast<const uint8_t*>(info.audioType));
    codec |= (uint32_t)(aid < 0 ? 1 : aid);
    QpPackageInfo pi;
    std::memset(&pi, 0, sizeof(pi));
    pi.width = (int32_t)info.width;
    pi.height = (int32_t)info.height;
    pi.fps = (float)info.fps;
    if (info.videoFrames && !(pi.fps > 0))
        pi.fps = 25.0f;  // an index without a rate still repairs, at a nominal one
    QpPackage* out = QP_OpenPackage(&pi, info.videoFrames != 0, info.audioFrames != 0, newMp4, newQdx, codec, 0);
    if (!out) {
        vkos_console_printf(1, "QP_OpenPackage fail %s\n", newMp4 ? newMp4 : "");
        QP_CloseFile(in);
        return -1;
    }
    // A frame cut short by the crash does not read, so the copy ends
    // before it.
    for (uint32_t n = 1; n <= info.videoFrames; ++n) {
        QpReadRequest rq;
        std::memset(&rq, 0, sizeof(rq));
        rq.type = 1;
        rq.frame = (int32_t)n;
        if (QP_ReadFile(in, &rq) != 1)
            break;
        QpFrameRecord fr;
        std::memset(&fr, 0, sizeof(fr));
        fr.type = rq.kind == 2 ? 3 : 1;
        fr.data = rq.data;
        fr.size = rq.size;
        QP_PackageOneFrame(out, &fr);
    }
    for (uint32_t n = 1; n <= info.audioFrames; ++n) {
        QpReadRequest rq;
        std::memset(&rq, 0, sizeof(rq));
        rq.type = 2;
        rq.frame = (int32_t)n;
        if (QP_ReadFile(in, &rq) != 1)
            break;
        QpFrameRecord fr;
        std::memset(&fr, 0, sizeof(fr));
        fr.type = 2;
        fr.data = rq.data;
        fr.size = rq.size;
        QP_PackageOneFrame(out, &fr);
    }
    QP_ClosePackage(out);
    QP_CloseFile(in);
    return 1;
}

}  // extern "C"

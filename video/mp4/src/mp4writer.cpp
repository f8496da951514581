/*
 * Lays out an MP4 file around one growing mdat and describes it in a moov once recording ends.
 * open writes the head and fixes where the mdat starts; tracks are then added, parameter sets go
 * into the video track's configuration records, and samples pass through writeSample, which
 * appends bytes at pos_ and extends the track's tables. close patches the mdat size, has buildMoov
 * turn the tables into boxes, and uses moovWord_ to choose between the reserved gap, the front
 * (faststart) and the end.
 */
#include "mp4writer.h"

#include "box.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace qmp4 {

namespace {
// Nine four-byte words, as writeHead emits them. The gap, the mdat and a moov moved to the front
// are all placed from this value, so a change to the brand list must change it too.
constexpr uint32_t kFtypSize = 36;
constexpr uint32_t kMovieTimescale = 90000;
constexpr uint64_t kMaxFile = 0xFFFFFFFFull;  // offsets and the mdat size are 32-bit
const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};

uint32_t trackDuration(const WriterTrack& t)
{
    if (t.timescale == 0)
        return 0;
    // Float keeps about 24 significant bits, so long durations are rounded. At 44100 Hz, 441000
    // units are 10 s and give 900000. The limit below becomes 2^32 as a float, so whatever stays
    // under it fits the cast.
    float d = (float)t.mediaDuration() / (float)t.timescale * (float)kMovieTimescale;
    return d >= 4294967295.0f ? 0xFFFFFFFFu : (uint32_t)d;
}
}  // namespace

uint64_t WriterTrack::mediaDuration() const
{
    uint64_t d = 0;
    // Widening before the product keeps a long run from wrapping at 32 bits.
    for (const auto& r : stts)
        d += (uint64_t)r.first * r.second;
    return d;
}

std::unique_ptr<Mp4Writer> Mp4Writer::open(const char* path, uint32_t moovWord)
{
    auto s = ByteStream::openFile(path, kReadWrite);
    if (!s)
        return nullptr;
    auto w = open(std::move(s), moovWord);
    // faststart opens the file a second time by this name; a writer over a bare stream has none
    // and cannot shift its media.
    if (w)
        w->path_ = path;
    return w;
}

std::unique_ptr<Mp4Writer> Mp4Writer::open(std::unique_ptr<ByteStream> stream, uint32_t moovWord)
{
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<Mp4Writer> w(new Mp4Writer);
    w->stream_ = std::move(stream);
    w->moovWord_ = moovWord;
    // MP4 times count seconds from 1904, so Unix time is shifted before it is cut to 32 bits.
    w->creation_ = (uint32_t)((uint64_t)std::time(nullptr) + 2082844800ull);
    if (!w->writeHead())
        return nullptr;
    return w;
}

Mp4Writer::~Mp4Writer() = default;

bool Mp4Writer::writeHead()
{
    ByteStream& s = *stream_;
    s.wb32(kFtypSize);
    s.tag("ftyp");
    s.tag("3gp5");
    s.wb32(0);
    s.tag("3gp5");
    s.tag("3gp4");
    s.tag("avc1");
    s.tag("mp42");
    s.tag("isom");
    // The low 31 bits ask for a gap. The top bit alone, 0x80000000, leaves n at 0 and makes close
    // try to move the moov to the front.
    uint32_t n = moovWord_ & 0x7FFFFFFF;
    if (n == 0) {
        mdatStart_ = kFtypSize;
    } else {
        // A word of 1 puts the mdat at 3 * 43800 = 131400, which leaves 131364 bytes behind the
        // ftyp.
        mdatStart_ = (n + 2) * 43800u;  // 32-bit arithmetic as the word defines it
        if (mdatStart_ < kFtypSize + 8) {
            // A word whose gap wraps round gets no gap: the moov goes at the end.
            mdatStart_ = kFtypSize;
            moovWord_ = 0;
        } else {
            // A free box covers the gap, so the file is valid even if the
            // moov never arrives (a zero size would read as "to the end").
            s.wb32(mdatStart_ - kFtypSize);
            s.tag("free");
            s.flush();
            s.seek(mdatStart_, 0);
        }
    }
    // The size stays zero while recording, which readers take as running to the end of the file,
    // until close fills it in.
    s.wb32(0);
    s.tag("mdat");
    if (n != 0)
        s.flush();
    // The next sample's bytes go here, just behind the eight-byte mdat header.
    pos_ = mdatStart_ + 8;
    return s.error() == 0;
}

// Keeps at most one track per slot: a second call for the same kind resets the track in place
// under a new id. The returned reference lasts only until another track is appended, since tracks_
// may reallocate.
WriterTrack& Mp4Writer::addTrack(int kind)
{
    int& slot = kind == 1 ? video_ : audio_;
    if (slot < 0) {
        tracks_.emplace_back();
        slot = (int)tracks_.size() - 1;
    } else {
        tracks_[slot] = WriterTrack();
    }
    WriterTrack& t = tracks_[slot];
    t.kind = kind;
    t.id = nextTrackId_++;
    return t;
}

void Mp4Writer::addVideoTrack(uint32_t width, uint32_t height, float fps, const char* entryType)
{
    WriterTrack& t = addTrack(1);
    t.timescale = kMovieTimescale;
    t.width = width;
    t.height = height;
    // Four bytes are copied whatever they hold, so the fifth stays zero and ends the string.
    std::memcpy(t.entryType, entryType, 4);
    hevc_ = std::memcmp(entryType, "hev1", 4) == 0 || std::memcmp(entryType, "hvc1", 4) == 0;
    t.descs.push_back(std::make_unique<ConfigRecord>());
    t.descs[0]->hevc = hevc_;
    // 25 fps gives 3600 ticks, which is also the fallback when the rate is not positive.
    uint32_t delta = fps > 0 ? (uint32_t)(90000.0f / fps) : 3600;
    // A run of zero samples is a placeholder: writeSample replaces it with the first real
    // duration, and writeTrak leaves it out of the file.
    t.stts.push_back({0, delta});
}

void Mp4Writer::addAudioTrack(int channels, uint32_t rate, uint32_t fixedSize, uint32_t initialDelta,
                              int objectType, const char* entryType)
{
    WriterTrack& t = addTrack(2);
    t.timescale = rate;
    t.sampleRate = rate;
    t.channels = channels;
    t.fixedSize = fixedSize;
    t.objectType = objectType;
    std::memcpy(t.entryType, entryType, 4);
    t.stts.push_back({0, initialDelta});
}

void Mp4Writer::addVps(const uint8_t* nal, size_t len)
{
    if (video_ >= 0)
        tracks_[video_].descs[0]->addVps(nal, len);
}

void Mp4Writer::addSps(const uint8_t* nal, size_t len)
{
    if (video_ >= 0)
        tracks_[video_].descs[0]->addSps(nal, len);
}

// Chooses the description that later samples use. The first two sets fill description 1; a later
// set already held there switches back to it. A second description is made on demand, and
// writeSample records the switch in stsc.
void Mp4Writer::addPps(const uint8_t* nal, size_t len)
{
    if (video_ < 0)
        return;
    WriterTrack& t = tracks_[video_];
    ConfigRecord& d1 = *t.descs[0];
    if (d1.pps.sets.size() < 2) {
        d1.pps.add(nal, len);
        return;
    }
    for (const auto& p : d1.pps.sets)
        if (p.size() == len && std::memcmp(p.data(), nal, len) == 0) {
            t.curDesc = 1;
            return;
        }
    if (len == d1.pps.sets[0].size()) {
        t.curDesc = 1;
        return;
    }
    if (t.descs.size() < 2) {
        auto d2 = std::make_unique<ConfigRecord>();
        d2->hevc = d1.hevc;
        d2->profileSet = d1.profileSet;
        d2->profile = d1.profile;
        d2->compat = d1.compat;
        d2->level = d1.level;
        d2->sps = d1.sps;
        d2->vps = d1.vps;  // an hvcC needs its VPS
        t.descs.push_back(std::move(d2));
    }
    ConfigRecord& d2 = *t.descs[1];
    if (d2.pps.sets.size() < 2)
        d2.pps.add(nal, len);
    // Samples after this PPS refer to it, so they use the description that holds it.
    t.curDesc = 2;
}

uint32_t Mp4Writer::audioFixedSize() const { return audio_ >= 0 ? tracks_[audio_].fixedSize : 0; }

// Must run before the odd-sized sample is written. After three frames of 42 bytes the table
// becomes {42, 42, 42}, and with fixedSize at 0 writeSample appends the next size itself.
void Mp4Writer::makeAudioSizesVariable()
{
    if (audio_ < 0)
        return;
    WriterTrack& t = tracks_[audio_];
    if (t.fixedSize == 0)
        return;
    t.sizes.assign(t.samples, t.fixedSize);
    t.fixedSize = 0;
}

// Tables and pos_ change only after the stream has taken the bytes without an error. A failed
// sample therefore leaves them as they were, and the next one is written over its partial bytes.
int Mp4Writer::writeSample(WriterTrack& t, const Piece* pieces, size_t n, uint32_t duration, int kind)
{
    // An earlier failure must not condemn this sample, so error() speaks for the latest attempt.
    stream_->clearError();
    error_ = 0;
    uint64_t size = 0;
    for (size_t i = 0; i < n; ++i)
        size += pieces[i].size;
    // Keeps the end of the sample within 32 bits, so the offset cast further down loses nothing.
    if (pos_ + size > kMaxFile) {
        error_ = -EFBIG;
        return -1;
    }
    int64_t at = stream_->tell();
    // A failed write can leave the stream away from pos_; without this seek the recorded offset
    // would not match the bytes.
    if (at != (int64_t)pos_ && stream_->seek((int64_t)pos_, 0) < 0) {
        error_ = -EIO;
        return -1;
    }
    for (size_t i = 0; i < n; ++i)
        stream_->write(pieces[i].data, pieces[i].size);
    if (stream_->error() < 0)
        return -1;
    uint32_t offset = (uint32_t)pos_;
    pos_ += size;
    ++t.samples;
    if (t.fixedSize == 0)
        t.sizes.push_back((uint32_t)size);
    // Equal neighbours share a run: durations 3600, 3600, 3000 become {2, 3600}, {1, 3000}.
    if (t.stts.size() == 1 && t.stts[0].first == 0)
        t.stts[0] = {1, duration};
    else if (t.stts.back().second == duration)
        ++t.stts.back().first;
    else
        t.stts.push_back({1, duration});
    if (t.kind == 1) {
        // samples has already been incremented, so sync sample numbers count from 1 as the stss
        // box requires.
        if (kind == 1)
            t.stss.push_back(t.samples);
        kinds_.push_back((uint8_t)kind);
        if (kind == 2)
            anyKind2_ = true;
    }
    mdatSize_ = std::max<uint64_t>(mdatSize_, pos_ - mdatStart_);
    uint32_t chunk = (uint32_t)t.offsets.size() + 1;
    t.offsets.push_back(offset);
    uint32_t desc = t.kind == 1 ? t.curDesc : 1;
    // One sample makes one chunk, so a new entry is needed only when the description changes.
    // Three samples with description 1 and a fourth with 2 give {1, 1, 1}, {4, 1, 2}.
    if (t.stsc.empty() || t.stsc.back()[1] != 1 || t.stsc.back()[2] != desc)
        t.stsc.push_back({chunk, 1, desc});
    return 1;
}

int Mp4Writer::writeVideoSample(const Piece* pieces, size_t n, uint32_t duration, int kind)
{
    if (video_ < 0)
        return -1;
    return writeSample(tracks_[video_], pieces, n, duration, kind);
}

int Mp4Writer::writeAudioSample(const uint8_t* data, size_t size, uint32_t duration)
{
    if (audio_ < 0)
        return -1;
    Piece p{data, size};
    return writeSample(tracks_[audio_], &p, 1, duration, 0);
}

// The inner braces end a box before its sibling begins. trak, mdia, minf and stbl stay open to the
// end of the method, and reverse destruction ends the innermost first.
void Mp4Writer::writeTrak(ByteStream& s, const WriterTrack& t, uint32_t delta) const
{
    BoxScope trak(s, "trak");
    {
        BoxScope tkhd(s, "tkhd", 0, 1);
        s.wb32(creation_);
        s.wb32(creation_);
        s.wb32(t.id);
        s.wb32(0);
        // In movie ticks of 1/90000 s, whereas mdhd below counts the same duration in the track's
        // own timescale.
        s.wb32(trackDuration(t));
        s.wb32(0);
        s.wb32(0);
        s.wb16(0);  // layer
        s.wb16(0);  // alternate group
        s.wb16(t.kind == 2 ? 0x0100 : 0);
        s.wb16(0);
        for (uint32_t m : kMatrix)
            s.wb32(m);
        // Width and height are 16.16 fixed point: 1920 is stored as 0x07800000.
        s.wb32(t.kind == 1 ? t.width << 16 : 0);
        s.wb32(t.kind == 1 ? t.height << 16 : 0);
    }
    BoxScope mdia(s, "mdia");
    {
        BoxScope mdhd(s, "mdhd", 0, 0);
        s.wb32(creation_);
        s.wb32(creation_);
        s.wb32(t.timescale);
        uint64_t d = t.mediaDuration();
        s.wb32(d > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)d);
        s.wb16(0);
        s.wb16(0);
    }
    {
        BoxScope hdlr(s, "hdlr", 0, 0);
        s.wb32(0);
        s.tag(t.kind == 1 ? "vide" : "soun");
        s.wb32(0);
        s.wb32(0);
        s.wb32(0);
        const char* name = t.kind == 1 ? "ZQ Video Media Handler" : "ZQ Sound Media Handler";
        // The extra byte is the terminating zero that ends the handler name.
        s.write(reinterpret_cast<const uint8_t*>(name), std::strlen(name) + 1);
    }
    BoxScope minf(s, "minf");
    if (t.kind == 1) {
        BoxScope vmhd(s, "vmhd", 0, 1);
        s.wb16(0);
        s.wb16(0);
        s.wb16(0);
        s.wb16(0);
    } else {
        BoxScope smhd(s, "smhd", 0, 0);
        s.wb16(0);
        s.wb16(0);
    }
    {
        BoxScope dinf(s, "dinf");
        BoxScope dref(s, "dref", 0, 0);
        s.wb32(1);
        // Flag 1 says the media lies in this same file, so no address follows.
        BoxScope url(s, "url ", 0, 1);
    }
    BoxScope stbl(s, "stbl");
    {
        BoxScope stsd(s, "stsd", 0, 0);
        if (t.kind == 1) {
            // The third stsc value is a 1-based index into these entries, so descs must keep its
            // order.
            s.wb32((uint32_t)t.descs.size());
            for (const auto& d : t.descs) {
                BoxScope entry(s, t.entryType);
                for (int i = 0; i < 6; ++i)
                    s.w8(0);
                s.wb16(1);
                for (int i = 0; i < 16; ++i)
                    s.w8(0);
                s.wb16((uint16_t)t.width);
                s.wb16((uint16_t)t.height);
                s.wb32(0x00480000);
                s.wb32(0x00480000);
                s.wb32(0);
                s.wb16(1);
                bool avc = std::memcmp(t.entryType, "avc1", 4) == 0;
                bool hevc = std::memcmp(t.entryType, "hvc1", 4) == 0 || std::memcmp(t.entryType, "hev1", 4) == 0;
                // A length byte, the text, then zero padding to 32 bytes. For AVC the newline
                // counts too, so the length is 11 and 20 zeros follow.
                uint8_t name[32] = {0};
                const char* cname = avc ? "\nAVC Coding" : hevc ? "\nHEVC Coding" : "";
                size_t clen = std::strlen(cname);
                name[0] = (uint8_t)clen;
                std::memcpy(name + 1, cname, std::min<size_t>(clen, 31));
                s.write(name, 32);
                s.wb16(0x0018);
                s.wb16(0xFFFF);
                if (avc) {
                    BoxScope c(s, "avcC");
                    writeAvcC(s, *d);
                } else if (hevc) {
                    BoxScope c(s, "hvcC");
                    writeHvcC(s, *d);
                }
            }
        } else {
            s.wb32(1);
            BoxScope entry(s, t.entryType);
            for (int i = 0; i < 6; ++i)
                s.w8(0);
            s.wb16(1);
            for (int i = 0; i < 8; ++i)
                s.w8(0);
            s.wb16((uint16_t)t.channels);
            s.wb16(16);
            s.wb32(0);
            // The 16.16 field has room for 16 integer bits, so 44100 becomes 0xAC440000; mdhd
            // carries the full rate as its timescale.
            s.wb32((t.sampleRate & 0xFFFF) << 16);
            if (std::memcmp(t.entryType, "mp4a", 4) == 0) {
                BoxScope esds(s, "esds");
                // writeEsds writes version and flags itself
                writeEsds(s, t.id, t.objectType, t.channels, t.sampleRate);
            }
        }
    }
    {
        BoxScope stts(s, "stts", 0, 0);
        // The count must match the entries written below, and both loops skip the empty
        // placeholder.
        uint32_t n = 0;
        for (const auto& r : t.stts)
            if (r.first)
                ++n;
        s.wb32(n);
        for (const auto& r : t.stts)
            if (r.first) {
                s.wb32(r.first);
                s.wb32(r.second);
            }
    }
    // Audio samples never enter stss, and a track without this box is read as having sync samples
    // throughout.
    if (!t.stss.empty()) {
        BoxScope stss(s, "stss", 0, 0);
        s.wb32((uint32_t)t.stss.size());
        for (uint32_t v : t.stss)
            s.wb32(v);
    }
    {
        BoxScope stsc(s, "stsc", 0, 0);
        s.wb32((uint32_t)t.stsc.size());
        for (const auto& e : t.stsc) {
            s.wb32(e[0]);
            s.wb32(e[1]);
            s.wb32(e[2]);
        }
    }
    {
        BoxScope stsz(s, "stsz", 0, 0);
        s.wb32(t.fixedSize);
        if (t.fixedSize) {
            // No size table exists in this case, so the sample count comes from the stts runs, to
            // which each sample adds one.
            uint32_t n = 0;
            for (const auto& r : t.stts)
                n += r.first;
            s.wb32(n);
        } else {
            s.wb32((uint32_t)t.sizes.size());
            for (uint32_t v : t.sizes)
                s.wb32(v);
        }
    }
    {
        BoxScope stco(s, "stco", 0, 0);
        s.wb32((uint32_t)t.offsets.size());
        for (uint32_t v : t.offsets)
            s.wb32(v + delta);
    }
}

// delta changes values in stco but no box length, so builds from the same tables have the same
// size. faststart depends on this: it takes the shift from one build and writes another.
std::vector<uint8_t> Mp4Writer::buildMoov(uint32_t delta) const
{
    auto s = std::make_unique<ByteStream>(std::make_unique<MemTarget>(), true, 1 << 16);
    {
        BoxScope moov(*s, "moov");
        {
            BoxScope mvhd(*s, "mvhd", 0, 0);
            uint32_t modification = (uint32_t)((uint64_t)std::time(nullptr) + 2082844800ull);
            s->wb32(creation_);
            s->wb32(modification);
            s->wb32(kMovieTimescale);
            uint32_t dur = 0;
            for (const auto& t : tracks_)
                dur = std::max(dur, trackDuration(t));
            s->wb32(dur);
            s->wb32(0x00010000);
            s->wb16(0x0100);
            for (int i = 0; i < 10; ++i)
                s->w8(0);
            for (uint32_t m : kMatrix)
                s->wb32(m);
            for (int i = 0; i < 6; ++i)
                s->wb32(0);
            s->wb32((uint32_t)tracks_.size() + 1);
        }
        // One byte per video sample, in sample order, stored only if some sample had kind 2.
        if (!kinds_.empty() && anyKind2_) {
            BoxScope udta(*s, "udta", 0, 0);
            s->wb32(0);
            s->wb32((uint32_t)kinds_.size());
            s->write(kinds_.data(), kinds_.size());
        }
        for (const auto& t : tracks_)
            writeTrak(*s, t, delta);
    }
    // Buffered bytes must reach the memory target before its contents are taken.
    s->flush();
    return static_cast<MemTarget*>(s->target())->take();
}

// Opens a hole of the moov's size behind the ftyp by moving the rest of the file back. A false
// return comes before any media has moved, so close can still put the moov at the end; on success,
// moov holds the shifted version.
bool Mp4Writer::faststart(std::vector<uint8_t>& moov)
{
    const uint32_t m = (uint32_t)moov.size();
    const uint64_t end = pos_;
    // The shifted file must also end within 32 bits, or the moved chunk offsets would wrap.
    if (path_.empty() || end + m > kMaxFile)
        return false;
    std::vector<uint8_t> a, b;
    try {
        a.resize(m);
        b.resize(m);
    } catch (...) {
        return false;
    }
    // The second handle reads from the file itself, so samples still buffered here have to be
    // there first.
    stream_->flush();
    auto reader = ByteStream::openFile(path_.c_str(), kRead);
    if (!reader)
        return false;
    // Claim the room first: when the disk cannot hold M more bytes, nothing
    // has been moved yet and the moov still goes at the end.
    stream_->clearError();
    stream_->seek((int64_t)end, 0);
    stream_->write(a.data(), m);
    stream_->flush();
    if (stream_->error() < 0) {
        stream_->clearError();
        return false;
    }
    int64_t rpos = kFtypSize;
    stream_->seek(kFtypSize + m, 0);
    reader->seek(rpos, 0);
    size_t got = reader->read(a.data(), std::min<uint64_t>(m, end - rpos));
    rpos += (int64_t)got;
    while (got > 0) {
        // Writing a chunk M bytes further on covers the source of the next one, so that is read
        // first. With M = 1000 and media from 36 to 2536, bytes 1036 to 2036 go into b before a
        // lands on them; the last 500 end at 3536.
        size_t next = rpos < (int64_t)end ? reader->read(b.data(), std::min<uint64_t>(m, end - rpos)) : 0;
        rpos += (int64_t)next;
        stream_->write(a.data(), got);
        std::swap(a, b);
        got = next;
    }
    stream_->flush();
    // Every chunk now lies M bytes further on.
    moov = buildMoov(m);
    // The new moov fills exactly the M bytes up to the moved mdat header, which already carries
    // the size patched by close.
    stream_->seek(kFtypSize, 0);
    stream_->write(moov.data(), moov.size());
    stream_->flush();
    return true;
}

// Ends the writer's life: stream_ is gone afterwards, so no sample may follow. Errors from earlier
// samples are cleared first, so the result covers only the closing steps; the packager remembers
// sample failures in mp4WriteFailed.
bool Mp4Writer::close()
{
    ByteStream& s = *stream_;
    s.clearError();
    // mdat size (its header's first four bytes), then back to the end.
    s.seek(mdatStart_, 0);
    s.wb32((uint32_t)std::min<uint64_t>(mdatSize_, 0xFFFFFFFFull));
    s.seek((int64_t)pos_, 0);

    std::vector<uint8_t> moov = buildMoov(0);
    bool placed = false;
    if (moovWord_ == 0x80000000u) {
        placed = faststart(moov);
        if (!placed)
            moov = buildMoov(0);
    } else if (moovWord_ != 0) {
        uint64_t gap = mdatStart_ - kFtypSize;
        uint64_t m = moov.size();
        // The moov must fill the gap exactly or leave at least eight bytes for a free box header.
        // In a gap of 131364, a moov of 131356 fits but one of 131360 leaves four bytes and goes
        // to the end, with the first free box still covering the gap.
        if (m == gap || m + 8 <= gap) {
            s.seek(kFtypSize, 0);
            s.write(moov.data(), moov.size());
            if (m != gap) {
                s.wb32((uint32_t)(gap - m));
                s.tag("free");
            }
            placed = true;
        }
    }
    if (!placed) {
        // At the end, never over media data.
        s.seek((int64_t)pos_, 0);
        s.write(moov.data(), moov.size());
    }
    s.flush();
    // Read after the flush, so late write errors count, and before the reset, which leaves s
    // dangling.
    bool ok = s.error() == 0;
    stream_.reset();
    return ok;
}

}  // namespace qmp4

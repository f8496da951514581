// MP4 writer: ftyp and mdat header at open, samples appended to the mdat
// while the sample tables grow in memory, the moov written at close (at the
// end, into a reserved gap, or at the front after shifting the media data).
#pragma once

#include "bytestream.h"
#include "codec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmp4 {

struct Piece {
    const uint8_t* data;
    size_t size;
};

struct WriterTrack {
    int kind = 0;  // 1 video, 2 audio
    uint32_t id = 0;
    uint32_t timescale = 0;
    uint32_t width = 0, height = 0;
    char entryType[5] = {0, 0, 0, 0, 0};
    std::vector<std::unique_ptr<ConfigRecord>> descs;  // video: one or two
    uint32_t curDesc = 1;
    int channels = 0;
    uint32_t sampleRate = 0;
    int objectType = 0;
    uint32_t fixedSize = 0;  // 0: per-sample sizes
    std::vector<std::pair<uint32_t, uint32_t>> stts;  // (count, delta)
    std::vector<uint32_t> stss;
    std::vector<std::array<uint32_t, 3>> stsc;  // first chunk, samples per chunk, description
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> offsets;
    uint32_t samples = 0;
    uint64_t mediaDuration() const;
};

class Mp4Writer {
public:
    static std::unique_ptr<Mp4Writer> open(const char* path, uint32_t moovWord);
    // A writer over any stream (tests).
    static std::unique_ptr<Mp4Writer> open(std::unique_ptr<ByteStream> stream, uint32_t moovWord);
    ~Mp4Writer();

    void addVideoTrack(uint32_t width, uint32_t height, float fps, const char* entryType);
    void addAudioTrack(int channels, uint32_t rate, uint32_t fixedSize, uint32_t initialDelta, int objectType,
                       const char* entryType);
    bool hasVideo() const { return video_ >= 0; }
    bool hasAudio() const { return audio_ >= 0; }
    bool isHevc() const { return hevc_; }

    void addVps(const uint8_t* nal, size_t len);
    void addSps(const uint8_t* nal, size_t len);
    void addPps(const uint8_t* nal, size_t len);

    // 1, or -1 when the write failed (error() tells why).
    int writeVideoSample(const Piece* pieces, size_t n, uint32_t duration, int kind);
    int writeAudioSample(const uint8_t* data, size_t size, uint32_t duration);
    // An audio frame of another size than the fixed one: per-sample sizes from now on.
    void makeAudioSizesVariable();
    uint32_t audioFixedSize() const;

    int error() const { return error_ ? error_ : stream_->error(); }
    uint32_t position() const { return (uint32_t)pos_; }

    // Writes the moov and releases the file. Returns false when the file could not be completed.
    bool close();

    // The moov as it would be written with every chunk offset moved by delta.
    std::vector<uint8_t> buildMoov(uint32_t delta) const;
    const WriterTrack* videoTrack() const { return video_ >= 0 ? &tracks_[video_] : nullptr; }
    const WriterTrack* audioTrack() const { return audio_ >= 0 ? &tracks_[audio_] : nullptr; }

    ByteStream* stream() { return stream_.get(); }

private:
    Mp4Writer() = default;
    bool writeHead();
    int writeSample(WriterTrack& t, const Piece* pieces, size_t n, uint32_t duration, int kind);
    WriterTrack& addTrack(int kind);
    bool faststart(std::vector<uint8_t>& moov);
    void writeTrak(ByteStream& s, const WriterTrack& t, uint32_t delta) const;

    std::unique_ptr<ByteStream> stream_;
    std::string path_;
    uint32_t moovWord_ = 0;
    uint32_t mdatStart_ = 0;
    uint64_t mdatSize_ = 8;
    uint64_t pos_ = 0;
    uint32_t creation_ = 0;
    uint32_t nextTrackId_ = 1;
    std::vector<WriterTrack> tracks_;
    int video_ = -1, audio_ = -1;
    bool hevc_ = false;
    bool anyKind2_ = false;
    std::vector<uint8_t> kinds_;
    int error_ = 0;
};

}  // namespace qmp4

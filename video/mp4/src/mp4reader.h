// MP4 reader: parses the moov once and hands out samples by number.
#pragma once

#include "bytestream.h"
#include "codec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmp4 {

struct ReaderTrack {
    int kind = 0;  // 1 video, 2 audio, 0 other
    uint32_t id = 0;
    uint32_t timescale = 0;
    uint64_t mediaDuration = 0;
    uint32_t width = 0, height = 0;
    char entryType[5] = {0, 0, 0, 0, 0};
    std::vector<uint8_t> config;  // avcC/hvcC payload
    int channels = 0;
    uint32_t sampleRate = 0;
    EsdsInfo esds;
    std::vector<std::pair<uint32_t, uint32_t>> stts;
    std::vector<uint32_t> stss;
    bool hasStss = false;
    std::vector<std::array<uint32_t, 3>> stsc;
    uint32_t fixedSize = 0;
    uint32_t stszCount = 0;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> chunkOffsets;

    // Built after parsing.
    uint32_t frames = 0;
    uint64_t fileSize = 0;
    std::vector<uint64_t> offsets;  // per sample
    std::vector<uint64_t> times;    // per sample plus one, in ms
    uint32_t sampleSize(uint32_t n) const;  // n from 1
    bool isSync(uint32_t n) const;
    uint32_t largestSample() const;
};

struct Movie {
    uint32_t timescale = 0;
    uint64_t duration = 0;
    std::vector<ReaderTrack> tracks;
    std::vector<uint8_t> kinds;
    bool hasMoov = false;
    int video = -1, audio = -1;
};

// Parses the top level and the moov of a stream of `size` bytes. False when
// no moov was found. Never reads beyond a box's end or the file's size.
bool parseMovie(ByteStream& s, int64_t size, Movie& movie);

// Builds the per-sample offset and time tables; every count is bounded by
// the tables and the file size.
void finishTrack(ReaderTrack& t, int64_t fileSize);

// Walks four-byte length prefixes and replaces them by start codes. Returns
// false on a length with its top bit set or beyond the sample. With
// clampLast, a last NAL unit cut short keeps the bytes that exist.
bool lengthsToStartCodes(uint8_t* p, size_t n, bool hevc, bool* hasParams, bool clampLast = false);

// Parameter sets of an avcC/hvcC in Annex-B form.
std::vector<uint8_t> configToAnnexB(const std::vector<uint8_t>& config, bool hevc);

}  // namespace qmp4

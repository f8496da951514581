// Codec-level helpers: parameter-set lists and the avcC/hvcC records built
// from them, esds with its AudioSpecificConfig, ADTS headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qmp4 {

class ByteStream;

constexpr size_t kMaxParamSets = 160;  // the lists keep a one-byte count

struct ParamList {
    std::vector<std::vector<uint8_t>> sets;
    // false when the set was already there, is empty/too long, or the list is full
    bool add(const uint8_t* nal, size_t len);
};

struct ConfigRecord {
    bool hevc = false;
    bool profileSet = false;
    uint8_t profile = 0, compat = 0, level = 0;
    ParamList vps;
    std::shared_ptr<ParamList> sps = std::make_shared<ParamList>();
    ParamList pps;

    void addVps(const uint8_t* nal, size_t len) { vps.add(nal, len); }
    void addSps(const uint8_t* nal, size_t len);
};

void writeAvcC(ByteStream& s, const ConfigRecord& rec);
// 0, or -1 when no hvcC content could be made (nothing written).
int writeHvcC(ByteStream& s, const ConfigRecord& rec);

// Removes emulation-prevention bytes (00 00 03 -> 00 00).
std::vector<uint8_t> unescapeRbsp(const uint8_t* p, size_t n);

int sampleRateIndex(uint32_t rate);
uint32_t sampleRateOf(int index);  // 0 for 13..15

// AudioSpecificConfig (2 bytes written).
void makeAudioSpecificConfig(uint8_t out[2], int objectType, uint32_t rate, int channels);

struct EsdsInfo {
    int objectType = 0;
    int sfIndex = 0;
    uint32_t sampleRate = 0;
    int channels = 0;
    bool valid = false;
};

void writeEsds(ByteStream& s, uint32_t esId, int objectType, int channels, uint32_t rate);
// Parses the payload of an esds box (after its header), bounded by len.
EsdsInfo parseEsds(const uint8_t* p, size_t len);

struct AdtsHeader {
    int objectType = 0;
    int sfIndex = 0;
    uint32_t sampleRate = 0;
    int channels = 0;
    bool protectionAbsent = true;
    int blocks = 1;
    int samples = 1024;
    uint32_t bitRate = 0;
    int frameLength = 0;
    int headerLength = 7;  // 9 when a CRC follows
};

// Writes a 7-byte header (no CRC) for a payload of payloadLen bytes.
void writeAdts(uint8_t out[7], int objectType, int sfIndex, int channels, int payloadLen);
// Frame length (>= 7) or -1 no syncword / too short, -3 bad rate index, -4 frame length below 7.
int parseAdts(const uint8_t* p, size_t len, AdtsHeader& h);

}  // namespace qmp4

/*
 * Builds and parses the codec configuration that MP4 sample entries carry: avcC and hvcC records
 * from collected parameter sets, and esds descriptors and ADTS headers for AAC. Parameter sets are
 * gathered first, without duplicates, and then written in one go. For hvcC each set is also
 * unescaped and parsed bit by bit, and its values are merged into one summary that fills the fixed
 * fields before the original bytes are copied behind it. The audio half shares one sample rate
 * table and the bit reader and writer, and its parsers check lengths before they use what they
 * read.
 */
#include "codec.h"

#include "bytestream.h"

#include <algorithm>
#include <cstring>

namespace qmp4 {

bool ParamList::add(const uint8_t* nal, size_t len)
{
    // Both record writers store a set's length in 16 bits, so a longer one could not be
    // represented.
    if (!nal || len == 0 || len > 0xFFFF)
        return false;
    // Encoders often repeat their parameter sets; an identical copy is not stored and reports
    // false, just like a refused one.
    for (const auto& s : sets)
        if (s.size() == len && std::memcmp(s.data(), nal, len) == 0)
            return false;
    if (sets.size() >= kMaxParamSets)
        return false;
    sets.emplace_back(nal, nal + len);
    return true;
}

void ConfigRecord::addSps(const uint8_t* nal, size_t len)
{
    // The first AVC SPS that is newly stored and has at least four bytes fixes the profile, and
    // later ones leave it alone. Byte 0 is the NAL header; the three fields follow it.
    if (sps->add(nal, len) && !hevc && !profileSet && len >= 4) {
        profile = nal[1];
        compat = nal[2];
        level = nal[3];
        profileSet = true;
    }
}

void writeAvcC(ByteStream& s, const ConfigRecord& rec)
{
    s.w8(1);
    if (rec.profileSet) {
        s.w8(rec.profile);
        s.w8(rec.compat);
        s.w8(rec.level);
    } else {
        // Without a usable SPS the record states Baseline profile at level 1.3.
        s.w8(0x42);
        s.w8(0xC0);
        s.w8(13);
    }
    // Six reserved one bits, then 3 for the NAL length size minus one: samples carry four-byte
    // lengths.
    s.w8(0xFF);
    // avcC holds at most 31 SPS in its five-bit count.
    size_t nsps = std::min<size_t>(rec.sps->sets.size(), 31);
    // The top three bits are reserved and set, so two sets give 0xE2.
    s.w8((uint8_t)(0xE0 | nsps));
    for (size_t i = 0; i < nsps; ++i) {
        s.wb16((uint16_t)rec.sps->sets[i].size());
        s.write(rec.sps->sets[i].data(), rec.sps->sets[i].size());
    }
    s.w8((uint8_t)rec.pps.sets.size());
    for (const auto& p : rec.pps.sets) {
        s.wb16((uint16_t)p.size());
        s.write(p.data(), p.size());
    }
}

// Removes the emulation prevention bytes that keep start codes out of a NAL unit: 00 00 03 01
// becomes 00 00 01. Field positions are only right after this step.
std::vector<uint8_t> unescapeRbsp(const uint8_t* p, size_t n)
{
    std::vector<uint8_t> out;
    out.reserve(n);
    int zeros = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] == 3) {
            // Counting starts afresh after a removed byte, so 00 00 03 00 00 03 loses both 03
            // bytes.
            zeros = 0;
            continue;
        }
        out.push_back(p[i]);
        zeros = p[i] == 0 ? zeros + 1 : 0;
    }
    return out;
}

namespace {

// Bits read past the end count as 1, so a short NAL unit cannot loop forever
// in ue(v) (it ends with a large value that the callers bound).
struct HBits {
    // Only a reference is held, so the vector must outlive the reader.
    const std::vector<uint8_t>& d;
    size_t pos = 0;
    explicit HBits(const std::vector<uint8_t>& v) : d(v) {}
    uint32_t bit()
    {
        if (pos >= d.size() * 8) {
            // The position keeps moving past the end, which is how overrun() can tell that data
            // was missing.
            ++pos;
            return 1;
        }
        uint32_t b = (d[pos >> 3] >> (7 - (pos & 7))) & 1;
        ++pos;
        return b;
    }
    uint64_t bits(int n)
    {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 1 | bit();
        return v;
    }
    void skip(size_t n) { pos += n; }
    // Reads an Exp-Golomb code: count the leading zeros, then take that many bits after the one.
    // 00101 has two zeros and the suffix 01, giving 4 - 1 + 1 = 4. Wholly past the end the first
    // bit reads as 1, so the result is 0.
    uint32_t ue()
    {
        int lz = 0;
        while (bit() == 0 && lz < 32)
            ++lz;
        // Thirty-two zeros or more cannot give a 32-bit result, so the largest value stands for an
        // invalid code and fails the range checks made on counts.
        if (lz >= 32)
            return 0xFFFFFFFFu;
        return (uint32_t)((1ull << lz) - 1 + bits(lz));
    }
    bool overrun() const { return pos > d.size() * 8; }
};

// Summary of all parameter sets in one record. The two flag masks start with all bits set because
// each set is ANDed into them. minSpatial starts one above the largest accepted value, which marks
// it as not given. The arrays point at NAL units owned by the ConfigRecord.
struct Hvcc {
    uint8_t profileSpace = 0, tier = 0, profileIdc = 0;
    uint32_t compatFlags = 0xFFFFFFFF;
    uint64_t constraintFlags = 0xFFFFFFFFFFFFull;
    uint8_t levelIdc = 0;
    uint32_t minSpatial = 4097;
    uint8_t parallelism = 0;
    uint8_t chroma = 0, lumaDepth = 0, chromaDepth = 0;
    uint8_t temporalLayers = 0;
    uint8_t temporalNested = 0;
    struct Array {
        uint8_t type;
        std::vector<const std::vector<uint8_t>*> nals;
    };
    std::vector<Array> arrays;
    size_t count(uint8_t type) const
    {
        for (const auto& a : arrays)
            if (a.type == type)
                return a.nals.size();
        return 0;
    }
};

// Merges one profile, tier and level block so that the summary covers every set: the highest
// profile and tier are kept, and only those compatibility and constraint flags that all sets
// share.
void mergePtl(Hvcc& h, HBits& b, int maxSubLayersMinus1)
{
    uint8_t space = (uint8_t)b.bits(2);
    uint8_t tier = (uint8_t)b.bits(1);
    uint8_t idc = (uint8_t)b.bits(5);
    uint32_t compat = (uint32_t)b.bits(32);
    uint64_t constraint = b.bits(48);
    uint8_t level = (uint8_t)b.bits(8);
    h.profileSpace = space;
    // Levels compare only within a tier, so a higher tier brings its own level: tier 0 level 120
    // followed by tier 1 level 93 gives 93. h.tier must still hold the old value here.
    if (tier > h.tier)
        h.levelIdc = level;
    else
        h.levelIdc = std::max(h.levelIdc, level);
    h.tier = std::max(h.tier, tier);
    h.profileIdc = std::max(h.profileIdc, idc);
    h.compatFlags &= compat;
    h.constraintFlags &= constraint;
    // Sub-layer parts are skipped.
    uint8_t profPresent[8] = {0}, levelPresent[8] = {0};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        profPresent[i] = (uint8_t)b.bits(1);
        levelPresent[i] = (uint8_t)b.bits(1);
    }
    // When there are sub-layers, the flag pairs are padded to eight. With two sub-layers that is 4
    // bits of flags and 12 bits of padding.
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            b.skip(2);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        // A sub-layer profile has the same layout as the general one: 2 + 1 + 5 + 32 + 48 = 88
        // bits.
        if (profPresent[i])
            b.skip(88);
        if (levelPresent[i])
            b.skip(8);
    }
}

void parseVps(Hvcc& h, HBits& b)
{
    b.skip(16);  // NAL header
    // Id (4), two base layer flags and the layer count (6).
    b.skip(12);
    int maxSub = (int)b.bits(3);
    h.temporalLayers = std::max<uint8_t>(h.temporalLayers, (uint8_t)(maxSub + 1));
    // The temporal nesting flag and 16 reserved bits.
    b.skip(17);
    mergePtl(h, b, maxSub);
}


// Nothing is kept from the scaling lists, but they have to be walked code by code because their
// length is only known by reading them. The largest size has two lists instead of six, hence the
// step of 3.
void skipScalingListData(HBits& b)
{
    for (int sizeId = 0; sizeId < 4; ++sizeId)
        for (int matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            if (!b.bit()) {
                b.ue();  // scaling_list_pred_matrix_id_delta
            } else {
                // Size 0 has 16 coefficients and size 1 has 64; larger sizes are capped at 64.
                int coefNum = std::min(64, 1 << (4 + (sizeId << 1)));
                if (sizeId > 1)
                    b.ue();  // scaling_list_dc_coef_minus8 (se, same length)
                for (int i = 0; i < coefNum; ++i)
                    b.ue();  // scaling_list_delta_coef
            }
        }
}

// false when the set is out of range (the parse of that SPS then stops).
bool skipShortTermRefPicSet(HBits& b, unsigned idx, unsigned numDeltaPocs[64])
{
    // The first set has nothing to be predicted from, so its flag is not in the stream and must
    // not be read.
    if (idx != 0 && b.bit()) {  // inter_ref_pic_set_prediction_flag
        b.bit();   // delta_rps_sign
        b.ue();    // abs_delta_rps_minus1
        numDeltaPocs[idx] = 0;
        // A predicted set has one entry for each picture of the previous set plus one more, so a
        // previous count of 2 means three rounds. The kept entries must be counted because the
        // next predicted set depends on that number.
        for (unsigned j = 0; j <= numDeltaPocs[idx - 1]; ++j) {
            unsigned used = b.bit();
            unsigned useDelta = used ? 0 : b.bit();
            if (used || useDelta)
                ++numDeltaPocs[idx];
        }
        return numDeltaPocs[idx] <= 32;
    }
    uint32_t neg = b.ue(), pos = b.ue();
    // The limit bounds the loop below when the counts come from damaged data.
    if (neg > 16 || pos > 16)
        return false;
    numDeltaPocs[idx] = neg + pos;
    for (uint32_t i = 0; i < neg + pos; ++i) {
        b.ue();   // delta_poc_minus1
        b.bit();  // used_by_curr_pic_flag
    }
    return true;
}

bool skipSubLayerHrd(HBits& b, unsigned cpbCnt, bool subPic)
{
    for (unsigned i = 0; i < cpbCnt; ++i) {
        b.ue();
        b.ue();
        if (subPic) {
            b.ue();
            b.ue();
        }
        b.bit();
    }
    return !b.overrun();
}

// Steps over the HRD parameters, which sit in front of the one VUI field that is wanted. False
// means that a count was out of range or the data ran out, and the position is then meaningless.
bool skipHrd(HBits& b, int maxSubLayersMinus1)
{
    unsigned nal = b.bit(), vcl = b.bit();
    bool subPic = false;
    if (nal || vcl) {
        subPic = b.bit();
        if (subPic)
            b.skip(19);
        b.skip(8);
        if (subPic)
            b.skip(4);
        b.skip(15);
    }
    for (int i = 0; i <= maxSubLayersMinus1; ++i) {
        unsigned general = b.bit();
        // A rate that is fixed in general is also fixed within the sequence, so the second flag is
        // absent from the stream.
        unsigned within = general ? 1 : b.bit();
        unsigned lowDelay = 0;
        if (within)
            b.ue();  // elemental_duration_in_tc_minus1
        else
            lowDelay = b.bit();
        unsigned cpbCnt = 1;
        // The count is only present without low delay; otherwise there is a single entry.
        if (!lowDelay) {
            uint32_t c = b.ue();
            if (c > 31)
                return false;
            cpbCnt = c + 1;
        }
        if (nal && !skipSubLayerHrd(b, cpbCnt, subPic))
            return false;
        if (vcl && !skipSubLayerHrd(b, cpbCnt, subPic))
            return false;
    }
    return true;
}

// Only min_spatial_segmentation_idc is kept. Each field before it is optional or variable in
// length, so all of them must be consumed exactly to reach it.
void parseVui(Hvcc& h, HBits& b, int maxSubLayersMinus1)
{
    if (b.bit() && b.bits(8) == 255)  // aspect ratio, extended SAR
        b.skip(32);
    if (b.bit())  // overscan info
        b.skip(1);
    if (b.bit()) {  // video signal type
        b.skip(4);
        if (b.bit())
            b.skip(24);
    }
    if (b.bit()) {  // chroma location
        b.ue();
        b.ue();
    }
    b.skip(3);  // neutral chroma, field seq, frame field info
    if (b.bit()) {  // default display window
        b.ue(); b.ue(); b.ue(); b.ue();
    }
    if (b.bit()) {  // timing info
        b.skip(64);
        if (b.bit())
            b.ue();
        if (b.bit() && !skipHrd(b, maxSubLayersMinus1))
            return;
    }
    if (b.bit()) {  // bitstream restriction
        b.skip(3);
        uint32_t mss = b.ue();
        // The smallest value of all SPS is kept, and one read past the end is ignored.
        if (!b.overrun() && mss < h.minSpatial)
            h.minSpatial = mss;
    }
}

// The SPS after the bit depths, up to the VUI's min_spatial_segmentation_idc.
void parseSpsRest(Hvcc& h, HBits& b, int maxSub)
{
    uint32_t log2MaxPocLsb = b.ue() + 4;
    if (log2MaxPocLsb > 16)
        return;
    unsigned orderingAll = b.bit();
    // If the values are not sent for every sub-layer, they come once, for the highest: with maxSub
    // 2 that is one round instead of three.
    for (int i = orderingAll ? 0 : maxSub; i <= maxSub; ++i) {
        b.ue();
        b.ue();
        b.ue();
    }
    for (int i = 0; i < 6; ++i)
        b.ue();  // coding/transform block sizes and hierarchy depths
    if (b.bit() && b.bit())  // scaling list enabled, data present
        skipScalingListData(b);
    b.skip(2);  // amp, sample adaptive offset
    if (b.bit()) {  // PCM
        b.skip(8);
        b.ue();
        b.ue();
        b.skip(1);
    }
    uint32_t numSets = b.ue();
    // Besides being the allowed maximum, this is the size of numDeltaPocs, so the check must come
    // before the loop.
    if (numSets > 64)
        return;  // out of range: this SPS gives nothing more
    unsigned numDeltaPocs[64] = {0};
    for (uint32_t i = 0; i < numSets; ++i)
        if (!skipShortTermRefPicSet(b, i, numDeltaPocs) || b.overrun())
            return;
    if (b.bit()) {  // long-term reference pictures
        uint32_t n = b.ue();
        if (n > 32)
            return;
        // Each entry is a picture order count of log2MaxPocLsb bits and one flag, which is why
        // that width was kept.
        for (uint32_t i = 0; i < n; ++i)
            b.skip(log2MaxPocLsb + 1);
    }
    b.skip(2);  // temporal MVP, strong intra smoothing
    if (b.bit() && !b.overrun())
        parseVui(h, b, maxSub);
}

void parseSps(Hvcc& h, HBits& b)
{
    b.skip(16);
    b.skip(4);  // sps_video_parameter_set_id
    int maxSub = (int)b.bits(3);
    h.temporalLayers = std::max<uint8_t>(h.temporalLayers, (uint8_t)(maxSub + 1));
    h.temporalNested = (uint8_t)b.bits(1);
    mergePtl(h, b, maxSub);
    b.ue();  // sps_seq_parameter_set_id
    uint32_t chroma = b.ue();
    h.chroma = (uint8_t)(chroma & 3);
    // Only 4:4:4 carries the separate colour plane flag.
    if (chroma == 3)
        b.skip(1);
    b.ue();  // width
    b.ue();  // height
    if (b.bit()) {  // conformance window
        b.ue(); b.ue(); b.ue(); b.ue();
    }
    // The stream stores the depth minus 8, and hvcC keeps it in the same form in three bits, so
    // 10-bit video gives 2.
    h.lumaDepth = (uint8_t)(b.ue() & 7);
    h.chromaDepth = (uint8_t)(b.ue() & 7);
    parseSpsRest(h, b, maxSub);
}

void parsePps(Hvcc& h, HBits& b)
{
    b.skip(16);
    b.ue();  // pps id
    b.ue();  // sps id
    b.skip(7);  // dependent slices, output flag present, extra slice header bits (3), sign hiding, cabac init
    b.ue();
    b.ue();
    b.ue();  // init_qp_minus26 (se, same length)
    b.skip(2);  // constrained intra, transform skip
    if (b.bit())
        b.ue();  // diff_cu_qp_delta_depth
    b.ue();  // cb qp offset
    b.ue();  // cr qp offset
    b.skip(4);  // slice chroma qp offsets, weighted pred, weighted bipred, transquant bypass
    // Tiles and wavefront rows decide the parallelism type: 1 for slices, 2 for tiles, 3 for
    // wavefront, and 0 when both are in use. With several PPS the last one parsed decides.
    uint32_t tiles = b.bit();
    uint32_t sync = b.bit();
    if (tiles && sync)
        h.parallelism = 0;
    else if (sync)
        h.parallelism = 3;
    else if (tiles)
        h.parallelism = 2;
    else
        h.parallelism = 1;
}

}  // namespace

// Parses and groups all sets before the first byte is written, so a result of -1 leaves the stream
// untouched. rec must stay unchanged meanwhile, as the arrays point into it.
int writeHvcC(ByteStream& s, const ConfigRecord& rec)
{
    Hvcc h;
    auto addNal = [&](const std::vector<uint8_t>& nal) {
        if (nal.size() < 2)
            return;
        // The type is in bits 1 to 6 of the first byte: 0x42 gives 33, an SPS. VPS, SPS, PPS and
        // the two SEI types are accepted.
        uint8_t type = (nal[0] >> 1) & 0x3F;
        if (type != 32 && type != 33 && type != 34 && type != 39 && type != 40)
            return;
        // The unescaped copy serves parsing only; the record gets the original bytes.
        std::vector<uint8_t> rbsp = unescapeRbsp(nal.data(), nal.size());
        HBits b(rbsp);
        if (type == 32)
            parseVps(h, b);
        else if (type == 33)
            parseSps(h, b);
        else if (type == 34)
            parsePps(h, b);
        for (auto& a : h.arrays)
            if (a.type == type) {
                a.nals.push_back(&nal);
                return;
            }
        h.arrays.push_back({type, {&nal}});
    };
    for (const auto& n : rec.vps.sets)
        addNal(n);
    for (const auto& n : rec.sps->sets)
        addNal(n);
    for (const auto& n : rec.pps.sets)
        addNal(n);

    // Turns the not-given mark 4097 into 0, which also fits the 12-bit field.
    if (h.minSpatial > 4096)
        h.minSpatial = 0;
    // Without a segmentation limit the parallelism type says nothing, so it is reported as
    // unknown.
    if (h.minSpatial == 0)
        h.parallelism = 0;
    size_t nv = h.count(32), ns = h.count(33), np = h.count(34);
    if (nv == 0 || nv > 16 || ns == 0 || ns > 32 || np == 0 || np > 256)
        return -1;

    s.w8(1);
    s.w8((uint8_t)(h.profileSpace << 6 | h.tier << 5 | h.profileIdc));
    s.wb32(h.compatFlags);
    // The 48 constraint bits go out as the upper 32 and then the lower 16.
    s.wb32((uint32_t)(h.constraintFlags >> 16));
    s.wb16((uint16_t)h.constraintFlags);
    s.w8(h.levelIdc);
    s.wb16((uint16_t)(0xF000 | h.minSpatial));
    s.w8((uint8_t)(0xFC | h.parallelism));
    s.w8((uint8_t)(0xFC | h.chroma));
    s.w8((uint8_t)(0xF8 | h.lumaDepth));
    s.w8((uint8_t)(0xF8 | h.chromaDepth));
    s.wb16(0);  // average frame rate
    // constant frame rate 0, temporal layers, nested, length size minus one 3
    s.w8((uint8_t)((h.temporalLayers & 7) << 3 | (h.temporalNested & 1) << 2 | 3));
    s.w8((uint8_t)h.arrays.size());
    for (const auto& a : h.arrays) {
        s.w8(a.type & 0x3F);  // array completeness 0
        s.wb16((uint16_t)a.nals.size());
        for (const auto* n : a.nals) {
            s.wb16((uint16_t)n->size());
            s.write(n->data(), n->size());
        }
    }
    return 0;
}

// Indexed by the MPEG-4 sampling frequency index. Zero marks entries without a rate, and
// parseAdts() rejects them.
static const uint32_t kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                    16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// Finds the standard rate near the given one by comparing with limits that lie between
// neighbouring table rates: 47000 is at least 46009 and so counts as 48000, index 3. Anything
// below 9391 gives 11, which is 8000.
int sampleRateIndex(uint32_t rate)
{
    static const uint32_t bounds[11] = {92017, 75132, 55426, 46009, 37566, 27713,
                                        23004, 18783, 13856, 11502, 9391};
    for (int i = 0; i < 11; ++i)
        if (rate >= bounds[i])
            return i;
    return 11;
}

uint32_t sampleRateOf(int index) { return index >= 0 && index < 16 ? kRates[index] : 0; }

// Packs type, rate index and channels into 5 + 4 + 4 bits plus three zero bits. Type 2 at 44100 Hz
// in stereo is 00010 0100 0010 000, or 0x12 0x10.
void makeAudioSpecificConfig(uint8_t out[2], int objectType, uint32_t rate, int channels)
{
    BitWriter w(out, 2);
    w.put(5, (uint32_t)objectType);
    w.put(4, (uint32_t)sampleRateIndex(rate));
    w.put(4, (uint32_t)channels);
    w.put(3, 0);
}

// Spends four bytes on any length, seven bits in each, with the top bit announcing another byte.
// 34 becomes 80 80 80 22. The totals in writeEsds() count on this fixed width.
static void writeDescrLen(ByteStream& s, uint32_t len)
{
    s.w8((uint8_t)(0x80 | ((len >> 21) & 0x7F)));
    s.w8((uint8_t)(0x80 | ((len >> 14) & 0x7F)));
    s.w8((uint8_t)(0x80 | ((len >> 7) & 0x7F)));
    s.w8((uint8_t)(len & 0x7F));
}

void writeEsds(ByteStream& s, uint32_t esId, int objectType, int channels, uint32_t rate)
{
    uint8_t asc[2];
    makeAudioSpecificConfig(asc, objectType, rate, channels);
    s.wb32(0);  // version and flags
    s.w8(3);
    // 3 bytes of id and flags, 5 + 20 for the decoder config and 5 + 1 for the final descriptor
    // make 34.
    writeDescrLen(s, 34);
    s.wb16((uint16_t)esId);
    s.w8(0);
    s.w8(4);
    // 13 bytes of fixed fields and 5 + 2 for the audio config make 20.
    writeDescrLen(s, 20);
    // Object type MPEG-4 audio, then the stream type byte for audio.
    s.w8(0x40);
    s.w8(0x15);
    s.wb24(0);
    s.wb32(0);
    s.wb32(0);
    s.w8(5);
    writeDescrLen(s, 2);
    s.write(asc, 2);
    s.w8(6);
    writeDescrLen(s, 1);
    s.w8(2);
}

namespace {
// Bounded big-endian reader. A read past the end clears ok for good, so a caller can read several
// fields and test once.
struct Cursor {
    const uint8_t* p;
    size_t n;
    size_t i = 0;
    bool ok = true;
    uint32_t get(int bytes)
    {
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) {
            if (i >= n) {
                ok = false;
                return 0;
            }
            v = v << 8 | p[i++];
        }
        return v;
    }
    void skip(size_t k)
    {
        // i never exceeds n, so the subtraction cannot wrap, whereas i + k could.
        if (k > n - i) {
            ok = false;
            i = n;
        } else {
            i += k;
        }
    }
    // Accepts lengths of one to four bytes, so both 22 and 80 80 80 22 mean 34. Returns the tag,
    // or -1 once the data has run out.
    int descriptor(uint32_t& len)
    {
        int tag = (int)get(1);
        len = 0;
        for (int k = 0; k < 4; ++k) {
            uint32_t c = get(1);
            len = len << 7 | (c & 0x7F);
            if (!(c & 0x80))
                break;
        }
        return ok ? tag : -1;
    }
};
}  // namespace

EsdsInfo parseEsds(const uint8_t* p, size_t len)
{
    EsdsInfo info;
    Cursor c{p, len};
    c.skip(4);
    uint32_t dlen;
    int tag = c.descriptor(dlen);
    // The outer ES descriptor may be absent; data that starts directly with the decoder config is
    // taken too.
    if (tag == 3) {
        c.get(2);
        uint32_t flags = c.get(1);
        // Three flag bits announce optional fields: a two-byte stream id, a URL with its own
        // length byte, and a two-byte clock id.
        if (flags & 0x80)
            c.get(2);
        if (flags & 0x40)
            c.skip(c.get(1));
        if (flags & 0x20)
            c.get(2);
        tag = c.descriptor(dlen);
    }
    if (tag != 4 || !c.ok)
        return info;
    c.get(1);  // object type indication
    c.get(1);
    c.get(3);
    c.get(4);
    c.get(4);
    tag = c.descriptor(dlen);
    if (tag != 5 || dlen == 0 || !c.ok)
        return info;
    // The declared length is not relied on alone: it is cut to 1024 and to the bytes that are
    // left.
    size_t take = std::min<size_t>({dlen, 1024, c.n - c.i});
    BitReader br(c.p + c.i, take);
    info.objectType = (int)br.get(5);
    info.sfIndex = (int)br.get(4);
    // Index 15 means that the rate itself follows in 24 bits.
    if (info.sfIndex == 15)
        info.sampleRate = br.get(24);
    else
        info.sampleRate = sampleRateOf(info.sfIndex);
    uint32_t cc = br.get(4);
    // The channel configuration is a code, not a count: 7 stands for eight channels. Values from 8
    // up give 0.
    static const int kCh[8] = {0, 1, 2, 3, 4, 5, 6, 8};
    info.channels = cc < 8 ? kCh[cc] : 0;
    info.valid = true;
    return info;
}

void writeAdts(uint8_t out[7], int objectType, int sfIndex, int channels, int payloadLen)
{
    BitWriter w(out, 7);
    w.put(12, 0xFFF);
    w.put(1, 1);  // ID
    w.put(2, 0);  // layer
    w.put(1, 1);  // protection absent
    // ADTS stores the object type minus one in two bits, so only types 1 to 4 fit.
    w.put(2, (uint32_t)(objectType - 1));
    w.put(4, (uint32_t)sfIndex);
    w.put(1, 0);
    w.put(3, (uint32_t)channels);
    w.put(4, 0);
    // The 13-bit length includes this header, so a payload may have at most 8184 bytes.
    w.put(13, (uint32_t)(payloadLen + 7));
    w.put(11, 0x7FF);
    w.put(2, 0);
}

// Returns the length of the whole frame, or a negative value when the header is unusable. h may be
// partly filled by then, so callers must go by the result.
int parseAdts(const uint8_t* p, size_t len, AdtsHeader& h)
{
    if (!p || len < 7)
        return -1;
    BitReader b(p, 7);
    if (b.get(12) != 0xFFF)
        return -1;
    b.skip(3);
    h.protectionAbsent = b.get(1) != 0;
    h.objectType = (int)b.get(2) + 1;
    h.sfIndex = (int)b.get(4);
    h.sampleRate = sampleRateOf(h.sfIndex);
    if (h.sampleRate == 0)
        return -3;
    b.skip(1);
    h.channels = (int)b.get(3);
    b.skip(4);
    h.frameLength = (int)b.get(13);
    // A frame shorter than its own header would keep a caller that steps by frame length from
    // moving on properly.
    if (h.frameLength < 7)
        return -4;
    b.skip(11);
    h.blocks = (int)b.get(2) + 1;
    h.samples = h.blocks * 1024;
    // 371 bytes at 44100 Hz with 1024 samples give 127821 bit/s. The product can exceed 32 bits,
    // hence the 64-bit arithmetic.
    h.bitRate = (uint32_t)((uint64_t)h.frameLength * h.sampleRate * 8 / (uint32_t)h.samples);
    // A protected header is followed by a two-byte checksum.
    h.headerLength = h.protectionAbsent ? 7 : 9;
    return h.frameLength;
}

}  // namespace qmp4

/*
 * Turns an H.265 elementary stream into FLV video tag bodies in three steps: the stream is cut at
 * its start codes, the units are grouped into pictures, and each group is packed behind the header
 * of the chosen form. The steps share no state; each works on the result of the one before. The
 * NAL type in a unit's first byte steers grouping, the choice of parameter sets and the key frame
 * flag.
 */
#include "rtmpserver/flv_tags.h"

#include <string>

#include "vkrtmp/bytes.h"

namespace rtmptest {

namespace {

// The type is the six bits below the top bit: 0x40 gives 32 (VPS), 0x26 gives 19 (an IDR slice).
// An empty unit gives -1, which counts neither as slice nor as parameter set.
int hevcType(const Bytes& u)
{
    return u.empty() ? -1 : (u[0] >> 1) & 0x3F;
}

bool isParam(int t)
{
    return t >= 32 && t <= 34;
}

void appendAnnexB(Bytes* out, const Bytes& u)
{
    out->insert(out->end(), {0, 0, 0, 1});
    out->insert(out->end(), u.begin(), u.end());
}

} // namespace

std::vector<Bytes> splitAnnexBUnits(const Bytes& s)
{
    std::vector<Bytes> units;
    size_t i = 0, start = std::string::npos;
    const size_t n = s.size();
    // Nothing is open before the first start code, so bytes ahead of it are dropped.
    auto flush = [&](size_t end) {
        if (start == std::string::npos)
            return;
        while (end > start && s[end - 1] == 0)
            --end; // the zero of a four-byte start code
        units.emplace_back(s.begin() + start, s.begin() + end);
    };
    while (i + 3 <= n) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            flush(i);
            start = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    if (start != std::string::npos) {
        size_t end = n;
        units.emplace_back(s.begin() + start, s.begin() + end);
    }
    return units;
}

std::vector<std::vector<Bytes>> hevcAccessUnits(const std::vector<Bytes>& units)
{
    std::vector<std::vector<Bytes>> aus;
    bool haveVcl = false;
    for (const Bytes& u : units) {
        const int t = hevcType(u);
        const bool vcl = t >= 0 && t < 32;
        // The third byte follows the two-byte NAL header; its top bit marks the first slice of a
        // picture.
        const bool firstSlice = vcl && u.size() > 2 && (u[2] & 0x80);
        const bool startsAu = (vcl && firstSlice) || (!vcl && (isParam(t) || t == 35 || t == 39));
        // A new group opens only once the current one holds a slice, so parameter sets and SEI
        // stay with the picture they precede: types 32, 33, 34, 39, 19, 1 become {32, 33, 34, 39,
        // 19} and {1} when both slices are first slices. Later slices of a picture lack the bit
        // and stay in its group.
        if (aus.empty() || (startsAu && haveVcl)) {
            aus.emplace_back();
            haveVcl = false;
        }
        aus.back().push_back(u);
        haveVcl = haveVcl || vcl;
    }
    return aus;
}

std::vector<VideoTag> hevcTags(const std::vector<std::vector<Bytes>>& aus, HevcTagForm form)
{
    // These point into the caller's units, not to copies; the first unit of each type wins.
    const Bytes* params[3] = {nullptr, nullptr, nullptr};
    for (const auto& au : aus)
        for (const Bytes& u : au)
            if (isParam(hevcType(u)) && !params[hevcType(u) - 32])
                params[hevcType(u) - 32] = &u;
    std::vector<VideoTag> tags;
    const bool id13 = form == HevcTagForm::Id13;
    const int lengthSize = form == HevcTagForm::Id12Hvcc2 ? 2 : 4;
    const bool hvcc = form == HevcTagForm::Id12Hvcc4 || form == HevcTagForm::Id12Hvcc2;

    Bytes header = id13 ? Bytes{0x1D, 0x0A} : Bytes{0x1C, 0x00, 0, 0, 0};
    if (hvcc) {
        Bytes rec(23, 0);
        rec[0] = 1;
        // The low two bits hold the prefix length minus one: 4 gives 0x0F, 2 gives 0x0D.
        rec[21] = static_cast<uint8_t>(0x0C | (lengthSize - 1));
        rec[22] = 3;
        for (int i = 0; i < 3; ++i) {
            // A missing parameter set still gets its array, with a count of 0, so the array count
            // of 3 stays true.
            rec.push_back(static_cast<uint8_t>(0x80 | (32 + i)));
            vkrtmp::appendBe(&rec, params[i] ? 1 : 0, 2);
            if (params[i]) {
                vkrtmp::appendBe(&rec, params[i]->size(), 2);
                rec.insert(rec.end(), params[i]->begin(), params[i]->end());
            }
        }
        header.insert(header.end(), rec.begin(), rec.end());
    } else {
        for (const Bytes* p : params)
            if (p)
                appendAnnexB(&header, *p);
    }
    tags.push_back({0, header});

    uint32_t ts = 0;
    for (const auto& au : aus) {
        bool key = false;
        Bytes payload;
        for (const Bytes& u : au) {
            const int t = hevcType(u);
            if (isParam(t))
                continue;
            // Types 16 to 21 are the random access pictures (BLA, IDR, CRA), where decoding can
            // begin.
            key = key || (t >= 16 && t <= 21);
            if (hvcc) {
                vkrtmp::appendBe(&payload, u.size(), lengthSize);
                payload.insert(payload.end(), u.begin(), u.end());
            } else {
                appendAnnexB(&payload, u);
            }
        }
        // A group of parameter sets alone gives no tag and uses up no time, so pictures stay at 0,
        // 40, 80 and so on.
        if (payload.empty())
            continue;
        Bytes body;
        // The upper four bits are the frame type, 1 for key and 2 for inter, the lower four the
        // codec id: 0x1D is a key frame of id 13, 0x2C an inter frame of id 12.
        if (id13)
            body = {static_cast<uint8_t>(key ? 0x1D : 0x2D), static_cast<uint8_t>(key ? 12 : 11)};
        else
            body = {static_cast<uint8_t>(key ? 0x1C : 0x2C), 0x01, 0, 0, 0};
        body.insert(body.end(), payload.begin(), payload.end());
        tags.push_back({ts, body});
        ts += 40;
    }
    return tags;
}

} // namespace rtmptest

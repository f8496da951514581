/*
 * Turns a byte stream into RTMP messages and messages into chunks. Inbound, recvMessage calls
 * readChunk, which parses one header through need and appends payload to the state of its chunk
 * stream; maybeAck runs after each chunk, and onControl applies a finished control message before
 * the caller gets it. Outbound, the send helpers meet in sendMessage, which lets chunkMessage lay
 * out the message and writes it in one call. The two directions keep separate chunk sizes. m_open
 * and m_held count unfinished messages and their bytes over all chunk streams, so whatever ends a
 * message must lower both.
 */
#include "vkrtmp/protocol.h"

#include "vkrtmp/bytes.h"

#include <algorithm>
#include <cstring>

namespace vkrtmp {

namespace {

constexpr size_t kReadBuffer = 64 * 1024;

// The low six bits hold csid itself, except that 0 and 1 there announce one or two more bytes, so
// csid must be at least 2. The longer forms store csid minus 64: 300 becomes the byte 236, and 500
// becomes 436, sent low byte first as B4 01.
void putBasicHeader(std::vector<uint8_t>* out, int fmt, uint32_t csid)
{
    if (csid < 64) {
        out->push_back(static_cast<uint8_t>((fmt << 6) | csid));
    } else if (csid < 320) {
        out->push_back(static_cast<uint8_t>(fmt << 6));
        out->push_back(static_cast<uint8_t>(csid - 64));
    } else {
        out->push_back(static_cast<uint8_t>((fmt << 6) | 1));
        out->push_back(static_cast<uint8_t>((csid - 64) & 0xFF));
        out->push_back(static_cast<uint8_t>((csid - 64) >> 8));
    }
}

} // namespace

Protocol::Protocol(ByteIo* io) : m_io(io), m_buf(kReadBuffer) {}

// Makes n unread bytes available in one piece from m_pos without consuming them. n must fit the
// buffer; a chunk header takes at most 18 bytes. The call may move the data, so pointers into
// m_buf must be taken again afterwards.
int Protocol::need(size_t n)
{
    while (m_end - m_pos < n) {
        if (m_pos > 0 && m_end + n > m_buf.size()) {
            memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
            m_end -= m_pos;
            m_pos = 0;
        }
        size_t got = 0;
        const int r = m_io->read(m_buf.data() + m_end, m_buf.size() - m_end, &got);
        if (r != 0)
            return r;
        m_end += got;
    }
    return 0;
}

int Protocol::waitMessage(int ms)
{
    // Buffered bytes are checked first, since the io may have nothing more to deliver while a
    // message already sits here.
    if (m_end > m_pos)
        return 1;
    return m_io->waitReadable(ms);
}

int Protocol::readChunk(Message* out, bool* complete)
{
    *complete = false;
    int r = need(1);
    if (r != 0)
        return r;
    const int fmt = byteAt(0) >> 6;
    uint32_t csid = byteAt(0) & 0x3F;
    size_t basic = 1;
    if (csid == 0) {
        if ((r = need(2)) != 0)
            return r;
        csid = 64 + byteAt(1);
        basic = 2;
    } else if (csid == 1) {
        if ((r = need(3)) != 0)
            return r;
        csid = 64 + byteAt(1) + 256u * byteAt(2);
        basic = 3;
    }
    // fmt 0 carries time, length, type and stream id; each higher fmt drops fields and takes them
    // from the last header on its chunk stream.
    static const size_t kHeaderSize[4] = {11, 7, 3, 0};
    const size_t hsize = kHeaderSize[fmt];
    if ((r = need(basic + hsize)) != 0)
        return r;

    auto it = m_streams.find(csid);
    if (it == m_streams.end()) {
        if (fmt != 0) {
            logf(4, "chunk stream %u starts without a full header (fmt %d)", csid, fmt);
            return kErrChunk;
        }
        it = m_streams.emplace(csid, ChunkStream()).first;
    }
    ChunkStream& cs = it->second;
    if (fmt != 3 && cs.inProgress) {
        logf(4, "chunk stream %u: new message header inside a message", csid);
        return kErrChunk;
    }

    const uint8_t* h = m_buf.data() + m_pos + basic;
    uint32_t tsField = 0;
    if (fmt <= 2) {
        tsField = readBe32(h, 3);
        // The flag outlives this chunk: fmt 3 has no time field of its own, yet after an extended
        // header it still carries the four extra bytes.
        cs.extended = tsField == 0xFFFFFF;
    }
    size_t total = basic + hsize;
    if (cs.extended) {
        if ((r = need(total + 4)) != 0)
            return r;
        // need may have moved the buffer, so h is taken again.
        h = m_buf.data() + m_pos + basic;
        if (fmt <= 2)
            tsField = readBe32(h + hsize, 4);
        total += 4;
    }

    // Only the first chunk of a message sets its length, type and time. When fmt 3 starts a new
    // message, the last delta is added once more, or the time stays as it was if the header before
    // it was fmt 0.
    if (!cs.inProgress) {
        uint32_t length = cs.length;
        uint8_t type = cs.type;
        if (fmt <= 1) {
            length = readBe32(h + 3, 3);
            type = h[6];
        }
        if (length > kMaxMessageSize) {
            logf(4, "message of %u bytes is over the limit of %u", length, kMaxMessageSize);
            return kErrTooLarge;
        }
        if (m_open >= kMaxOpenChunkStreams) {
            logf(4, "too many unfinished messages");
            return kErrChunk;
        }
        if (fmt == 0) {
            cs.timestamp = tsField;
            cs.delta = 0;
            cs.deltaBased = false;
            cs.streamId = static_cast<uint32_t>(h[7]) | (static_cast<uint32_t>(h[8]) << 8)
                | (static_cast<uint32_t>(h[9]) << 16) | (static_cast<uint32_t>(h[10]) << 24);
        } else if (fmt <= 2) {
            cs.delta = tsField;
            cs.deltaBased = true;
            cs.timestamp += tsField;
        } else if (cs.deltaBased) {
            cs.timestamp += cs.delta;
        }
        cs.length = length;
        cs.type = type;
        cs.haveHeader = true;
        cs.inProgress = true;
        ++m_open;
        cs.payload.clear();
    }
    m_pos += total;

    // The payload grows only by what arrives, never by what was announced.
    size_t left = std::min<size_t>(m_inChunk, cs.length - cs.payload.size());
    while (left > 0) {
        if (m_end == m_pos && (r = need(1)) != 0)
            return r;
        // Takes whatever is buffered, so a chunk may be larger than the read buffer.
        const size_t k = std::min(left, m_end - m_pos);
        // Checked before the bytes are stored, against one budget shared by all chunk streams.
        if (m_held + k > kMaxUnfinishedBytes) {
            logf(4, "unfinished messages over the limit of %zu bytes", kMaxUnfinishedBytes);
            return kErrTooLarge;
        }
        m_held += k;
        cs.payload.insert(cs.payload.end(), m_buf.data() + m_pos, m_buf.data() + m_pos + k);
        m_pos += k;
        left -= k;
    }
    // A message of length 0 is complete right after its header.
    if (cs.payload.size() == cs.length) {
        out->type = cs.type;
        out->timestamp = cs.timestamp;
        out->streamId = cs.streamId;
        out->csid = csid;
        m_held -= cs.payload.size();
        // The swap hands the bytes over without a copy and leaves the caller's old buffer here; it
        // is then released, so that idle chunk streams do not hold on to memory.
        out->payload.swap(cs.payload);
        cs.payload.clear();
        cs.payload.shrink_to_fit();
        cs.inProgress = false;
        --m_open;
        *complete = true;
    }
    return 0;
}

int Protocol::recvMessage(Message* out)
{
    for (;;) {
        bool complete = false;
        int r = readChunk(out, &complete);
        if (r != 0)
            return r;
        // Runs per chunk, so a peer waiting for an acknowledgement is not stalled by a message
        // larger than its window. It also runs before onControl, so a new window counts from the
        // next chunk.
        if ((r = maybeAck()) != 0)
            return r;
        if (!complete)
            continue;
        // Control messages belong on chunk stream 2, but some peers use
        // others; they are acted on wherever they come.
        if (out->type >= kMsgSetChunkSize && out->type <= kMsgSetPeerBandwidth && (r = onControl(*out)) != 0)
            return r;
        return 0;
    }
}

int Protocol::onControl(const Message& m)
{
    const auto& p = m.payload;
    switch (m.type) {
    case kMsgSetChunkSize: {
        if (p.size() < 4)
            return kErrChunk;
        // The top bit is dropped: 0x80001000 is read as 4096.
        const uint32_t size = readBe32(p.data(), 4) & 0x7FFFFFFF;
        if (size == 0 || size > kMaxChunkSize) {
            logf(4, "chunk size %u refused", size);
            return kErrTooLarge;
        }
        // Also governs the remaining chunks of messages already begun on other chunk streams.
        m_inChunk = size;
        return 0;
    }
    case kMsgAbort: {
        if (p.size() < 4)
            return kErrChunk;
        auto it = m_streams.find(readBe32(p.data(), 4));
        // An abort for an idle or unknown chunk stream changes nothing. The header fields are
        // kept, so a later short header can still build on them.
        if (it != m_streams.end() && it->second.inProgress) {
            it->second.inProgress = false;
            --m_open;
            m_held -= it->second.payload.size();
            it->second.payload.clear();
        }
        return 0;
    }
    case kMsgWindowAckSize:
        if (p.size() < 4)
            return kErrChunk;
        m_peerWindow = readBe32(p.data(), 4);
        return 0;
    case kMsgUserControl:
        if (p.size() < 2)
            return kErrChunk;
        if (readBe32(p.data(), 2) == kUcPingRequest) {
            if (p.size() < 6)
                return kErrChunk;
            ++m_pingsAnswered;
            return sendUserControl(kUcPingResponse, readBe32(p.data() + 2, 4));
        }
        return 0;
    default:
        return 0;
    }
}

int Protocol::maybeAck()
{
    if (m_peerWindow == 0)
        return 0;
    // This counts what the io delivered, including bytes still unparsed in m_buf. The comparison
    // uses 64 bits; only the value sent is cut to 32, so it wraps past 4 GiB.
    const int64_t got = m_io->recvBytes();
    if (got - m_lastAcked < static_cast<int64_t>(m_peerWindow))
        return 0;
    m_lastAcked = got;
    ++m_acksSent;
    return sendAck(static_cast<uint32_t>(got));
}

std::vector<uint8_t> Protocol::chunkMessage(uint8_t type, uint32_t csid, uint32_t timestamp,
                                            uint32_t streamId, const uint8_t* data, size_t size) const
{
    std::vector<uint8_t> out;
    // 18 is the largest first header (3 + 11 + 4). A later one takes at most 3 + 4 bytes, so 8 per
    // chunk covers it.
    out.reserve(size + 18 + (size / m_outChunk + 1) * 8);
    const bool ext = timestamp >= 0xFFFFFF;
    putBasicHeader(&out, 0, csid);
    appendBe(&out, ext ? 0xFFFFFF : timestamp, 3);
    appendBe(&out, static_cast<uint32_t>(size), 3);
    out.push_back(type);
    // The message stream id is little-endian, unlike the other header fields.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(streamId >> (8 * i)));
    if (ext)
        appendBe(&out, timestamp, 4);
    size_t pos = 0;
    // The body runs once even for an empty message, which goes out as a bare header.
    for (;;) {
        const size_t k = std::min<size_t>(m_outChunk, size - pos);
        out.insert(out.end(), data + pos, data + pos + k);
        pos += k;
        if (pos >= size)
            break;
        putBasicHeader(&out, 3, csid);
        if (ext)
            appendBe(&out, timestamp, 4);
    }
    return out;
}

int Protocol::sendMessage(uint8_t type, uint32_t csid, uint32_t timestamp, uint32_t streamId,
                          const uint8_t* data, size_t size)
{
    if (size > kMaxMessageSize)
        return kErrTooLarge;
    const std::vector<uint8_t> wire = chunkMessage(type, csid, timestamp, streamId, data, size);
    size_t n = 0;
    return m_io->write(wire.data(), wire.size(), &n);
}

int Protocol::sendMessage(const Message& m)
{
    return sendMessage(m.type, m.csid, m.timestamp, m.streamId, m.payload.data(), m.payload.size());
}

int Protocol::sendCommand(uint32_t csid, uint32_t streamId, const std::vector<Amf0Value>& values)
{
    const std::vector<uint8_t> body = amf0Encode(values);
    return sendMessage(kMsgAmf0Command, csid, 0, streamId, body.data(), body.size());
}

int Protocol::sendSetChunkSize(uint32_t size)
{
    if (size == 0 || size > kMaxChunkSize)
        return kErrTooLarge;
    std::vector<uint8_t> b;
    appendBe(&b, size, 4);
    // This message still goes out in the old chunk size. The new size is taken up only after a
    // successful write, so both ends switch at the same point in the stream.
    const int r = sendMessage(kMsgSetChunkSize, kCsidControl, 0, 0, b.data(), b.size());
    if (r == 0)
        m_outChunk = size;
    return r;
}

int Protocol::sendWindowAckSize(uint32_t size)
{
    std::vector<uint8_t> b;
    appendBe(&b, size, 4);
    return sendMessage(kMsgWindowAckSize, kCsidControl, 0, 0, b.data(), b.size());
}

int Protocol::sendSetPeerBandwidth(uint32_t size, uint8_t limitType)
{
    std::vector<uint8_t> b;
    appendBe(&b, size, 4);
    b.push_back(limitType);
    return sendMessage(kMsgSetPeerBandwidth, kCsidControl, 0, 0, b.data(), b.size());
}

int Protocol::sendAck(uint32_t sequence)
{
    std::vector<uint8_t> b;
    appendBe(&b, sequence, 4);
    return sendMessage(kMsgAck, kCsidControl, 0, 0, b.data(), b.size());
}

int Protocol::sendUserControl(uint16_t event, uint32_t a, int32_t b)
{
    std::vector<uint8_t> p;
    appendBe(&p, event, 2);
    appendBe(&p, a, 4);
    if (b >= 0)
        appendBe(&p, static_cast<uint32_t>(b), 4);
    return sendMessage(kMsgUserControl, kCsidControl, 0, 0, p.data(), p.size());
}

// Splits a command message into name, transaction id and arguments; out is left untouched when the
// message is refused.
int decodeCommand(const Message& m, Command* out)
{
    size_t skip = 0;
    if (m.type == kMsgAmf3Command)
        skip = 1; // the AMF3 command's leading format byte; its body is AMF0
    else if (m.type != kMsgAmf0Command)
        return kErrAmf0;
    if (m.payload.size() <= skip)
        return kErrAmf0;
    std::vector<Amf0Value> values;
    if (amf0ReadAll(m.payload.data() + skip, m.payload.size() - skip, &values) != 0)
        return kErrAmf0;
    if (values.empty() || values[0].type != Amf0Type::String)
        return kErrAmf0;
    out->name = values[0].text;
    size_t next = 1;
    out->transactionId = 0;
    // The transaction id is optional here: if the second value is not a number, the id stays 0 and
    // that value becomes the first argument.
    if (values.size() > 1 && values[1].isNumber()) {
        out->transactionId = values[1].number;
        next = 2;
    }
    out->args.assign(std::make_move_iterator(values.begin() + static_cast<std::ptrdiff_t>(next)),
                     std::make_move_iterator(values.end()));
    return 0;
}

} // namespace vkrtmp

/*
 * Carries out both halves of the RTMP handshake and the client's commands up to playing or
 * publishing. The handshake works on the bare transport and must finish before Protocol sends or
 * reads chunks on it. After that connectApp comes first, then createStream, whose stream id play
 * needs; fmlePublish makes its own stream. Steps that need an answer send a command with a
 * transaction id and let expectAnswer read messages until the matching one arrives. Transport and
 * protocol errors are passed back unchanged.
 */
#include "vkrtmp/client.h"

#include <cstring>
#include <ctime>
#include <random>

namespace vkrtmp {

namespace {

// The seed mixes the clock with the buffer's address, so two buffers filled within the same second
// normally differ.
void fillRandom(uint8_t* p, size_t n)
{
    // The handshake's random bytes only tell the two sides' packets apart.
    std::minstd_rand gen(static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(gen() >> 7);
}

// Writes the low 32 bits of the clock's seconds, highest byte first.
void putTime(uint8_t* p)
{
    const uint32_t t = static_cast<uint32_t>(time(nullptr));
    p[0] = static_cast<uint8_t>(t >> 24);
    p[1] = static_cast<uint8_t>(t >> 16);
    p[2] = static_cast<uint8_t>(t >> 8);
    p[3] = static_cast<uint8_t>(t);
}

int writeAll(ByteIo* io, const std::vector<uint8_t>& b)
{
    size_t n = 0;
    // The count is dropped because write() either sends all bytes or returns an error.
    return io->write(b.data(), b.size(), &n);
}

} // namespace

int handshakeWithServer(ByteIo* io)
{
    // One version byte, then C1: four bytes of time, four that stay zero from this initialisation,
    // and 1528 random bytes from index 9 on. That makes 1537 bytes in a single write.
    std::vector<uint8_t> c0c1(1 + kHandshakeSize, 0);
    c0c1[0] = 3;
    putTime(&c0c1[1]);
    fillRandom(&c0c1[9], kHandshakeSize - 8);
    int r = writeAll(io, c0c1);
    if (r != 0)
        return r;
    // S0, S1 and S2 together are 1 + 2 * 1536 = 3073 bytes. Reading S2 here too leaves the
    // transport at the first chunk the server sends.
    std::vector<uint8_t> s(1 + 2 * kHandshakeSize);
    size_t n = 0;
    if ((r = io->readFully(s.data(), s.size(), &n)) != 0)
        return r;
    if (s[0] != 3) {
        logf(4, "handshake: server version %d, not 3", s[0]);
        return kErrHandshake;
    }
    // C2 echoes S1.
    std::vector<uint8_t> c2(s.begin() + 1, s.begin() + 1 + static_cast<std::ptrdiff_t>(kHandshakeSize));
    return writeAll(io, c2);
}

int handshakeWithClient(ByteIo* io)
{
    std::vector<uint8_t> c0c1(1 + kHandshakeSize);
    size_t n = 0;
    int r = io->readFully(c0c1.data(), c0c1.size(), &n);
    if (r != 0)
        return r;
    if (c0c1[0] != 3) {
        logf(4, "handshake: client version %d, not 3", c0c1[0]);
        return kErrHandshake;
    }
    std::vector<uint8_t> s(1 + 2 * kHandshakeSize, 0);
    s[0] = 3;
    putTime(&s[1]);
    fillRandom(&s[9], kHandshakeSize - 8);
    // S2 echoes C1.
    memcpy(&s[1 + kHandshakeSize], &c0c1[1], kHandshakeSize);
    // The answer has to go out before C2 is read: a client such as handshakeWithServer sends C2
    // only after it has all of S0, S1 and S2, so the other order would leave both sides waiting.
    if ((r = writeAll(io, s)) != 0)
        return r;
    // C2 is read to move the transport past it; the next byte then belongs to the first chunk.
    std::vector<uint8_t> c2(kHandshakeSize);
    return io->readFully(c2.data(), c2.size(), &n);
}

Client::Client(ByteIo* io) : m_proto(io) {}

// Builds four values in order: command name, transaction id, properties object, and an extra
// object with "extprotocol". The extra object is present even when its text is empty.
std::vector<uint8_t> Client::connectPayload(const std::string& app, const std::string& tcUrl,
                                            const std::string& extprotocol)
{
    Amf0Value obj = Amf0Value::makeObject();
    obj.set("app", Amf0Value::makeString(app))
        .set("flashVer", Amf0Value::makeString(kFlashVer))
        .set("swfUrl", Amf0Value::makeString(""))
        .set("tcUrl", Amf0Value::makeString(tcUrl))
        .set("fpad", Amf0Value::makeBool(false))
        .set("capabilities", Amf0Value::makeNumber(239))
        .set("audioCodecs", Amf0Value::makeNumber(3575))
        .set("videoCodecs", Amf0Value::makeNumber(252))
        .set("videoFunction", Amf0Value::makeNumber(1))
        .set("pageUrl", Amf0Value::makeString(""))
        .set("objectEncoding", Amf0Value::makeNumber(0));
    Amf0Value args = Amf0Value::makeObject();
    args.set("extprotocol", Amf0Value::makeString(extprotocol));
    // The transaction id is fixed at 1, which connectApp waits for; m_nextTransaction starts at 2
    // so later commands do not clash with it.
    return amf0Encode({Amf0Value::makeString("connect"), Amf0Value::makeNumber(1), obj, args});
}

// Other messages, such as media, other commands or answers to other transactions, are read and
// dropped, and each counts towards the limit. *out is written only on success.
int Client::expectAnswer(double transactionId, Command* out)
{
    for (int i = 0; i < kMaxMessagesPerAnswer; ++i) {
        Message m;
        int r = m_proto.recvMessage(&m);
        if (r != 0)
            return r;
        if (m.type != kMsgAmf0Command && m.type != kMsgAmf3Command)
            continue;
        Command c;
        // A command that cannot be decoded ends the wait, even if it might not have been the
        // awaited answer, since its transaction id is unknown.
        if (decodeCommand(m, &c) != 0) {
            logf(4, "malformed command message of %zu bytes", m.payload.size());
            return kErrAmf0;
        }
        // Comparing doubles exactly works because the ids are small whole numbers, which a double
        // holds without rounding.
        if (c.transactionId != transactionId || (c.name != "_result" && c.name != "_error"))
            continue;
        if (c.name == "_error") {
            // args[0] is the slot of the command object, so the error details are looked for in
            // args[1]. A missing or oddly typed one only changes the log text.
            const Amf0Value* info = c.args.size() > 1 ? &c.args[1] : nullptr;
            const Amf0Value* code = info ? info->prop("code") : nullptr;
            logf(4, "server refused transaction %d: %s", static_cast<int>(transactionId),
                 code && code->isString() ? code->text.c_str() : "no code");
            return kErrRefused;
        }
        *out = std::move(c);
        return 0;
    }
    logf(4, "no answer to transaction %d", static_cast<int>(transactionId));
    return kErrCommand;
}

int Client::connectApp(const std::string& app, const std::string& tcUrl)
{
    // Cleared first, so a failed connect or an answer without the property does not leave the text
    // of an earlier one.
    m_serverExt.clear();
    const std::vector<uint8_t> body = connectPayload(app, tcUrl, m_extprotocol);
    int r = m_proto.sendMessage(kMsgAmf0Command, kCsidCommand, 0, 0, body.data(), body.size());
    if (r != 0)
        return r;
    // Sent right behind the connect command, without waiting for its answer.
    if ((r = m_proto.sendWindowAckSize(kClientWindowAckSize)) != 0)
        return r;
    Command c;
    if ((r = expectAnswer(1, &c)) != 0)
        return r;
    // The properties object is the first value after the transaction id.
    if (!c.args.empty() && c.args[0].isObject()) {
        const Amf0Value* ext = c.args[0].prop("extprotocol");
        if (ext && ext->isString())
            m_serverExt = ext->text;
    }
    return 0;
}

int Client::createStream(uint32_t* streamId)
{
    // The id is used up even if sending fails, so a later command never repeats it.
    const double tid = m_nextTransaction++;
    int r = m_proto.sendCommand(kCsidCommand, 0,
                                {Amf0Value::makeString("createStream"), Amf0Value::makeNumber(tid),
                                 Amf0Value::makeNull()});
    if (r != 0)
        return r;
    Command c;
    if ((r = expectAnswer(tid, &c)) != 0)
        return r;
    // "_result", tid, null, stream id
    const Amf0Value* id = c.args.size() > 1 ? &c.args[1] : nullptr;
    // The negated range test also refuses NaN, for which both comparisons are false. Without it
    // the cast below could be undefined; a fraction within the range is cut off, 1.5 becoming 1.
    if (!id || !id->isNumber() || !(id->number >= 0 && id->number <= 4294967295.0)) {
        logf(4, "createStream answer without a stream id");
        return kErrCommand;
    }
    *streamId = static_cast<uint32_t>(id->number);
    return 0;
}

// Returns once the command is sent. The server's reaction is left for the caller to read from
// protocol().
int Client::play(const std::string& stream, uint32_t streamId)
{
    // Ask for a one-second buffer before playing, as players do.
    int r = m_proto.sendUserControl(kUcSetBufferLength, streamId, 1000);
    if (r != 0)
        return r;
    return m_proto.sendCommand(kCsidStream, streamId,
                               {Amf0Value::makeString("play"), Amf0Value::makeNumber(0),
                                Amf0Value::makeNull(), Amf0Value::makeString(stream),
                                Amf0Value::makeNumber(-2), Amf0Value::makeNumber(-1),
                                Amf0Value::makeBool(true)});
}

// On a new client the ids run 2 for releaseStream, 3 for FCPublish, 4 for createStream and 5 for
// publish. The first three go out on message stream 0, because the new stream's id is not known
// until createStream returns.
int Client::fmlePublish(const std::string& stream, uint32_t* streamId)
{
    const double release = m_nextTransaction++;
    int r = m_proto.sendCommand(kCsidCommand, 0,
                                {Amf0Value::makeString("releaseStream"), Amf0Value::makeNumber(release),
                                 Amf0Value::makeNull(), Amf0Value::makeString(stream)});
    if (r != 0)
        return r;
    const double fc = m_nextTransaction++;
    r = m_proto.sendCommand(kCsidCommand, 0,
                            {Amf0Value::makeString("FCPublish"), Amf0Value::makeNumber(fc),
                             Amf0Value::makeNull(), Amf0Value::makeString(stream)});
    if (r != 0)
        return r;
    // The answers to releaseStream and FCPublish are skipped while waiting
    // for createStream's.
    if ((r = createStream(streamId)) != 0)
        return r;
    // *streamId is already set here, even if sending publish fails. As in play, the server's reply
    // is not awaited.
    const double pub = m_nextTransaction++;
    return m_proto.sendCommand(kCsidStream, *streamId,
                               {Amf0Value::makeString("publish"), Amf0Value::makeNumber(pub),
                                Amf0Value::makeNull(), Amf0Value::makeString(stream),
                                Amf0Value::makeString("live")});
}

} // namespace vkrtmp

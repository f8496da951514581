#include "mixcserver/mixc_server.h"

#include <cjson/cJSON.h>

#include <vector>

namespace mixctest {

namespace {

// Takes over the object and deletes it. A null object or a failed print gives empty text.
std::string printAndFree(cJSON* o)
{
    std::string s;
    if (o) {
        if (char* t = cJSON_PrintUnformatted(o)) {
            s = t;
            cJSON_free(t);
        }
        cJSON_Delete(o);
    }
    return s;
}

} // namespace

std::string jsonInt(const char* key, long long value)
{
    // cJSON keeps numbers as doubles, so whole numbers are exact up to 2^53.
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, key, static_cast<double>(value));
    return printAndFree(o);
}

std::string jsonText(const char* key, const std::string& value)
{
    cJSON* o = cJSON_CreateObject();
    // Passed as a C string, so text behind a zero byte is lost.
    cJSON_AddStringToObject(o, key, value.c_str());
    return printAndFree(o);
}

MixcServer::MixcServer()
{
    qbmptest::ServerOptions& o = m_server.options();
    o.answer_handshake = true;
    o.answer_type = 2;
    o.answer_payload = jsonInt("result", 0);
    o.answer_pings = false;
    o.answer_requests = false;
}

std::string MixcServer::address(const std::string& mode, const std::string& stream, const std::string& token) const
{
    return m_server.address(mode, stream, token);
}

void MixcServer::setHandshakeAnswer(const std::string& payload)
{
    qbmptest::ServerOptions& o = m_server.options();
    // Empty text switches the answer off instead of sending a message without payload.
    o.answer_handshake = !payload.empty();
    o.answer_payload = payload;
}

bool sendAnswer(Session& s, uint16_t type, int result)
{
    return s.sendMessage(type, jsonInt("result", result));
}

bool sendEvent(Session& s, uint16_t type, int event)
{
    return s.sendMessage(type, jsonInt("event", event));
}

bool sendPing(Session& s, int timeout)
{
    return s.sendMessage(1025, jsonInt("timeout", timeout));
}

bool sendMetadata(Session& s, int duration)
{
    return s.sendMessage(257, jsonInt("duration", duration));
}

bool sendHeaderOnly(Session& s, uint16_t type, uint32_t announced_length)
{
    // Type and length go out high byte first: type 257 with length 1000 is 01 01 00 00 03 E8. No
    // payload follows, so the receiver is left waiting for the announced bytes.
    const uint8_t h[6] = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type),
                          static_cast<uint8_t>(announced_length >> 24), static_cast<uint8_t>(announced_length >> 16),
                          static_cast<uint8_t>(announced_length >> 8), static_cast<uint8_t>(announced_length)};
    return s.sendRaw(h, sizeof h);
}

bool sendGarbage(Session& s, size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    // This xorshift generator would stay at zero for ever, so seed 0 becomes 1. Equal seeds repeat
    // the same bytes; seed 1 starts with 0x21, the low byte of 0x42021.
    uint32_t x = seed ? seed : 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return s.sendRaw(bytes.data(), bytes.size());
}

} // namespace mixctest

// One RTMP client session: the address split into its parts, name lookup,
// TCP connection, handshake, connect, and play or publish; then message
// reads and writes for the stream objects.
#pragma once

#include "qmc_socket_stream.h"
#include "vkrtmp/client.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qmc {

enum {
    QMC_RTMP_AUDIO = 8,
    QMC_RTMP_VIDEO = 9,
    QMC_RTMP_DATA = 18,
    QMC_RTMP_COMMAND = 20,
};

// The name lookup behind ResolveHost (a dotted address needs none): the
// first IPv4 address in network order, or false. Tests put a lookup they
// control in its place; nullptr restores the system's.
using NameResolver = bool (*)(const std::string& host, uint32_t* addrBe);
void SetNameResolver(NameResolver resolver);

class Context {
public:
    // The interrupt belongs to the session's owner, who may set it at any
    // time from any thread; without one the session makes its own.
    Context(std::string url, std::string extprotocol, std::shared_ptr<InterruptFlag> interrupt = nullptr);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    int Handshake();
    int ConnectApp();
    int Play();
    int Publish();
    // The next audio, video, data or command message. Others are discarded:
    // with returnOnOther the call then returns 0 with type 0 and no data.
    int ReadPacket(int* type, uint32_t* ts, std::vector<uint8_t>* data, bool returnOnOther);
    // Sends audio, video, data or command messages; other types are dropped.
    int WritePacket(int type, uint32_t ts, std::vector<uint8_t> data);
    // >0 readable, 0 time-out, <0 error.
    int WaitMessage(int ms);
    // One AMF0 value (caller deletes) and the bytes it took, or nullptr.
    static vkrtmp::Amf0Value* ParseAmf0(const uint8_t* bytes, int size, int* used);

    int ParseUrl();
    int ResolveHost();
    int ConnectServer();
    std::string TcUrlForConnect() const;

    void SetRecvTimeout(int64_t us);
    void SetSendTimeout(int64_t us);
    int SetRecvBuffer(int bytes);
    int SetSendBuffer(int bytes);
    void Interrupt() { m_interrupt->Set(); }
    void SetConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    std::string ServerExtProtocol() const { return m_client ? m_client->serverExtProtocol() : std::string(); }

    const std::string& url() const { return m_url; }
    const std::string& tcUrl() const { return m_tcUrl; }
    const std::string& host() const { return m_host; }
    const std::string& ip() const { return m_ip; }
    const std::string& port() const { return m_port; }
    const std::string& vhost() const { return m_vhost; }
    const std::string& app() const { return m_app; }
    const std::string& stream() const { return m_stream; }
    const std::string& param() const { return m_param; }
    uint32_t streamId() const { return m_streamId; }
    vkrtmp::Client* client() const { return m_client.get(); }
    SimpleSocketStream* socket() const { return m_socket.get(); }

private:
    int fail(const char* step, int code);

    std::string m_url;
    std::string m_tcUrl;
    std::string m_host;
    std::string m_ip;
    std::string m_port;
    std::string m_vhost;
    std::string m_app;
    std::string m_stream;
    std::string m_param;
    std::string m_extprotocol;
    std::shared_ptr<InterruptFlag> m_interrupt;
    std::unique_ptr<SimpleSocketStream> m_socket;
    std::unique_ptr<vkrtmp::Client> m_client; // declared after the socket: destroyed first
    uint32_t m_streamId = 0;
    int m_connectTimeoutMs = kConnectTimeoutMs;
};

} // namespace qmc

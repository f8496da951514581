// One Weld stream: its connect thread (connect, handshake, supervision, stop
// routine), its send and receive threads, its queue and receive buffer.
#pragma once

#include "weld_log.h"
#include "weld_protocol.h"
#include "weldc/weldc.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace weld {

// Pauses and waits, lowered by tests.
// Read by stream threads while a test may change them: atomic.
struct Timing {
    std::atomic<int> closePauseMs{2000};      // WELDC_Close before it sets the stop flag
    std::atomic<int> closeWaitMs{4000};       // WELDC_Close after it
    std::atomic<int> stopPauseMs{2000};       // the stop routine before it shuts the socket
    std::atomic<int> recvTimeoutMs{5000};     // one wait for incoming bytes
    std::atomic<int> sendTimeoutMs{5000};     // one wait for the socket to take bytes
    std::atomic<int> superviseMs{1000};       // the connect thread's look at the stop flag
    std::atomic<int> connectTimeoutMs{10000}; // the TCP connect
};
Timing &Timings();

struct Callbacks {
    std::atomic<WELDC_EventCallback> event;
    std::atomic<WELDC_DataCallback> data;
    std::atomic<WELDC_CommandCallback> command;
};
Callbacks &CurrentCallbacks();

// The parts of a stream address, cut in the order the protocol names them.
struct Address {
    std::string scheme, server, mode, stream, token;
    int port = 0;
};
// "" on success, else the log text of the missing separator.
std::string ParseAddress(const std::string &text, Address *out);
// The address as logs show it: without its token.
std::string AddressForLog(const std::string &text);
// "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X" of 16 random bytes.
std::string NewIdentifier();
// A handle as log lines write it.
std::string HandleText(const void *handle);

struct WeldThread {
    std::thread thread;
    bool started = false;
};

class WeldcBaseStream : public WeldNonCopyAble {
public:
    virtual ~WeldcBaseStream();
    virtual int start();
    virtual int push(std::unique_ptr<WeldDataMessage> message) = 0;
    virtual int runCycle() = 0;

    std::string serverAddress;
    int port = 0;
    int32_t sendCacheSize = 0;
    int32_t user = 0;
    WeldThread connectThread;
    std::mutex threadLock; // guards connectThread's object while it is made and let go
    std::atomic<std::thread::id> connectId{};
    int socket = -1;
    std::atomic<bool> stop{false};
    std::atomic<bool> closing{false};
    std::string recvBuffer;
    std::mutex recvLock;
    std::string identifier;
    std::string mode;
    int32_t role = -1;
    std::string streamName;
    std::string token;
    std::string address;
    WELDC_HANDLE handle = nullptr;
    // The stream itself, while its connect thread runs.
    std::weak_ptr<WeldcBaseStream> self;

    // True on the connect or receive thread: where its callbacks run.
    virtual bool isCallbackThread() const;

protected:
    void connectMain(std::shared_ptr<WeldcBaseStream> keep);
    void raise(int32_t event);
    int sendAll(const uint8_t *data, size_t size);
    int readAtLeast(size_t n);
    int take(size_t n, std::string *out);
    static void JoinOrDetach(WeldThread &t);
};

class WeldcQbStream : public WeldcBaseStream {
public:
    ~WeldcQbStream() override;
    int push(std::unique_ptr<WeldDataMessage> message) override;
    int runCycle() override;
    virtual int handshake();
    bool isCallbackThread() const override;

    std::list<std::unique_ptr<WeldDataMessage>> sendQueue;
    std::mutex sendLock;
    int64_t queuedBytes = 0;
    WeldThread sendThread;
    WeldThread recvThread;
    std::atomic<std::thread::id> recvId{};

protected:
    // The receive thread's loop: messages from the server to the callbacks
    // until an error, the server's end or the stop flag (fuzz targets feed
    // it through a socket pair).
    void receiveLoop();

private:
    void sendMain();
    void recvMain();
};

} // namespace weld

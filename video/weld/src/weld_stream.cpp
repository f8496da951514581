/*
 * Runs one Weld stream from address to shutdown. The connect thread opens the socket, does the
 * handshake, starts a send and a receive thread, and then watches the shared stop flag, which any
 * of the three sets when its part is over. Outgoing messages pass through a locked queue to the
 * send thread; incoming bytes gather in a buffer from which whole messages are cut and handed to
 * the registered callbacks. The socket is shut by the connect thread but closed only in the
 * destructor, after the other threads have been joined.
 */
#include "weld_stream.h"

#include <vkos/vkos.h>
#include <vkos/vkos_logtext.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <sys/socket.h>

namespace weld {

namespace {
void NoEvent(WELDC_HANDLE, int32_t, void *, int32_t) {}
void NoData(WELDC_HANDLE, int32_t, const uint8_t *, int32_t, uint32_t, uint32_t, int32_t) {}
void NoCommand(WELDC_HANDLE, int32_t, const uint8_t *, int32_t, int32_t) {}

// A wait that gives up early once the stream is stopping.
void Pause(int ms)
{
    vkos::sleepMs(ms);
}
} // namespace

Timing &Timings()
{
    static Timing timing;
    return timing;
}

// The slots start with functions that do nothing, so a stream can call them before a user has
// registered any.
Callbacks &CurrentCallbacks()
{
    static Callbacks callbacks{{NoEvent}, {NoData}, {NoCommand}};
    return callbacks;
}

// Cuts from left to right, each search starting after the previous separator. On an error the
// parts found before it have already been written to *out.
std::string ParseAddress(const std::string &text, Address *out)
{
    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos)
        return "can not find :// in url when find protocol";
    out->scheme = text.substr(0, schemeEnd);
    const size_t serverStart = schemeEnd + 3;
    const size_t colon = text.find(':', serverStart);
    if (colon == std::string::npos)
        return "can not find : in url when find server ip";
    out->server = text.substr(serverStart, colon - serverStart);
    const size_t portEnd = text.find('/', colon + 1);
    if (portEnd == std::string::npos)
        return "can not find / in url when find port";
    // Leading digits; 0 without any, and past 65535 no port at all.
    long port = 0;
    // "80a" gives 80. "70000" exceeds the limit at its fifth digit and gives 0, which is no error
    // here but makes connectMain() report a failed connect.
    for (size_t i = colon + 1; i < portEnd && text[i] >= '0' && text[i] <= '9'; ++i) {
        port = port * 10 + (text[i] - '0');
        if (port > 65535) {
            port = 0;
            break;
        }
    }
    out->port = int(port);
    const size_t modeEnd = text.find('/', portEnd + 1);
    if (modeEnd == std::string::npos)
        return "can not find / in url when find mode";
    out->mode = text.substr(portEnd + 1, modeEnd - portEnd - 1);
    // The stream name runs up to "?token=", so it may itself contain slashes.
    const size_t tokenAt = text.find("?token=", modeEnd + 1);
    if (tokenAt == std::string::npos)
        return "can not find ?token in url when find stream name";
    out->stream = text.substr(modeEnd + 1, tokenAt - modeEnd - 1);
    // 7 is the length of "?token="; the rest of the text, whatever it holds, is the token.
    out->token = text.substr(tokenAt + 7);
    return std::string();
}

std::string AddressForLog(const std::string &text)
{
    // Everything after "?token=" is the token.
    const size_t at = text.find("?token=");
    return at == std::string::npos ? vkos::maskAddress(text)
                                   : vkos::maskAddress(text.substr(0, at)) + "?token=***";
}

std::string NewIdentifier()
{
    std::random_device device;
    uint8_t b[16];
    // Each 32-bit draw fills four bytes, lowest byte first, so four draws fill the array.
    for (size_t i = 0; i < sizeof b; i += 4) {
        const uint32_t r = device();
        for (size_t k = 0; k < 4; ++k)
            b[i + k] = uint8_t(r >> (8 * k));
    }
    // The result has 36 characters: 32 hex digits and four dashes.
    char text[64];
    std::snprintf(text, sizeof text, "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  unsigned((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]), unsigned((b[4] << 8) | b[5]),
                  unsigned((b[6] << 8) | b[7]), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string HandleText(const void *handle)
{
    return std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(handle)));
}

// ---- base stream --------------------------------------------------------------

WeldcBaseStream::~WeldcBaseStream()
{
    // Waits for a start() that is still storing the thread object, which the next line reads.
    std::lock_guard<std::mutex> lock(threadLock);
    JoinOrDetach(connectThread);
    vkos::closeSocket(socket);
}

// The last reference to a stream can be dropped on its own connect thread, so the destructor may
// run there. A thread cannot join itself, hence the detach.
void WeldcBaseStream::JoinOrDetach(WeldThread &t)
{
    if (!t.thread.joinable())
        return;
    if (t.thread.get_id() == std::this_thread::get_id())
        t.thread.detach();
    else
        t.thread.join();
}

bool WeldcBaseStream::isCallbackThread() const
{
    // Before connectMain() stores its id this holds the default id, which equals that of no
    // running thread.
    return connectId.load() == std::this_thread::get_id();
}

bool WeldcQbStream::isCallbackThread() const
{
    return WeldcBaseStream::isCallbackThread() || recvId.load() == std::this_thread::get_id();
}

int WeldcBaseStream::start()
{
    // The reference is captured by the thread's function, so the stream outlives its connect
    // thread. It is declared before the lock so that the mutex is released before this reference
    // goes.
    std::shared_ptr<WeldcBaseStream> keep = self.lock();
    std::lock_guard<std::mutex> lock(threadLock);
    try {
        connectThread.thread = std::thread([this, keep] { connectMain(keep); });
    } catch (...) {
        // The system refused a new thread; no event is raised, and the return value is the only
        // sign.
        return -1;
    }
    connectThread.started = true;
    return 0;
}

// Runs the user's function on the calling thread. The pointer is loaded anew each time, so a
// replaced callback takes effect with the next event.
void WeldcBaseStream::raise(int32_t event)
{
    CurrentCallbacks().event.load()(handle, event, nullptr, user);
}

void WeldcBaseStream::connectMain(std::shared_ptr<WeldcBaseStream> keep)
{
    connectId = std::this_thread::get_id();
    vkos::setCurrentThreadName("weldc-connect");
    int err = 0;
    // A port of 0 skips the connect and is logged as EINVAL.
    const int fd = port > 0 ? vkos::tcpConnect(serverAddress, uint16_t(port), Timings().connectTimeoutMs, &err) : -1;
    if (fd < 0) {
        Log().debug("connect_server failed, errno=" + std::to_string(port > 0 ? err : EINVAL));
        // Nothing will ever be sent: later sends are refused.
        stop = true;
        raise(WELDC_EVENT_CONNECT_FAILED);
        return;
    }
    // Set before runCycle() starts the other threads, so they find the socket in place.
    socket = fd;
    // The send and receive loops rely on this: after a wait, a call that cannot proceed has to
    // return EAGAIN instead of blocking past the timeout.
    if (!vkos::setNonBlocking(socket, true)) {
        stop = true;
        raise(WELDC_EVENT_CONNECT_FAILED);
        vkos::shutdownSocket(socket);
        return;
    }
    Log().debug("connect net server success, addr=" + serverAddress + ",port=" + std::to_string(port));
    // The result is not needed, because runCycle() has raised the matching event itself.
    runCycle();
    // Stop routine. The socket is only shut here: it is closed when the
    // stream is destroyed, once no thread can use its number any more.
    stop = true;
    Pause(Timings().stopPauseMs);
    vkos::shutdownSocket(socket);
    (void)keep;
}

// Returns kOk only when every byte was handed to the socket. After any other result part of the
// data may already have gone out, so the caller must not send another message.
int WeldcBaseStream::sendAll(const uint8_t *data, size_t size)
{
    while (size > 0) {
        if (stop)
            return kStopped;
        // The timeout applies to one wait and starts again after each partial send, so a slow peer
        // can stretch the whole call well beyond it.
        const int ready = vkos::waitSocket(socket, vkos::kWritable, Timings().sendTimeoutMs);
        if (ready < 0)
            return errno != 0 ? errno : kSendFailed;
        if (ready == 0)
            return kTimedOut;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return, where the
        // default would be a SIGPIPE that can end the process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return errno != 0 ? errno : kSendFailed;
        }
        if (sent == 0)
            return kSendFailed;
        // If 3000 of 5000 bytes were taken, the next round sends the remaining 2000.
        data += sent;
        size -= size_t(sent);
    }
    return kOk;
}

// Fills recvBuffer until it holds n bytes but removes none; take() does that. Bytes read before a
// timeout stay buffered, so a later call carries on from them. A request for 0 bytes is answered
// with kZeroRead.
int WeldcBaseStream::readAtLeast(size_t n)
{
    if (n == 0)
        return kZeroRead;
    {
        // The lock covers only the buffer and is not held while waiting for the socket.
        std::lock_guard<std::mutex> lock(recvLock);
        if (recvBuffer.size() >= n)
            return kOk;
    }
    char chunk[1024];
    while (!stop) {
        const int ready = vkos::waitSocket(socket, vkos::kReadable, Timings().recvTimeoutMs);
        if (ready < 0)
            return errno != 0 ? errno : kPeerClosed;
        if (ready == 0)
            return kTimedOut;
        const ssize_t got = vkos::recvSome(socket, chunk, sizeof chunk);
        if (got == 0)
            return kPeerClosed;
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return errno != 0 ? errno : kPeerClosed;
        }
        std::lock_guard<std::mutex> lock(recvLock);
        // A chunk may reach past n into the next message; the surplus stays for the next call.
        recvBuffer.append(chunk, size_t(got));
        if (recvBuffer.size() >= n)
            return kOk;
    }
    return kStopped;
}

int WeldcBaseStream::take(size_t n, std::string *out)
{
    std::lock_guard<std::mutex> lock(recvLock);
    // Nothing is removed when too little is buffered, and *out stays as it was.
    if (recvBuffer.size() < n) {
        Log().trace("trim data less than expect size=" + std::to_string(n) +
                    ", raw_recv_data size=" + std::to_string(recvBuffer.size()));
        return kBufferShort;
    }
    out->assign(recvBuffer, 0, n);
    recvBuffer.erase(0, n);
    return kOk;
}

// ---- QBMP-addressed Weld stream ---------------------------------------------------

WeldcQbStream::~WeldcQbStream()
{
    Log().debug("~WeldcQbStream begin disconnect.");
    // Both loops test this flag, so it has to be set before the joins. The threads use members of
    // this class and the socket, and must therefore be finished before the members go and the base
    // destructor closes the socket.
    stop = true;
    JoinOrDetach(sendThread);
    JoinOrDetach(recvThread);
    Log().debug("~WeldcQbStream disconect finished.");
    std::lock_guard<std::mutex> lock(sendLock);
    sendQueue.clear();
    queuedBytes = 0;
}

// Returns the number of payload bytes queued, 0 when the cache is full, or -1 when the message is
// refused. The message is taken over in every case, so one that is not queued is destroyed here.
int WeldcQbStream::push(std::unique_ptr<WeldDataMessage> message)
{
    const std::string who = "stream=" + streamName + ",handle=" + HandleText(handle);
    if (!message) {
        Log().debug(who + "push data error, msg is NULL");
        return -1;
    }
    if (message->payload.empty()) {
        Log().debug(who + "push data error, payload of msg is NULL");
        return -1;
    }
    if (stop) {
        Log().debug(who + "push data error, stop is true");
        return -1;
    }
    std::lock_guard<std::mutex> lock(sendLock);
    // The test looks at what is queued already, not at the new message, so the limit can be passed
    // once. With a cache of 1000 and 1000 bytes waiting, 500 more are accepted; at 1500 the next
    // push returns 0.
    if (queuedBytes > sendCacheSize) {
        Log().debug(who + "cache is full" + ",sum=" + std::to_string(queuedBytes) +
                    ",cache size=" + std::to_string(sendCacheSize));
        return 0;
    }
    const int length = int(message->payload.size());
    queuedBytes += length;
    sendQueue.push_back(std::move(message));
    return length;
}

// Runs on the connect thread before the send and receive threads exist, so it has the socket and
// the buffer to itself. Bytes that arrive behind the response stay in recvBuffer for
// receiveLoop().
int WeldcQbStream::handshake()
{
    const std::string who = "stream=" + streamName;
    WeldConnectReqMessage request;
    request.set(ModeCode(mode), uint8_t(role), streamName, token);
    WeldBuffer payload;
    request.encode(&payload.data, &payload.size);
    uint8_t head[kHeaderSize];
    EncodeHeader(Header{kTypeConnectRequest, payload.size, 0, 0}, head);
    int ret = sendAll(head, kHeaderSize);
    if (ret != kOk) {
        Log().debug(who + ",protocol connect, write header data failed");
        return ret;
    }
    ret = sendAll(payload.data, payload.size);
    if (ret != kOk) {
        Log().debug(who + ",protocol connect, write payload data failed");
        return ret;
    }
    std::string bytes;
    if ((ret = readAtLeast(kHeaderSize)) != kOk) {
        Log().debug(who + ",protocol connect, read data failed");
        return ret;
    }
    if ((ret = take(kHeaderSize, &bytes)) != kOk) {
        Log().debug(who + ",protocol connect, trim data failed");
        return ret;
    }
    const Header h = DecodeHeader(reinterpret_cast<const uint8_t *>(bytes.data()));
    // Checked before the payload is read, so a header cannot make the buffer grow without bound.
    if (h.length > kMaxPayload) {
        Log().debug(who + ",protocol connect, res header read data failed");
        return kTooLong;
    }
    // A response with length 0 fails here, since readAtLeast() returns kZeroRead for it.
    if ((ret = readAtLeast(h.length)) != kOk || (ret = take(h.length, &bytes)) != kOk) {
        Log().debug(who + ",protocol connect, res header read data failed");
        return ret;
    }
    WeldConnectResMessage response;
    if ((ret = response.decode(reinterpret_cast<const uint8_t *>(bytes.data()), uint32_t(bytes.size()))) != kOk) {
        Log().debug(who + ",protocol connect, res decode payload failed");
        return ret;
    }
    const std::string fields = HandleText(handle) + ",role=" + std::to_string(role) + ",mode=" + mode +
                               ",url=" + AddressForLog(address);
    if (response.result != 0) {
        Log().debug(who + ",protocol connect failed, handle=" + fields);
        // The server's own result becomes the return value, next to the local codes from Code.
        return int(response.result);
    }
    Log().debug(who + ",protocol connect success, handle=" + fields);
    raise(WELDC_EVENT_CONNECTED);
    return kOk;
}

int WeldcQbStream::runCycle()
{
    const int ret = handshake();
    if (ret != kOk) {
        Log().debug("WeldcPlaybackTalkStream, protocol connect failed.ret=" + std::to_string(ret));
        raise(WELDC_EVENT_CONNECT_FAILED);
        return ret;
    }
    try {
        sendThread.thread = std::thread([this] { sendMain(); });
        sendThread.started = true;
        recvThread.thread = std::thread([this] { recvMain(); });
        recvThread.started = true;
    } catch (...) {
        // If only the second thread could not be made, the flag ends the first one, and the
        // destructor joins it.
        stop = true;
    }
    // A stop is noticed after at most one superviseMs pause, so the disconnect event can come that
    // much later.
    while (!stop)
        Pause(Timings().superviseMs);
    // With closing set the stream ends without a disconnect event.
    if (!closing)
        raise(WELDC_EVENT_DISCONNECTED);
    return kOk;
}

void WeldcQbStream::sendMain()
{
    vkos::setCurrentThreadName("weldc-send");
    while (!stop) {
        std::unique_ptr<WeldDataMessage> message;
        {
            // The lock is released before the message is sent, so push() never waits for the
            // network.
            std::lock_guard<std::mutex> lock(sendLock);
            if (!sendQueue.empty()) {
                message = std::move(sendQueue.front());
                sendQueue.pop_front();
                // The bytes leave the count when the message leaves the queue, so one still being
                // sent no longer uses up cache.
                queuedBytes -= int64_t(message->payload.size());
            }
        }
        if (message) {
            uint8_t head[kHeaderSize];
            EncodeHeader(Header{message->type, uint32_t(message->payload.size()), message->pts, message->dts}, head);
            // A failure ends the stream: nothing more may follow a message
            // that did not leave whole.
            if (sendAll(head, kHeaderSize) != kOk || sendAll(message->payload.data(), message->payload.size()) != kOk)
                break;
        }
        // Keeps an empty queue from turning this loop into a busy spin; it also follows each
        // message sent.
        Pause(1);
    }
    // Tells the receive thread and the connect thread to finish as well. Messages still queued are
    // not sent; the destructor discards them.
    stop = true;
    Log().trace("send thread finished, stream=" + streamName);
}

void WeldcQbStream::recvMain()
{
    // Stored before the loop can call a callback, so isCallbackThread() is right inside each one.
    recvId = std::this_thread::get_id();
    vkos::setCurrentThreadName("weldc-recv");
    receiveLoop();
    Pause(10);
    stop = true;
}

void WeldcQbStream::receiveLoop()
{
    const std::string who = "recv thread, stream=" + streamName;
    Callbacks &cb = CurrentCallbacks();
    while (!stop) {
        int ret = readAtLeast(kHeaderSize);
        // A quiet line is normal between messages. If 9 of the 14 header bytes had arrived, they
        // stay buffered and the next round waits for the other 5.
        if (ret == kTimedOut) {
            Pause(10);
            continue;
        }
        if (ret != kOk) {
            Log().debug(who + ",read error, ret=" + std::to_string(ret));
            break;
        }
        std::string bytes;
        if ((ret = take(kHeaderSize, &bytes)) != kOk) {
            Log().debug(who + ",trim head data failed, ret=" + std::to_string(ret));
            break;
        }
        const Header h = DecodeHeader(reinterpret_cast<const uint8_t *>(bytes.data()));
        if (h.length > kMaxPayload) {
            Log().debug(who + ",read payload failed, ret=" + std::to_string(kTooLong));
            break;
        }
        // Here a timeout ends the stream. The header has been taken out of the buffer, so another
        // round would read payload bytes as a header.
        if ((ret = readAtLeast(h.length)) != kOk || (ret = take(h.length, &bytes)) != kOk) {
            Log().debug(who + ",read payload failed, ret=" + std::to_string(ret));
            break;
        }
        // Points into a string that lives for this round only, so a callback has to copy what it
        // wants to keep. Callbacks run on this thread, and no more bytes are read until they
        // return.
        const auto *payload = reinterpret_cast<const uint8_t *>(bytes.data());
        if (h.type == kTypeCommand) {
            Log().debug(who + ",cmd data type=" + std::to_string(h.type));
            // The cast cannot turn negative, because the length was limited to kMaxPayload above.
            cb.command.load()(handle, h.type, payload, int32_t(h.length), user);
        } else if (IsDataType(h.type)) {
            Log().trace(who + ",data type=" + std::to_string(h.type) + ",payload len=" + std::to_string(h.length) +
                        ",dts=" + std::to_string(h.dts) + ",pts=" + std::to_string(h.pts));
            cb.data.load()(handle, h.type, payload, int32_t(h.length), h.pts, h.dts, user);
        } else if (IsServerEvent(h.type)) {
            Log().debug(who + ",handle=" + HandleText(handle) + ",event type=" + std::to_string(h.type));
            cb.event.load()(handle, h.type, nullptr, user);
        } else {
            Log().debug(who + "unknown cmd type=" + std::to_string(h.type));
            break;
        }
    }
}

} // namespace weld

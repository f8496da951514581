// The flat face: the registry of streams and the exports.
#include "weld_stream.h"
#include "weldc/weldc.h"

#include <vkos/vkos.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace weld {

namespace {

// Handles are numbers handed out once per run, never addresses: a closed
// handle can never name a newer stream.
std::atomic<uintptr_t> g_nextHandle{0x10000};

// Streams are kept under their identifier, but callers know only the handle, so Find scans the map
// while Erase goes straight to the key. The lock is held just for the map work; a stream found
// under it is used after the lock is gone, kept alive by the shared_ptr copy.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<WeldcQbStream>> streams;
};

Registry &TheRegistry()
{
    static Registry *registry = new Registry; // outlives every stream thread at exit
    return *registry;
}

// Returns its own reference, so the stream stays alive for the caller even when another thread
// erases it a moment later. The handle is compared as a number and never dereferenced, so a closed
// or made-up one just gives an empty pointer.
std::shared_ptr<WeldcQbStream> Find(WELDC_HANDLE handle)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    for (const auto &entry : r.streams)
        if (entry.second->handle == handle)
            return entry.second;
    return nullptr;
}

// Drops the registry's reference only; the stream is destroyed when its last holder lets go. An
// identifier that is no longer in the map is ignored.
void Erase(const std::shared_ptr<WeldcQbStream> &stream)
{
    Registry &r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.lock);
    r.streams.erase(stream->identifier);
}

std::string BuildVersion()
{
    // The preprocessor fills in time and date when this source is compiled, so the text changes
    // only when this one is rebuilt.
    return std::string("weldc v1.0.0.9 Build at ") + __TIME__ + " " + __DATE__;
}

} // namespace
} // namespace weld

using namespace weld;

extern "C" {

const char *WELDC_GetVersion(void)
{
    // Built on the first call and kept until static objects are destroyed at exit, so the returned
    // pointer stays usable and the caller must not free it.
    static const std::string version = BuildVersion();
    return version.c_str();
}

// Level 1 adds trace records and level 3 switches the log off; other numbers, 2 or 9 alike, mean
// debug. A null directory leaves the settings untouched, while an empty one is passed on to the
// logger.
void WELDC_EnableLog(const char *directory, int32_t level)
{
    if (directory == nullptr)
        return;
    std::string onOff = "on";
    std::string word = "debug";
    if (level == 1)
        word = "trace";
    else if (level == 3)
        onOff = "off";
    Log().configure(onOff, "file", word, directory, "weldc");
    // Comes after configure so that the version record obeys the new settings: it opens the new
    // log, and with level 3 it is dropped.
    Log().debug(WELDC_GetVersion());
}

// There is one set of callbacks, not one per stream. A null argument leaves that callback as it
// was, so one can be replaced alone but none can be taken away through this call.
void WELDC_RegisteCallback(WELDC_EventCallback event, WELDC_DataCallback data, WELDC_CommandCallback command)
{
    Callbacks &cb = CurrentCallbacks();
    if (event != nullptr) {
        cb.event = event;
        Log().debug("register event callback. ");
    }
    if (data != nullptr) {
        cb.data = data;
        Log().debug("register data callback. ");
    }
    if (command != nullptr) {
        cb.command = command;
        Log().debug("register cmd callback. ");
    }
}

// The checks run before a stream is made, so a refusal has nothing to undo and returns null with
// its reason in the log. A handle means only that the connect thread started; whether the server
// accepts is told later by the connected or connect-failed event.
WELDC_HANDLE WELDC_Connect(const char *address, int32_t role, int32_t sendCacheSize, int32_t user)
{
    if (address == nullptr) {
        Log().debug("WELDC_Connect, invalide param");
        return nullptr;
    }
    if (role != 1 && role != 2) {
        Log().debug("WELDC_Connect, unknown role type=" + std::to_string(role));
        return nullptr;
    }
    const std::string text = address;
    Address parts;
    // An empty string means success; otherwise the string is the log text naming the part that was
    // not found.
    const std::string missing = ParseAddress(text, &parts);
    if (!missing.empty()) {
        Log().debug(missing);
        return nullptr;
    }
    if (parts.scheme != "qbmp") {
        Log().debug("protocol=" + parts.scheme + " not supported, this version only support qbmp");
        return nullptr;
    }
    if (parts.token.empty()) {
        Log().debug("url=" + AddressForLog(text) + ", require token");
        return nullptr;
    }
    // Role 2 in live mode only receives, so it alone may pass a cache size of 0: role 2 with vod
    // and 0 is refused, and so is role 1 with live and 0.
    if (sendCacheSize <= 0 && !(role == 2 && parts.mode == "live")) {
        Log().debug("WELDC_Connect, send cache buf size is <= 0");
        return nullptr;
    }
    // A code of 0 stands for an unknown word. As the cache check comes first, an unknown mode with
    // cache size 0 is reported as a cache error.
    if (ModeCode(parts.mode) == 0) {
        Log().debug("WELDC_Connect, unknown mode=" + parts.mode);
        return nullptr;
    }
    // The connect request puts a two-byte length before the name and the token, so 65535 bytes fit
    // and 65536 would not.
    if (parts.stream.size() > 0xFFFF || parts.token.size() > 0xFFFF) {
        Log().debug("WELDC_Connect, stream name or token longer than 65535 bytes");
        return nullptr;
    }
    std::shared_ptr<WeldcQbStream> stream(new (std::nothrow) WeldcQbStream);
    if (!stream) {
        Log().debug("WELDC_Connect, malloc base stream failed.");
        return nullptr;
    }
    stream->mode = parts.mode;
    stream->role = role;
    stream->streamName = parts.stream;
    stream->token = parts.token;
    stream->identifier = NewIdentifier();
    stream->sendCacheSize = sendCacheSize;
    stream->address = text;
    stream->serverAddress = parts.server;
    stream->port = parts.port;
    stream->user = user;
    // fetch_add gives each call its own number even when threads connect at once: 0x10000, then
    // 0x10001. The cast only lends the number the handle's type, and starting above zero keeps it
    // apart from null.
    stream->handle = reinterpret_cast<WELDC_HANDLE>(g_nextHandle.fetch_add(1));
    stream->self = stream;

    // Registered before its thread starts, so the connected event can never
    // name a handle the registry does not know yet.
    {
        Registry &r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.lock);
        r.streams[stream->identifier] = stream;
    }
    // The stream is already registered here, so a failed start has to take it out again, or an
    // entry would stay whose handle nobody received.
    if (stream->start() != 0) {
        Erase(stream);
        Log().debug("WELDC_Connect, cannot start the connect thread");
        return nullptr;
    }
    return stream->handle;
}

// Copies the bytes and queues them, so the caller may reuse its buffer on return. The result is
// the length when queued, 0 when the send cache is full and -1 when refused.
int32_t WELDC_SendData(WELDC_HANDLE handle, int32_t type, const void *data, int32_t length, int32_t pts,
                       int32_t dts)
{
    // The time stamps are signed here but travel as uint32_t; without this check a pts of -1 would
    // go out as 4294967295.
    if (handle == nullptr || data == nullptr || length <= 0 || pts < 0 || dts < 0) {
        Log().debug("WELDC_SendData, param invalid.");
        return -1;
    }
    if (!IsSendable(uint32_t(type))) {
        Log().debug("WELDC_SendData, unsupported data type=" + std::to_string(uint32_t(type)));
        return -1;
    }
    if (type == kTypeMetadata && length < kMetadataSize) {
        Log().debug("handle=" + HandleText(handle) + ",metadata size is error, nSize=" +
                    std::to_string(uint32_t(length)) + ",sizeof(WELDC_MetaData_t)=" +
                    std::to_string(sizeof(WELDC_MetaData_t)));
        return -1;
    }
    const std::shared_ptr<WeldcQbStream> stream = Find(handle);
    if (!stream) {
        Log().debug("WELDC_SendData, cannot find handle=" + HandleText(handle));
        return -1;
    }
    if (stream->role == 2 && stream->mode == "live") {
        Log().debug("WELDC_SendData client cannot send data on live mode.");
        return -1;
    }
    // The message owns the copied payload until push takes it over. A failed allocation is caught
    // so that it becomes -1 instead of an exception leaving a C function.
    std::unique_ptr<WeldDataMessage> message;
    try {
        const auto *bytes = static_cast<const uint8_t *>(data);
        message.reset(new WeldDataMessage(uint16_t(type), uint32_t(pts), uint32_t(dts),
                                          std::vector<uint8_t>(bytes, bytes + length)));
    } catch (const std::bad_alloc &) {
        Log().debug("WELDC_SendData new msg payload faild.");
        return -1;
    }
    return stream->push(std::move(message));
}

void WELDC_Close(WELDC_HANDLE handle)
{
    if (handle == nullptr) {
        Log().debug("WELDC_Close, NULL == hHandle.");
        return;
    }
    std::shared_ptr<WeldcQbStream> stream = Find(handle);
    // A second close racing the first finds the stream already closing.
    if (!stream || stream->closing.exchange(true)) {
        Log().debug("WELDC_Close, cannot find handle=" + HandleText(handle));
        return;
    }
    Log().debug("WELDC_Close, find handle=" + HandleText(handle) + ",now wait send and recv thread quit.");
    if (stream->isCallbackThread()) {
        // From one of the stream's own callbacks: nobody can wait for the
        // calling thread here. The stream leaves the registry now and is
        // destroyed when its connect thread ends.
        stream->stop = true;
        // The local shared_ptr still holds the stream after this, so its lock and thread object
        // can be used below.
        Erase(stream);
        std::lock_guard<std::mutex> lock(stream->threadLock);
        if (stream->connectThread.thread.joinable())
            stream->connectThread.thread.detach();
        Log().debug("WELDC_Close, handle=" + HandleText(handle) + " closed from its own callback");
        return;
    }
    // During the first pause the stream still runs with only closing set; the second gives its
    // threads time to notice stop before the join. The caller is blocked for both pauses plus the
    // join.
    vkos::sleepMs(Timings().closePauseMs);
    stream->stop = true;
    vkos::sleepMs(Timings().closeWaitMs);
    {
        std::lock_guard<std::mutex> lock(stream->threadLock);
        if (stream->connectThread.thread.joinable())
            stream->connectThread.thread.join();
    }
    Log().debug("WELDC_Close, begin erase handle=" + HandleText(handle));
    // Erased only after the join, so a callback that runs while this call waits can still look the
    // handle up.
    Erase(stream);
    Log().debug("WELDC_Close, end erase handle=" + HandleText(handle));
    Log().debug("WELDC_Close, begin delete handle=" + HandleText(handle));
    // The last reference goes here (a concurrent call that found the handle
    // keeps it until that call returns).
    stream.reset();
    Log().debug("WELDC_Close, end delete handle=" + HandleText(handle));
}

} // extern "C"

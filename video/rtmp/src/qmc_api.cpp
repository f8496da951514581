#include "qmc/qmc.h"

#include "qmc_log.h"
#include "qmc_player_stream.h"
#include "qmc_publish_stream.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

const char kVersion[] = "v1.0.1.32  Build at 18:41:32 Nov 12 2020";

// Handles are numbers handed out once per run, never addresses: a closed
// handle can never name a newer stream. The lock is held only for the map
// operation itself; a caller holds its own reference while it uses a stream.
struct Registry {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<qmc::RtmpStreamBase>> streams;
    uintptr_t next = 0x10000;
};

Registry& registry()
{
    // Never destroyed: handles may be closed while the process ends.
    static Registry* r = new Registry;
    return *r;
}

uintptr_t key(QMC_HANDLE handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}

std::shared_ptr<qmc::RtmpStreamBase> lookup(QMC_HANDLE handle, bool erase)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.streams.find(key(handle));
    if (it == r.streams.end())
        return nullptr;
    std::shared_ptr<qmc::RtmpStreamBase> s = it->second;
    if (erase)
        r.streams.erase(it);
    return s;
}

} // namespace

const char* QMC_GetVersion(void)
{
    return kVersion;
}

void QMC_EnableLog(int level, const char* dir, int sizeLimit)
{
    qmc::SetLogConfig(level, dir, sizeLimit);
    QMC_LOG(qmc::QMC_LOG_DEBUG, "QMC_EnableLog(%d,\"%s\", %d)", level, dir ? dir : "", sizeLimit);
    QMC_LOG(qmc::QMC_LOG_INFO, "libqmc ver: %s", kVersion);
}

void QMC_RegisterCallback(QmcEventCallback eventProc, QmcDataCallback dataProc)
{
    QMC_LOG(qmc::QMC_LOG_DEBUG, "QMC_RegisterCallback(%lx,%lx)", QMC_PTR(eventProc), QMC_PTR(dataProc));
    qmc::SetCallbacks(eventProc, dataProc);
}

QMC_HANDLE QMC_Connect(const char* url, int publish, int queueSize, void* user)
{
    const std::string address = url ? url : "";
    QMC_LOG(qmc::QMC_LOG_DEBUG, "QMC_Connect(\"%s\",%d,%d,%lx)", qmc::RedactAddress(address).c_str(), publish,
            queueSize, QMC_PTR(user));
    if (publish && queueSize < 0) {
        QMC_LOG(qmc::QMC_LOG_ERROR, "QMC_Connect buf size is <= 0");
        return nullptr;
    }
    std::shared_ptr<qmc::RtmpStreamBase> s;
    try {
        if (publish)
            s = std::make_shared<qmc::RtmpPublishStream>(user);
        else
            s = std::make_shared<qmc::RtmpPlayerStream>(user);
    } catch (...) {
        s = nullptr;
    }
    if (!s) {
        QMC_LOG(qmc::QMC_LOG_ERROR, "Call QMC_Connect() failed, error when create Stream");
        return nullptr;
    }
    // Registered before the worker starts, so a callback's handle is always
    // one QMC_SendFrame and QMC_Close know.
    QMC_HANDLE handle;
    try {
        Registry& r = registry();
        std::lock_guard<std::mutex> g(r.lock);
        handle = reinterpret_cast<QMC_HANDLE>(r.next++);
        s->SetHandle(handle);
        r.streams[key(handle)] = s;
    } catch (...) {
        QMC_LOG(qmc::QMC_LOG_ERROR, "Call QMC_Connect() failed, error when create Stream");
        return nullptr;
    }
    if (!s->Start(address, queueSize)) {
        lookup(handle, true);
        s->Stop();
        QMC_LOG(qmc::QMC_LOG_ERROR, "Call QMC_Connect() failed, error when connect server");
        return nullptr;
    }
    QMC_LOG(qmc::QMC_LOG_DEBUG, "Call QMC_Connect() ok, ret %p", handle);
    return handle;
}

int QMC_SendFrame(QMC_HANDLE handle, int type, const void* data, int len, int ts, int reserved)
{
    // Fields are logged only once the record is known to be whole.
    if (type == QMC_DATATYPE_METADATA) {
        QMC_LOG(qmc::QMC_LOG_DEBUG, "QMC_SendFrame(%lx, Metadata, %lx, %d, %d, %d)", QMC_PTR(handle), QMC_PTR(data),
                len, ts, reserved);
        if (data && len >= static_cast<int>(sizeof(QMC_Metadata_t))) {
            const auto* md = static_cast<const QMC_Metadata_t*>(data);
            QMC_LOG(qmc::QMC_LOG_INFO,
                    "Metadata width:%d height:%d framerate:%d/%d, codecid=%d, audioType:%d samrate:%d sambbits:%d "
                    "channels:%d",
                    md->nVideoWidth, md->nVideoHeight, md->nVideoFrameRateNum, md->nVideoFrameRateDen,
                    md->nVideoCodecId, md->nAudioDataType, md->nAudioSampleRate, md->nAudioSampleBits,
                    md->nAudioChannels);
        }
    }
    const std::shared_ptr<qmc::RtmpStreamBase> s = lookup(handle, false);
    if (!s) {
        QMC_LOG(qmc::QMC_LOG_WARN, "Call QMC_SendFrame() failed, invalied handle %lx", QMC_PTR(handle));
        return -1;
    }
    int r;
    try {
        r = s->SendFrame(type, static_cast<const uint8_t*>(data), len, static_cast<uint32_t>(ts));
    } catch (...) {
        r = -1;
    }
    QMC_LOG(qmc::QMC_LOG_DEBUG, "QMC_SendFrame(before return: %lx, %lx, %d, %d, %d, ret=%d, type=%d)",
            QMC_PTR(handle), QMC_PTR(data), len, ts, reserved, r, type);
    return r;
}

void QMC_Close(QMC_HANDLE handle)
{
    std::shared_ptr<qmc::RtmpStreamBase> s = lookup(handle, true);
    if (!s)
        return;
    if (s->OnWorkerThread()) {
        // From one of the handle's own callbacks: its worker cannot be
        // waited for here. The handle is gone at once; the stream ends and
        // frees itself on its worker after the callback returns.
        QMC_LOG(qmc::QMC_LOG_WARN, "QMC_Close(%lx) from its own callback: closed without waiting", QMC_PTR(handle));
        qmc::RtmpStreamBase* stream = s.get();
        stream->StopFromOwnThread(std::move(s));
        return;
    }
    s->SetClosing();
    s->Stop();
}

/*
 * Runs the life of one stream on its own worker thread: Start launches Worker, and RunSession
 * connects, repeats the derived class's RunOnce until it fails or m_running drops, closes the
 * session and raises the final event. Other threads hand custom data over through a locked queue,
 * which FlushQueue writes out. Stopping clears m_running and sets the interrupt; Stop then joins
 * the thread, while StopFromOwnThread detaches it and leaves it the last reference. A stream is
 * good for one session, as m_closed is never cleared.
 */
#include "qmc_stream_base.h"

#include "qmc_amf0.h"
#include "qmc_log.h"

#include <cstring>
#include <new>

namespace qmc {

namespace {

void noEvent(QMC_HANDLE, void*, int, const char*) {}
void noData(QMC_HANDLE, void*, int, const void*, int, int, int) {}

std::atomic<QmcEventCallback> g_event{noEvent};
std::atomic<QmcDataCallback> g_data{noData};

// Indexed by event code at the end of RunSession, so the order must follow the QMC_EVENTTYPE
// numbers.
const char* const kEventNames[] = {"", "QMC_EVENTTYPE_CONNECTED", "QMC_EVENTTYPE_CONNECTFAILED",
                                   "QMC_EVENTTYPE_DISCONNECTED", "QMC_EVENTTYPE_EXCEPTION_DISCONNECTED"};

} // namespace

void SetCallbacks(QmcEventCallback eventProc, QmcDataCallback dataProc)
{
    g_event.store(eventProc ? eventProc : noEvent);
    g_data.store(dataProc ? dataProc : noData);
}

QmcEventCallback EventCallback()
{
    return g_event.load();
}

QmcDataCallback DataCallback()
{
    return g_data.load();
}

RtmpStreamBase::RtmpStreamBase(void* user, bool publish) : m_user(user), m_publish(publish) {}

RtmpStreamBase::~RtmpStreamBase()
{
    // The owner stops the stream first; this only makes sure no thread is
    // left behind. A stream closed from its own callback is destroyed on
    // its worker, whose thread was detached then.
    m_running.store(false);
    m_interrupt->Set();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool RtmpStreamBase::Start(const std::string& url, int /*queueSize*/)
{
    m_url = url;
    // State and m_running are set before the thread exists, since the worker reads m_running and
    // moves the state on; set later, they could overwrite its CONNECTED.
    m_state.store(STATE_CONNECTING);
    m_running.store(true);
    try {
        // Held until the thread object is stored, so a callback that closes
        // the handle at once finds it.
        std::lock_guard<std::mutex> g(m_threadLock);
        m_thread = std::thread([this] { Worker(); });
    } catch (...) {
        m_state.store(STATE_IDLE);
        m_running.store(false);
        return false;
    }
    return true;
}

void RtmpStreamBase::Stop()
{
    // Set ahead of the interrupt: a connect cut short then finds STOPPING in RunSession and is
    // reported as a disconnect, not as a failed connect.
    if (m_state.load() != STATE_IDLE)
        m_state.store(STATE_STOPPING);
    m_running.store(false);
    // Ends every network wait of the worker now; needs no session, which the
    // worker may be making or destroying at this moment.
    m_interrupt->Set();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    CloseOnce();
}

bool RtmpStreamBase::OnWorkerThread() const
{
    // Before the worker starts and after it ends, m_workerId holds the default id, which no
    // running thread has.
    return m_workerId.load() == std::this_thread::get_id();
}

void RtmpStreamBase::StopFromOwnThread(std::shared_ptr<RtmpStreamBase> self)
{
    // The caller may free what its user value points at as soon as
    // QMC_Close returns: from here on the worker calls nobody.
    m_silenced.store(true);
    SetClosing();
    if (m_state.load() != STATE_IDLE)
        m_state.store(STATE_STOPPING);
    m_running.store(false);
    m_interrupt->Set();
    std::lock_guard<std::mutex> g(m_threadLock);
    m_self = std::move(self);
    // The stream will be destroyed on this very thread, which cannot join itself, and destroying a
    // joinable std::thread ends the process.
    if (m_thread.joinable())
        m_thread.detach();
}

bool RtmpStreamBase::SendDecided(int type, const uint8_t* data, int len, int* result)
{
    // State is judged before type, so custom data too gets -1 on a stopped stream and 0, not
    // taken, while connecting. The result is written only when this returns true.
    const int state = m_state.load();
    if (state == STATE_IDLE || state == STATE_STOPPING)
        *result = -1;
    else if (state == STATE_CONNECTING)
        *result = 0;
    else if (type == QMC_DATATYPE_CUSTOM)
        *result = SendCustomData(data, len);
    else
        return false;
    return true;
}

int RtmpStreamBase::SendFrame(int type, const uint8_t* data, int len, uint32_t /*ts*/)
{
    int r;
    return SendDecided(type, data, len, &r) ? r : len;
}

// Returns len when the message is queued, 0 when the queue is full and -1 for bad input or lack of
// memory. Sending happens later, so len is no proof of delivery.
int RtmpStreamBase::SendCustomData(const uint8_t* data, int len)
{
    // The message must fit what the protocol layer sends in one piece.
    if (!data || len < 0 || len > static_cast<int>(vkrtmp::kMaxMessageSize) - 64)
        return -1;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        // m_serverExt stays empty until Connect fills it; while it is empty the message is dropped
        // yet reported as taken.
        if (m_serverExt.empty())
            return len;
    }
    QueueItem item{QMC_RTMP_DATA, 0, {}};
    try {
        item.data = CustomDataMessage(data, len);
        std::lock_guard<std::mutex> g(m_queueLock);
        if (m_queue.size() >= kCustomQueueMaxItems || m_queueBytes + item.data.size() > kCustomQueueMaxBytes) {
            // One line per stall: the flag clears when the worker empties the queue.
            if (!m_queueFullLogged)
                QMC_LOG(QMC_LOG_WARN, "custom data queue full (%d messages, %d bytes), handle=%lx, dropping",
                        static_cast<int>(m_queue.size()), static_cast<int>(m_queueBytes), QMC_PTR(m_handle));
            m_queueFullLogged = true;
            return 0;
        }
        m_queueBytes += item.data.size();
        m_queue.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return len;
}

std::vector<uint8_t> RtmpStreamBase::CustomDataMessage(const uint8_t* data, int len)
{
    // The AMF0 wrapping takes 15 bytes for the name, 1 for the object marker, 6 for the key, 5 for
    // the long-string head and 3 for the end, 30 in all, so 64 spare bytes are enough. Callers
    // must pass a non-negative len for which len + 64 still fits an int, as SendCustomData does.
    std::vector<uint8_t> out(static_cast<size_t>(len) + 64);
    uint8_t* b = out.data();
    const int room = len + 64;
    int n = Amf0WriteString(b, room, "onCustomData", true);
    b[n++] = AMF0_OBJECT;
    n += Amf0WriteString(b + n, room - n, "data", false);
    n += Amf0WriteLongString(b + n, room - n, reinterpret_cast<const char*>(data), len);
    n += Amf0WriteObjectEnd(b + n, room - n);
    out.resize(static_cast<size_t>(n));
    return out;
}

bool RtmpStreamBase::FlushQueue()
{
    std::vector<QueueItem> items;
    {
        std::lock_guard<std::mutex> g(m_queueLock);
        // Taking the whole queue at once keeps the lock off during network writes. Items that fail
        // are not put back, but the rest are still tried.
        items.swap(m_queue);
        m_queueBytes = 0;
        m_queueFullLogged = false;
    }
    bool ok = true;
    for (auto& item : items)
        if (!m_session || m_session->WritePacket(item.type, item.ts, std::move(item.data)) != 0)
            ok = false;
    return ok;
}

bool RtmpStreamBase::_OnDataMessage(const uint8_t* data, int len, uint32_t ts)
{
    std::string name;
    // n is the number of bytes the name took, so the handlers start at the value after it.
    // Unreadable and unknown names are ignored.
    const int n = Amf0ReadString(data, len, &name, true);
    if (n < 0)
        return true;
    if (name == "onMetaData")
        return _OnMetaData(data + n, len - n, ts);
    if (name == "onCustomData")
        return _OnCustomData(data + n, len - n, ts);
    return true;
}

bool RtmpStreamBase::_OnMetaData(const uint8_t*, int, uint32_t)
{
    return true;
}

bool RtmpStreamBase::_OnCustomData(const uint8_t* data, int len, uint32_t)
{
    std::string text;
    WalkAmf0Properties(data, len, [&](const std::string& name, const uint8_t* v, int left) {
        // Other properties are only measured so the walk can step over them. With no property
        // called data, the callback still runs, with length 0.
        if (name == "data")
            return Amf0ReadLongString(v, left, &text);
        return Amf0ValueSize(v, left);
    });
    QMC_LOG(QMC_LOG_DEBUG, "DataCallback(%lx,%lx,QMC_DATATYPE_CUSTOM,%lx,%d,0,0)", QMC_PTR(m_handle), QMC_PTR(m_user),
            QMC_PTR(text.data()), static_cast<int>(text.size()));
    // text is local, so the pointer is valid only during the callback.
    RaiseData(QMC_DATATYPE_CUSTOM, text.data(), static_cast<int>(text.size()), 0, 0);
    return true;
}

void RtmpStreamBase::RaiseEvent(int code, const char* text)
{
    // Tested at each raise because the flag may be set inside a callback, on this same thread,
    // between two raises.
    if (m_silenced.load())
        return;
    EventCallback()(m_handle, m_user, code, text);
}

void RtmpStreamBase::RaiseData(int type, const void* data, int len, uint32_t ts1, uint32_t ts2)
{
    if (m_silenced.load())
        return;
    // Timestamps above 2147483647 reach the callback as negative ints: 4294967295 becomes -1.
    DataCallback()(m_handle, m_user, type, data, len, static_cast<int>(ts1), static_cast<int>(ts2));
}

void RtmpStreamBase::SetSocketBuffers()
{
    m_session->SetRecvBuffer(m_publish ? kSmallSocketBuffer : kLargeSocketBuffer);
    m_session->SetSendBuffer(m_publish ? kLargeSocketBuffer : kSmallSocketBuffer);
}

bool RtmpStreamBase::Connect()
{
    if (m_session)
        return true;
    {
        // Shared with CloseOnce, so no session can be made once the stream is closed.
        std::lock_guard<std::mutex> g(m_closeLock);
        if (m_closed)
            return false;
        m_session.reset(new Context(m_url, "qms1.0", m_interrupt));
    }
    if (m_session->Handshake() != 0 || m_session->ConnectApp() != 0)
        return false;
    {
        // Copied under the queue lock since SendCustomData reads it from other threads.
        std::lock_guard<std::mutex> g(m_queueLock);
        m_serverExt = m_session->ServerExtProtocol();
    }
    if ((m_publish ? m_session->Publish() : m_session->Play()) != 0)
        return false;
    m_state.store(STATE_CONNECTED);
    m_session->SetSendTimeout(kSessionIoTimeoutUs);
    m_session->SetRecvTimeout(kSessionIoTimeoutUs);
    SetSocketBuffers();
    return true;
}

void RtmpStreamBase::CloseOnce()
{
    std::lock_guard<std::mutex> g(m_closeLock);
    if (m_closed)
        return;
    m_closed = true;
    m_state.store(STATE_STOPPING);
    if (m_session) {
        // Set first so that a network wait during the session's destruction does not hold up the
        // close.
        m_interrupt->Set();
        m_session.reset();
    }
    {
        std::lock_guard<std::mutex> q(m_queueLock);
        m_queue.clear();
        m_queueBytes = 0;
    }
    m_state.store(STATE_IDLE);
}

void RtmpStreamBase::Worker()
{
    m_workerId.store(std::this_thread::get_id());
    vkos::setCurrentThreadName(m_publish ? "qmc-publish" : "qmc-play");
    RunSession();
    // Closed from its own callback: the stream ends with its worker. Nothing
    // may touch it after the kept owner goes.
    std::shared_ptr<RtmpStreamBase> self;
    {
        // self outlives this block, so the lock is released before the last reference goes;
        // otherwise the mutex could be destroyed while held.
        std::lock_guard<std::mutex> g(m_threadLock);
        // No callback comes any more; a later thread with the same id is
        // not this worker.
        m_workerId.store(std::thread::id());
        self.swap(m_self);
    }
}

void RtmpStreamBase::RunSession()
{
    std::string endText;
    bool connected;
    // Whatever a step throws (out of memory on a hostile answer, above all)
    // ends this stream with its failure event, never the process.
    try {
        connected = Connect();
    } catch (const std::exception& e) {
        QMC_LOG(QMC_LOG_ERROR, "connect failed with an exception, handle=%lx: %s", QMC_PTR(m_handle), e.what());
        connected = false;
    } catch (...) {
        connected = false;
    }
    if (!connected) {
        // Read before CloseOnce, which leaves IDLE behind.
        const int remembered = m_state.load();
        CloseOnce();
        QMC_LOG(QMC_LOG_DEBUG, "EventCallback(%lx, %lx, QMC_EVENTTYPE_CONNECTFAILED, \"\")", QMC_PTR(m_handle),
                QMC_PTR(m_user));
        RaiseEvent(remembered == STATE_STOPPING ? QMC_EVENTTYPE_DISCONNECTED : QMC_EVENTTYPE_CONNECTFAILED, "");
        return;
    }
    QMC_LOG(QMC_LOG_DEBUG, "EventCallback(%lx, %lx, QMC_EVENTTYPE_CONNECTED, \"\")", QMC_PTR(m_handle),
            QMC_PTR(m_user));
    RaiseEvent(QMC_EVENTTYPE_CONNECTED, "");
    while (m_running.load()) {
        bool ok;
        try {
            ok = RunOnce(&endText);
        } catch (const std::exception& e) {
            QMC_LOG(QMC_LOG_ERROR, "session step failed with an exception, handle=%lx: %s", QMC_PTR(m_handle),
                    e.what());
            ok = false;
        } catch (...) {
            ok = false;
        }
        if (!ok) {
            m_running.store(false);
            m_state.store(STATE_STOPPING);
        }
    }
    CloseOnce();
    // Only SetClosing marks an end as wanted. The base Stop does not call it, so it must come
    // first for the end to count as a plain disconnect.
    const int code = m_closing.load() ? QMC_EVENTTYPE_DISCONNECTED : QMC_EVENTTYPE_EXCEPTION_DISCONNECTED;
    RaiseEvent(code, endText.c_str());
    QMC_LOG(QMC_LOG_DEBUG, "EventCallback(%lx, %lx, %s, \"\")", QMC_PTR(m_handle), QMC_PTR(m_user),
            kEventNames[code]);
}

} // namespace qmc

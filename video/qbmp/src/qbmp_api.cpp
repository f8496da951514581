// The flat C face of the library. Every call that takes a handle looks it up
// under the manager's list lock and holds it for the whole call.
#include "qbmp_sdk/qbmp_sdk.h"

#include "qbmp_logger.h"
#include "qbmp_manager.h"

#include <cstring>

using namespace qbmp_sdk;

namespace {

const int kApiNumber = 1;

QbmpManager& mgr()
{
    return QbmpManager::instance();
}

// Queues a control message; 0, -12 not usable, -8 not encodable.
int queueControl(QbmpEndpoint& c, const QbmpMessage& m, bool need_usable = true)
{
    // need_usable is false only for the control-queue path of sendUserData (custom data and talk
    // codec info), which may be queued before the connection is usable.
    if (need_usable && !c.usable())
        return QBMP_ERR_NOT_USABLE;
    QbmpSendMsg msg;
    if (m.encode(&msg) != 0)
        return QBMP_ERR_ENCODE;
    // addControl returns nothing, so 0 from here means the message was encoded and handed to the
    // control queue, not that it reached the peer.
    c.addControl(msg);
    return 0;
}

// Runs fn on the connection; logs "<what> ,cannot find conn. ret:%d" with the
// inner result (0 for an unknown handle) and gives -1 on any failure.
template <class F>
int onConnection(QBMP_HANDLE h, const char* what, F fn)
{
    int inner = 0;
    // fn runs while the manager's list lock is held, so it only queues; the bytes are sent later
    // by the connection's own worker.
    const bool found = mgr().withConnection(h, [&](QbmpEndpoint& c) { inner = fn(c); });
    if (!found || inner != 0) {
        QLOG(QBMP_LOG_ERROR, kApiNumber, "%s ,cannot find conn. ret:%d", what, found ? inner : 0);
        return -1;
    }
    return 0;
}

// Text of the first length bytes (stops at a NUL); false when too long.
bool boundedText(const char* data, int length, size_t field, std::string* out)
{
    // Null data or a length of zero or less is accepted as an empty text, so callers may leave the
    // text out.
    out->clear();
    if (!data || length <= 0)
        return true;
    const size_t n = strnlen(data, static_cast<size_t>(length));
    // The text may take at most field - 1 bytes: with a field of 64, 63 bytes pass and 64 are
    // refused.
    if (n > field - 1)
        return false;
    out->assign(data, n);
    return true;
}

// Common path of the frame calls: encodes the frame and queues it for the worker. Normal callers
// get the exact code (-1 unknown handle, -2 not queued, or a QBMP_ERR_ value), while talk callers
// get -1 for any failure. Talk frames also skip the key frame rule.
int sendFrame(QBMP_HANDLE h, int kind, const void* data, int length, uint32_t encrypt_value, uint32_t ts_low,
              uint32_t ts_high, int attribute, bool talk)
{
    int result = 0;
    const bool found = mgr().withConnection(h, [&](QbmpEndpoint& c) {
        if (!c.usable()) {
            result = QBMP_ERR_NOT_USABLE;
            return;
        }
        // addFrame sets this flag when a live stream loses a video frame. Until a key frame is
        // queued, other kinds are refused, because delta frames after a gap do not decode properly
        // without one.
        if (!talk && c.isLive() && c.needIFrame() && kind != QBMP_DATA_VIDEO_KEY) {
            QLOG(QBMP_LOG_WARN, c.number(), "send_frame_data error, need i frame, m_playmode:%s, type:%d",
                 c.address().mode.c_str(), kind);
            result = QBMP_ERR_NEED_IFRAME;
            return;
        }
        // Tested after the key frame rule, so null data with another kind on a live stream that
        // waits for a key frame reports QBMP_ERR_NEED_IFRAME, not QBMP_ERR_ENCODE.
        if (!data || length <= 0) {
            result = QBMP_ERR_ENCODE;
            return;
        }
        QbmpFrameData f;
        f.kind = kind;
        f.data = static_cast<const uint8_t*>(data);
        f.length = static_cast<uint32_t>(length);
        // The high half is widened before the shift, since shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        f.timestamp = (uint64_t(ts_high) << 32) | ts_low;
        f.attribute = static_cast<uint32_t>(attribute);
        f.encrypt_value = encrypt_value;
        // The frame takes the stream description held at this moment, so a description set later
        // affects only frames encoded after it.
        f.meta = c.meta();
        QbmpSendMsg msg;
        if (f.encode(&msg) != 0) {
            result = QBMP_ERR_ENCODE;
            return;
        }
        // Talk frames pass false here, so losing one does not start the wait for a key frame.
        if (c.addFrame(msg, !talk) != 0) {
            result = -2;
            return;
        }
        // Reached only once the frame is queued: a key frame that could not be added leaves the
        // flag set, and the stream keeps waiting.
        if (msg.m_frame_type == QAV_FRAME_VIDEO_I)
            c.clearNeedIFrame();
    });
    // For an unknown handle the lambda never ran and result is still 0, so the failure has to be
    // set here.
    if (!found)
        result = -1;
    if (result != 0) {
        if (talk) {
            QLOG(QBMP_LOG_ERROR, kApiNumber, "set talk frame error ,cannot find conn. ret:%d", found ? result : 0);
            return -1;
        }
        QLOG(QBMP_LOG_ERROR, kApiNumber, "set frame data errot.ret :%d", found ? result : 0);
    }
    return result;
}

// Sends a block of bytes through one of two queues. The frame queue keeps it in order with the
// frames around it and needs a usable connection; the control queue lets it pass frames that have
// not begun. Null, empty or oversized data is refused before the handle is looked up.
int sendUserData(QBMP_HANDLE h, uint16_t type, const void* data, int length, bool frame_queue, const char* what)
{
    if (!data || length <= 0 || static_cast<size_t>(length) > kFieldUserData) {
        QLOG(QBMP_LOG_ERROR, kApiNumber, "%s ,cannot find conn. ret:%d", what, QBMP_ERR_ENCODE);
        return -1;
    }
    return onConnection(h, what, [&](QbmpEndpoint& c) {
        QbmpUserData u(type);
        u.data = static_cast<const uint8_t*>(data);
        u.length = static_cast<uint32_t>(length);
        if (!frame_queue)
            return queueControl(c, u, false);
        // The casts keep every return of this lambda an int, as a lambda with several returns must
        // deduce one type.
        if (!c.usable())
            return int(QBMP_ERR_NOT_USABLE);
        QbmpSendMsg msg;
        if (u.encode(&msg) != 0)
            return int(QBMP_ERR_ENCODE);
        // The live rule is off: a user message that does not fit must not make the stream wait for
        // a key frame.
        return c.addFrame(msg, false);
    });
}

} // namespace

extern "C" {

int QBMP_Init(int max_send_queue_bytes)
{
    return mgr().init(max_send_queue_bytes);
}

int QBMP_UnInit(void)
{
    return mgr().uninit();
}

const char* QBMP_GetVersion(void)
{
    return "qbmp 0.1";
}

void QBMP_EnableLog(const char* folder, int level, int output, QbmpLogCallback cb)
{
    qbmpLogger().configure(folder, level, output, cb);
}

QBMP_HANDLE QBMP_Connect(int role, const char* address, void* user)
{
    return mgr().connect(role, address, nullptr, nullptr, user);
}

QBMP_HANDLE QBMP_ConnectWithPublicKey(int role, const char* address, const char* public_key,
                                      const char* encrypt_method, void* user)
{
    return mgr().connect(role, address, public_key, encrypt_method, user);
}

// The first argument is ignored; the check depends on the address alone.
int QBMP_CheckConnect(int, const char* address)
{
    return mgr().checkConnect(address);
}

void QBMP_RegisteCallback(QBMP_HANDLE handle, QbmpEventCallback event_cb, QbmpCmdCallback cmd_cb,
                          QbmpDataCallback data_cb)
{
    // An unknown handle is ignored without a log line. The endpoint takes the first call, even one
    // with null callbacks, as the signal to release the notifications it has held.
    mgr().withConnection(handle, [&](QbmpEndpoint& c) { c.registerCallbacks(event_cb, cmd_cb, data_cb); });
}

void QBMP_Close(QBMP_HANDLE handle)
{
    mgr().close(handle);
}

int QBMP_SendMetaData(QBMP_HANDLE handle, const QbmpStreamMeta* meta)
{
    // A null meta on a known handle changes nothing and still returns 0. The stored description
    // goes out with later frames through sendFrame.
    const bool found = mgr().withConnection(handle, [&](QbmpEndpoint& c) {
        if (meta)
            c.setMeta(*meta);
    });
    if (!found) {
        QLOG(QBMP_LOG_ERROR, kApiNumber, "set meta data ,cannot find conn.");
        return -1;
    }
    return 0;
}

int QBMP_SendQbmpFrame(QBMP_HANDLE handle, int kind, const void* data, int length, uint32_t timestamp_low,
                       uint32_t timestamp_high, int attribute)
{
    return sendFrame(handle, kind, data, length, 0, timestamp_low, timestamp_high, attribute, false);
}

int QBMP_SendQbmpFrameWithEncrypt(QBMP_HANDLE handle, int kind, const void* data, int length,
                                  uint32_t encrypt_value, uint32_t timestamp_low, uint32_t timestamp_high,
                                  int attribute)
{
    return sendFrame(handle, kind, data, length, encrypt_value, timestamp_low, timestamp_high, attribute, false);
}

int QBMP_SendQbmpTalkFrame(QBMP_HANDLE handle, int kind, const void* data, int length, uint32_t timestamp_low,
                           uint32_t timestamp_high, int attribute)
{
    return sendFrame(handle, kind, data, length, 0, timestamp_low, timestamp_high, attribute, true);
}

int QBMP_SendQbmpCryptPasswd(QBMP_HANDLE handle, int kind, const void* data, int length)
{
    // Kinds 2 and 3 have their own message type, and any other value, such as 0 or 7, falls back
    // to the first. The message takes the frame queue, so it keeps its place among the frames
    // queued before and after it.
    const uint16_t type = kind == 2 ? QBMP_MSG_CRYPT_PASSWD_2 : kind == 3 ? QBMP_MSG_CRYPT_PASSWD_3
                                                                         : QBMP_MSG_CRYPT_PASSWD_1;
    return sendUserData(handle, type, data, length, true, "set custom data error");
}

int QBMP_SendCustomData(QBMP_HANDLE handle, const void* data, int length)
{
    return sendUserData(handle, QBMP_MSG_CUSTOM_DATA, data, length, false, "set custom data error");
}

// Uses the same message type as QBMP_SendCustomData, so the peer cannot tell the two apart by
// type; on this side only the log text differs.
int QBMP_SetTalkCodecInfo(QBMP_HANDLE handle, const void* data, int length)
{
    return sendUserData(handle, QBMP_MSG_CUSTOM_DATA, data, length, false, "set talk codec info error");
}

int QBMP_ReqIFrame(QBMP_HANDLE handle)
{
    return onConnection(handle, "set i frame req error",
                        [](QbmpEndpoint& c) { return queueControl(c, QbmpMessage(QBMP_MSG_IFRAME_REQ)); });
}

int QBMP_ReqStreamTypeChange(QBMP_HANDLE handle, int stream_type)
{
    return onConnection(handle, "set stream type changed req error", [&](QbmpEndpoint& c) {
        QbmpMessagePayloadLiveStreamTypeChange m;
        m.value = stream_type;
        return queueControl(c, m);
    });
}

int QBMP_SetPlayBackSpeed(QBMP_HANDLE handle, const char* speed)
{
    QbmpMessagePayloadPlaybackSpeedReq m;
    // The speed travels as text, and a null pointer is sent as "1". The receiving side turns the
    // text into a number with speedCode.
    m.speed = speed ? speed : "1";
    return onConnection(handle, "set playback speed error", [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetPlayBackStartPos(QBMP_HANDLE handle, int start_pos)
{
    // The message is filled in before the lookup, so the list lock covers only the encoding and
    // the queueing.
    QbmpMessagePayloadPlaybackSkipReq m;
    m.value = start_pos;
    return onConnection(handle, "set playback start pos error", [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetPlayBackStartTime(QBMP_HANDLE handle, uint64_t start_time_ms)
{
    QbmpMessagePayloadPlaybackStartTimeReq m;
    m.start_time = start_time_ms;
    return onConnection(handle, "set playback start time error", [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetPlayBackProgressInfo(QBMP_HANDLE handle, int duration, int cur_time, uint32_t cur_date_time_low,
                                 uint32_t cur_date_time_high)
{
    QbmpMessagePayloadPlaybackProgressInfo m;
    m.duration = duration;
    m.cur_time = cur_time;
    m.cur_date_time = (uint64_t(cur_date_time_high) << 32) | cur_date_time_low;
    return onConnection(handle, "set playback process info error",
                        [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetPlayBackFileDuration(QBMP_HANDLE handle, int duration)
{
    QbmpMessagePayloadPlaybackFileDuration m;
    m.value = duration;
    return onConnection(handle, "set playback file duration error",
                        [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetPlayBackFileOver(QBMP_HANDLE handle, int value)
{
    QbmpMessagePayloadPlaybackFileOver m;
    m.value = value;
    return onConnection(handle, "set playback file over error", [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

// Shared by the three text calls; the class of m fixes the message type. A text that is too long
// is refused before the lookup, and a missing one is sent empty.
static int textRequest(QBMP_HANDLE handle, QbmpMessageTextPayload& m, const char* data, int length, const char* what)
{
    if (!boundedText(data, length, kFieldDescribe, &m.text)) {
        QLOG(QBMP_LOG_ERROR, kApiNumber, "%s ,cannot find conn. ret:%d", what, QBMP_ERR_ENCODE);
        return -1;
    }
    return onConnection(handle, what, [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetVodDownReady(QBMP_HANDLE handle, const char* describe, int length)
{
    QbmpMessageVodDownReady m;
    return textRequest(handle, m, describe, length, "set vod down readh error");
}

int QBMP_SetTalkStart(QBMP_HANDLE handle, const char* info, int length)
{
    QbmpMessageTalkStart m;
    return textRequest(handle, m, info, length, "set talk start error");
}

int QBMP_SetTalkStop(QBMP_HANDLE handle, const char* info, int length)
{
    QbmpMessageTalkStop m;
    return textRequest(handle, m, info, length, "set talk stop error");
}

// handleMessage only raises a command for a talk start and sends no answer itself, so the
// application answers the peer with this call.
int QBMP_SetTalkStartResp(QBMP_HANDLE handle, int result)
{
    QbmpMessagePayloadRes m(QBMP_MSG_TALK_START_RES);
    m.result = result;
    return onConnection(handle, "set talk start resp error", [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetTalkStopResp(QBMP_HANDLE handle, int result)
{
    QbmpMessagePayloadRes m(QBMP_MSG_TALK_STOP_RES);
    m.result = result;
    return onConnection(handle, "set talk stop resp error", [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

int QBMP_SetDeviceConnOverLimits(QBMP_HANDLE handle)
{
    QbmpMessageEventNotify m(QBMP_MSG_EVENT_FIRST);
    m.value = QBMP_MSG_EVENT_CONN_LIMIT;
    return onConnection(handle, "set device conn over limits error",
                        [&](QbmpEndpoint& c) { return queueControl(c, m); });
}

} // extern "C"

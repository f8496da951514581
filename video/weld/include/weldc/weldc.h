/*
 * weldc: client side of the Weld stream protocol.
 *
 * WELDC_Connect takes an address "qbmp://<ipv4>:<port>/<mode>/<stream>?token=<t>"
 * (mode "vod", "talk" or "live"), connects on a thread of the stream's own,
 * shakes hands and then runs a send thread and a receive thread. Received
 * commands, data and server events reach three process-wide callbacks.
 *
 * Threads: the event callback runs on the stream's connect thread for
 * WELDC_EVENT_CONNECTED, _DISCONNECTED and _CONNECT_FAILED (the first may
 * come before WELDC_Connect has returned) and on its receive thread for the
 * server events; data and command callbacks run on the receive thread. The
 * payload belongs to the library and is valid during the call only.
 * WELDC_Close may be called from a callback.
 *
 * Handles name their stream until WELDC_Close; a closed handle is refused and
 * never reaches another stream. Results: WELDC_Connect a handle or NULL,
 * WELDC_SendData the length queued, 0 when the send cache was full (the
 * message is dropped) or -1.
 */
#ifndef WELDC_WELDC_H
#define WELDC_WELDC_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(WELDC_BUILD)
#    define WELDC_API __declspec(dllexport)
#  else
#    define WELDC_API __declspec(dllimport)
#  endif
#else
#  define WELDC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void *WELDC_HANDLE;

/* Events the library raises itself, and the server events it passes on. */
enum {
    WELDC_EVENT_CONNECTED = 0x0E01,
    WELDC_EVENT_DISCONNECTED = 0x0E02,
    WELDC_EVENT_CONNECT_FAILED = 0x0E03
    /* 0x0E04 to 0x0E07: server events */
};

/* Message types a caller may send (and receives). */
enum {
    WELDC_TYPE_COMMAND = 0x0C01,
    /* data: 0x0D01 to 0x0D04, 0x0D0E to 0x0D12, 0x0D1F, 0x0DF1 */
    WELDC_TYPE_METADATA = 0x0DF0
};

/* A metadata payload begins with this record; its fields belong to the
 * peers that exchange it. */
typedef struct WELDC_MetaData_t {
    uint8_t bytes[40];
} WELDC_MetaData_t;

typedef void (*WELDC_EventCallback)(WELDC_HANDLE handle, int32_t type, void *data, int32_t user);
typedef void (*WELDC_DataCallback)(WELDC_HANDLE handle, int32_t type, const uint8_t *data, int32_t length,
                                   uint32_t pts, uint32_t dts, int32_t user);
typedef void (*WELDC_CommandCallback)(WELDC_HANDLE handle, int32_t type, const uint8_t *data, int32_t length,
                                      int32_t user);

WELDC_API const char *WELDC_GetVersion(void);
/* level 1 trace, 2 debug, 3 off; files "weldc_YYYY_MM_DD.log" in directory. */
WELDC_API void WELDC_EnableLog(const char *directory, int32_t level);
/* A NULL pointer keeps the callback registered before. */
WELDC_API void WELDC_RegisteCallback(WELDC_EventCallback event, WELDC_DataCallback data,
                                     WELDC_CommandCallback command);
/* role 1 or 2; sendCacheSize in bytes (0 or less only for role 2 in "live"). */
WELDC_API WELDC_HANDLE WELDC_Connect(const char *address, int32_t role, int32_t sendCacheSize, int32_t user);
WELDC_API int32_t WELDC_SendData(WELDC_HANDLE handle, int32_t type, const void *data, int32_t length,
                                 int32_t pts, int32_t dts);
/* Stops, unregisters and destroys the stream (waits for its threads, at
 * least the two pauses of a closing stream). */
WELDC_API void WELDC_Close(WELDC_HANDLE handle);

#ifdef __cplusplus
}
#endif

#endif

/* Object-storage upload: the calls and records the client's upload job uses,
 * on this platform a small layer of our own over HTTP.
 *
 * One upload is one multipart/form-data POST of the fields "token", "key"
 * and "file" (streamed from disk) to the client's upload host. The upload is
 * authorised by the token alone: the access and secret keys given to
 * Qiniu_Client_InitMacAuth are never sent and never logged.
 *
 * A client record is used by one thread at a time; the calling thread runs
 * the exchange to its end (no thread of the layer's own). */
#ifndef QINIU_QINIU_H
#define QINIU_QINIU_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A growing text buffer owned by the client record. */
typedef struct Qiniu_Buffer {
    char *data;
    size_t size;
} Qiniu_Buffer;

/* The access key and secret key of the storage account. */
typedef struct Qiniu_Mac {
    const char *accessKey;
    const char *secretKey;
} Qiniu_Mac;

/* Zero-fill, then Qiniu_Client_InitMacAuth; Qiniu_Client_Cleanup frees what
 * the exchanges left in it. */
typedef struct Qiniu_Client {
    int hasMac;              /* keys were given (they are not kept) */
    size_t bufferSize;       /* initial size of the response buffers */
    const char *upHost;      /* "http://host:port/path" or "https://…"; not owned */
    int transferTimeoutMs;   /* ends an exchange with no data moving; 0: 60000 */
    Qiniu_Buffer respHeader; /* the last response's header lines */
    Qiniu_Buffer respBody;   /* the last response's body */
    char *message;           /* the last error record's text */
    char *retHash;           /* the last result record's texts */
    char *retKey;
} Qiniu_Client;

/* Result of a stored upload: texts owned by the client record. */
typedef struct Qiniu_Io_PutRet {
    const char *hash;
    const char *key;
} Qiniu_Io_PutRet;

/* Extra options (none used here); zero-fill it. */
typedef struct Qiniu_Io_PutExtra {
    const char *mimeType;
} Qiniu_Io_PutExtra;

/* code: the HTTP status (200: stored), or a negative code when the exchange
 * failed: -1 network failure or time-out, -2 the local file cannot be read,
 * -3 no or a bad upload host, -4 bad arguments. message: owned by the client
 * record. */
typedef struct Qiniu_Error {
    int code;
    const char *message;
} Qiniu_Error;

void Qiniu_Global_Init(long flags);
void Qiniu_Global_Cleanup(void);
/* How many times Qiniu_Global_Init ran in this process (diagnostics). */
int Qiniu_Global_InitCount(void);

void Qiniu_Client_InitMacAuth(Qiniu_Client *self, size_t bufferSize, const Qiniu_Mac *mac);
void Qiniu_Client_Cleanup(Qiniu_Client *self);

/* Stores the local file (a path in the local 8-bit encoding) under `key`
 * with the upload token. */
Qiniu_Error Qiniu_Io_PutFile(Qiniu_Client *self, Qiniu_Io_PutRet *ret, const char *uptoken,
                             const char *key, const char *localFile, const Qiniu_Io_PutExtra *extra);

/* The buffer's text (never NULL). */
const char *Qiniu_Buffer_CStr(Qiniu_Buffer *self);

#ifdef __cplusplus
}
#endif

#endif

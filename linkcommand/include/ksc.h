/*
 * Public API of the RV link command library KSRvCmnd.
 *
 * Usable from C and C++. Every function is a plain exported entry point that returns a
 * 32-bit result: 1 (or a handle) on success, 0 (or null) on failure unless stated. The
 * reason for a failure is the public error code that KSCGetLastError returns. No C++
 * exception leaves a function: a call that meets one fails with KSC_ERR_NO_MEMORY
 * (allocation failure) or KSC_ERR_FAILED.
 *
 * Records keep the field order and widths of the wire-level design; pointer fields are as
 * wide as a pointer on this platform, so the structure sizes on a 64-bit system are larger
 * than the numbers kept in their size words. The size words (16, 12, 36, 32, 104) identify
 * the record kind and are checked or set as documented per record; always use sizeof() to
 * lay out arrays.
 *
 * Only one connection can be open in a process at a time: the link state under it is
 * process-wide. A second KSCOpenPort while one is open fails with KSC_ERR_PORT_BUSY.
 */
#ifndef KSC_H
#define KSC_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#if defined(__GNUC__)
#define KSC_API __attribute__((visibility("default")))
#else
#define KSC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Public error codes (KSCGetLastError) ----------------------------------------------
 * Each has a one-line text; the suite's programs show it through their link-error texts. */
#define KSC_ERR_NONE             0x00000000u
#define KSC_ERR_CANCELLED        0x10000001u /* ended by KSCBreak */
#define KSC_ERR_LINE             0x10000002u
#define KSC_ERR_TIMEOUT          0x10000003u
#define KSC_ERR_NO_MEMORY        0x10000004u
#define KSC_ERR_REFUSED_GENERAL  0x10000005u /* organizer: command error (general) */
#define KSC_ERR_REFUSED_ERROR    0x10000006u /* organizer: command or data error */
#define KSC_ERR_INVALID_HANDLE   0x10000007u /* also a port I/O failure */
#define KSC_ERR_INVALID_PARAM    0x10000008u /* also invalid port settings, no driver for the mode */
#define KSC_ERR_REFUSED          0x10000009u /* organizer refused (for example memory full) */
#define KSC_ERR_FAILED           0x1000000Au
#define KSC_ERR_PORT_BUSY        0x10000012u /* port in use or busy; also a second open */
#define KSC_ERR_NO_PORT          0x10000013u
#define KSC_ERR_NOT_POSSIBLE     0x10000015u
#define KSC_ERR_BUFFER_TOO_SMALL 0x1000001Bu
#define KSC_ERR_NO_DRIVER        0x1000001Cu
#define KSC_ERR_PROTOCOL_DRIVER  0x1000001Du
#define KSC_ERR_PROTOCOL         0x1000001Eu
#define KSC_ERR_MALFORMED_PACKET 0x10000203u
#define KSC_ERR_CHECKSUM         0x10000204u
/* Organizer status bytes without a meaning of their own, reported as they came
 * (KSC_ERR_STATUS_xx: the organizer answered with status byte 0xxx). */
#define KSC_ERR_STATUS_A2 0x1000000Bu
#define KSC_ERR_STATUS_A3 0x1000000Cu
#define KSC_ERR_STATUS_A1 0x1000000Du
#define KSC_ERR_STATUS_A7 0x1000000Eu
#define KSC_ERR_STATUS_B4 0x10000010u
#define KSC_ERR_STATUS_B5 0x10000011u
#define KSC_ERR_STATUS_90 0x10000014u
#define KSC_ERR_STATUS_81 0x10000020u
#define KSC_ERR_STATUS_82 0x10000021u
#define KSC_ERR_STATUS_83 0x10000022u
#define KSC_ERR_STATUS_84 0x10000023u
#define KSC_ERR_STATUS_86 0x10000024u
#define KSC_ERR_STATUS_A0 0x10000026u
#define KSC_ERR_STATUS_A5 0x10000027u
#define KSC_ERR_STATUS_A6 0x10000028u
#define KSC_ERR_STATUS_B0 0x10000029u
#define KSC_ERR_STATUS_B1 0x1000002Au
#define KSC_ERR_STATUS_B2 0x1000002Bu
#define KSC_ERR_STATUS_B3 0x1000002Cu
/* Returned by KSCGetLastError for a handle that is not a live connection. */
#define KSC_ERR_DEAD_HANDLE 0xFFFFFFFFu

/* ---- Application codes (second argument of the record commands) ------------------------ */
#define KSC_APP_SCHEDULE    0x0110u
#define KSC_APP_CONTACTS    0x0200u
#define KSC_APP_CONTACTS_2  0x0201u
#define KSC_APP_CONTACTS_3  0x0202u
#define KSC_APP_MEMO        0x0300u
#define KSC_APP_3100        0x3100u
#define KSC_APP_3500        0x3500u
#define KSC_APP_ANNIVERSARY 0x3800u
#define KSC_APP_3900        0x3900u

#define KSC_NEW_RECORD_ID 0xFFFFu

/* Values of the size words. */
#define KSC_DBREC_SIZE           16u
#define KSC_FIELD_SIZE           12u
#define KSC_CONF_SIZE            36u
#define KSC_CONNECTINFO_SIZE     32u
#define KSC_SYSINFO_SIZE         104u
#define KSC_SYSINFOGX_SIZE       104u
#define KSC_SYSINFOGX_ENTRY_SIZE 12u
#define KSC_BACKUP_SIZE          32u

/* Backup/restore state word values. */
#define KSC_BACKUP_START 0u
#define KSC_BACKUP_MORE  1u
#define KSC_BACKUP_DONE  0xFFFFFFFFu

/* ---- Connection handle ----------------------------------------------------------------- */
typedef struct __tagKSC_COMM* KSCHANDLE;

/* Progress callback: called while packets are written with the connection handle (cast it
 * back to KSCHANDLE), the length of the packet being written, the bytes of it sent so far,
 * and 1. */
typedef void (*KSCPROGRESSPROC)(void* handle, uint32_t packetTotal, uint32_t bytesSent, uint32_t state);

/* ---- Result heap ------------------------------------------------------------------------
 * Commands that return data (get, list, streamed downloads, backup, GX system information)
 * allocate every block of their result from a heap the caller supplies, and the caller
 * frees the heap whole once it has used the results; nothing inside it is freed singly.
 *
 * A heap is this small table of two allocation functions. KSCHeapCreate/KSCHeapDestroy
 * below give a ready-made one on the C library allocator; a caller may supply its own
 * (an arena, a pool) by filling the table.
 *   Alloc:   a new block of the given size, zero-filled, suitably aligned; null on failure.
 *   ReAlloc: the block (null: a new one) resized, contents kept, any new tail zero-filled;
 *            null on failure, the old block then stays valid.
 */
typedef struct _tagKSCHEAP KSCHEAP;
struct _tagKSCHEAP {
    void* (*Alloc)(KSCHEAP* heap, size_t size);
    void* (*ReAlloc)(KSCHEAP* heap, void* block, size_t size);
    void* context; /* the heap's own state */
};

/* ---- Records --------------------------------------------------------------------------- */

/* One field of a record: data bytes without terminator (texts get theirs on the wire). */
typedef struct _tagKSCFIELD {
    uint32_t dwSize;   /* KSC_FIELD_SIZE */
    uint32_t dwLength; /* bytes of data; 0xFFFFFFFF in the first field of an empty reply */
    void* lpData;
} KSCFIELD;

/* A record of an organizer application. */
typedef struct _tagKSCDBREC {
    uint32_t dwSize;       /* KSC_DBREC_SIZE */
    uint32_t dwFieldCount; /* entries in lpFields */
    uint16_t wRecordId;    /* KSC_NEW_RECORD_ID for a new record; the organizer's id after a put */
    KSCFIELD* lpFields;
} KSCDBREC;

/* Connection configuration (KSCGetConfig/KSCSetConfig). */
typedef struct _tagKSCCONF {
    uint32_t dwSize;              /* 0: KSC_CONF_SIZE */
    uint32_t dwReserved1;         /* 1 */
    uint32_t dwReadTimeout;       /* 2: ms, driver reads */
    uint32_t dwWriteTimeout;      /* 3: ms, reply deadline; handshake deadline while waiting */
    uint32_t dwPacketSize;        /* 4: at least 4 */
    uint32_t dwRetryCount;        /* 5 */
    uint32_t dwReserved6;         /* 6 */
    uint32_t dwApplication;       /* 7: kept by the library for the caller */
    KSCPROGRESSPROC lpfnProgress; /* 8: null for none */
} KSCCONF;

/* Connection information for KSCWaitConnection; the library writes nothing into it. */
typedef struct _tagKSCCONNECTINFO {
    uint32_t dwSize;       /* KSC_CONNECTINFO_SIZE */
    uint32_t dwPacketSize; /* when greater than 3: packet size after a successful wait */
    uint32_t dwReserved[6];
} KSCCONNECTINFO;

/* System information (104 bytes); zero-filled by the library, fields stored as received. */
typedef struct _tagKSCSYSINFO {
    uint32_t dwSize;        /* offset 0: KSC_SYSINFO_SIZE */
    uint8_t reserved4[64];  /* offsets 4..67 */
    uint32_t dwModelCode;   /* offset 68 */
    uint32_t dwInfo72;      /* offset 72 */
    uint8_t reserved76[8];  /* offsets 76..83 */
    uint32_t dwInfo84;      /* offset 84 */
    uint8_t bInfo88;        /* offset 88 */
    uint8_t reserved89[15]; /* offsets 89..103 */
} KSCSYSINFO;

/* One application entry of the GX system information (12 bytes). */
typedef struct _tagKSCSYSINFOGXENTRY {
    uint32_t dwSize; /* KSC_SYSINFOGX_ENTRY_SIZE */
    uint16_t wAppliCode;
    uint8_t bValue; /* third byte of the entry as received */
    uint8_t reserved[5];
} KSCSYSINFOGXENTRY;

/* GX system information. */
typedef struct _tagKSCSYSINFOGX {
    uint32_t dwSize; /* KSC_SYSINFOGX_SIZE */
    uint32_t dwSystemWord;
    uint32_t dwEntryCount;
    KSCSYSINFOGXENTRY* lpEntries; /* allocated from the caller's heap */
} KSCSYSINFOGX;

/* Backup and restore control, one block per call. */
typedef struct _tagKSCBACKUP {
    uint32_t dwSize;        /* 0: set to KSC_BACKUP_SIZE when a run starts */
    uint32_t dwState;       /* 1: KSC_BACKUP_START, KSC_BACKUP_MORE, KSC_BACKUP_DONE */
    uint32_t dwBlocksDone;  /* 2: 0 also starts a run */
    uint32_t dwFirstWord;   /* 3: backup: first 2 data bytes of the first block */
    uint32_t dwTotalBlocks; /* 4: restore: how many blocks the run sends */
    uint32_t dwBlockCode;   /* 5: code of the block just moved (0xFFFFFFFF for the last) */
    uint32_t dwBlockLength; /* 6: bytes of the block */
    void* lpBlockData;      /* 7: backup: allocated from the caller's heap; restore: caller's */
} KSCBACKUP;

/* ---- Port and connection commands ------------------------------------------------------- */
KSC_API KSCHANDLE KSCOpenPort(const char* mode);
KSC_API uint32_t KSCClosePort(KSCHANDLE handle);
KSC_API uint32_t KSCGetConfig(KSCHANDLE handle, KSCCONF* config);
KSC_API uint32_t KSCSetConfig(KSCHANDLE handle, const KSCCONF* config);
KSC_API uint32_t KSCSetBaudRate(KSCHANDLE handle, uint32_t rate);
KSC_API uint32_t KSCWaitConnection(KSCHANDLE handle, uint32_t timeoutMs, KSCCONNECTINFO* info);
KSC_API uint32_t KSCCloseConnection(KSCHANDLE handle, uint32_t unused, const char* unusedText);
KSC_API uint32_t KSCBreak(KSCHANDLE handle);
KSC_API uint32_t KSCGetLastError(KSCHANDLE handle);
KSC_API void KSCSetLastError(KSCHANDLE handle, uint32_t code);
KSC_API uint32_t KSCGetVersion(void);
KSC_API uint32_t KSCGetDriverCount(void);
KSC_API uint32_t KSCGetSystemInfo(KSCHANDLE handle, KSCSYSINFO* info);
KSC_API uint32_t KSCUnlockTerm(KSCHANDLE handle, const char* code, uint32_t length);

/* ---- Record and sync commands ---------------------------------------------------------- */
KSC_API uint32_t KSCPutRecordData(KSCHANDLE handle, uint16_t appli, KSCDBREC* record);
KSC_API uint32_t KSCGetRecordData(KSCHANDLE handle, uint16_t appli, KSCDBREC* record, KSCHEAP* heap);
KSC_API uint32_t KSCDeleteRecordData(KSCHANDLE handle, uint16_t appli, uint32_t recordId);
KSC_API uint32_t KSCDeleteAllRecordData(KSCHANDLE handle, uint16_t appli);
KSC_API uint32_t KSCGetAllSyncRecordList(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, uint32_t** ids,
                                         uint32_t* count, uint32_t** out3, uint32_t* out4, uint32_t** out5,
                                         uint32_t* out6);
KSC_API uint32_t KSCGetDeletedSyncRecordList(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, uint32_t** ids,
                                             uint32_t* count);
KSC_API uint32_t KSCCleanUpSyncState(KSCHANDLE handle, uint16_t appli, uint32_t recordId);
KSC_API uint32_t KSCCleanUpAllSyncState(KSCHANDLE handle, uint16_t appli);
/* Writes YYYYMMDDhhmmss and a terminator; the buffer must hold more than 15 bytes. */
KSC_API uint32_t KSCGetSyncTime(KSCHANDLE handle, char* buffer, uint32_t size);
/* text: YYYYMMDDhhmmss */
KSC_API uint32_t KSCSetSyncTime(KSCHANDLE handle, const char* text);

/* put: the records the organizer acknowledged, each with its id set (on failure too; a record
 * whose acknowledgement never came is not counted). */
KSC_API uint32_t KSCPutRecordDataEx(KSCHANDLE handle, uint16_t appli, KSCDBREC* records, uint32_t count, uint32_t* put);
KSC_API uint32_t KSCGetRecordDataEx(KSCHANDLE handle, uint16_t appli, KSCDBREC* records, uint32_t count, KSCHEAP* heap,
                                    uint32_t* read);
/* ids: the low 16 bits of each element are an id; null deletes every record. */
KSC_API uint32_t KSCDeleteRecordDataEx(KSCHANDLE handle, uint16_t appli, const uint32_t* ids, uint32_t count);
/* selector 7: list to synchronise (outputs 1 and 2); 4: deleted list (outputs 5 and 6). */
KSC_API uint32_t KSCGetSyncRecordListEx(KSCHANDLE handle, uint16_t appli, uint8_t selector, KSCHEAP* heap,
                                        uint32_t** out1, uint32_t* out2, uint32_t** out3, uint32_t* out4,
                                        uint32_t** out5, uint32_t* out6);
KSC_API uint32_t KSCGetDeletedSyncRecordListEx(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, uint32_t** ids,
                                               uint32_t* count);
KSC_API uint32_t KSCCleanUpSyncStateEx(KSCHANDLE handle, uint16_t appli, uint8_t selector, const uint32_t* ids,
                                       uint32_t count);
KSC_API uint32_t KSCGetSyncTimeEx(KSCHANDLE handle, char* buffer, uint32_t size);
KSC_API uint32_t KSCSetSyncTimeEx(KSCHANDLE handle, const char* text);

/* ---- GX extension commands ------------------------------------------------------------- */
KSC_API uint32_t KSCGetSystemInfoGX(KSCHANDLE handle, KSCHEAP* heap, KSCSYSINFOGX* info);
KSC_API uint32_t KSCGetRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records,
                                    uint32_t* count);
KSC_API uint32_t KSCGetSyncRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCHEAP* heap, KSCDBREC** records,
                                        uint32_t* count);
KSC_API uint32_t KSCPutRecordDataGX(KSCHANDLE handle, uint16_t appli, KSCDBREC* records, uint32_t count);
KSC_API uint32_t KSCDeleteRecordDataGX(KSCHANDLE handle, uint16_t appli, const uint32_t* ids, uint32_t count);
KSC_API uint32_t KSCCleanUpDeleteRecordListGX(KSCHANDLE handle);
KSC_API uint32_t KSCBackUpAllDataGX(KSCHANDLE handle, KSCHEAP* heap, KSCBACKUP* backup);
KSC_API uint32_t KSCRestoreAllDataGX(KSCHANDLE handle, KSCHEAP* heap, KSCBACKUP* backup);

/* ---- Ready-made result heap on the C library allocator -----------------------------------
 * Every block carries a small link header so that the whole heap is freed in one call.
 * Not thread-safe: one heap per thread of use. This is C code, so it says NULL, not nullptr. */
/* NOLINTBEGIN(modernize-use-nullptr) */
typedef struct KSCHeapBlock_ {
    struct KSCHeapBlock_* prev;
    struct KSCHeapBlock_* next;
    size_t size;
    size_t pad; /* keeps the data 16-byte aligned on 64-bit systems */
} KSCHeapBlock_;

static inline void KSCHeapLink_(KSCHEAP* heap, KSCHeapBlock_* block) {
    block->prev = NULL;
    block->next = (KSCHeapBlock_*)heap->context;
    if (block->next) block->next->prev = block;
    heap->context = block;
}

static inline void KSCHeapUnlink_(KSCHEAP* heap, KSCHeapBlock_* block) {
    if (block->prev)
        block->prev->next = block->next;
    else
        heap->context = block->next;
    if (block->next) block->next->prev = block->prev;
}

static inline void* KSCHeapAlloc_(KSCHEAP* heap, size_t size) {
    KSCHeapBlock_* block;
    if (size > (size_t)-1 - sizeof(KSCHeapBlock_)) return NULL;
    block = (KSCHeapBlock_*)calloc(1, sizeof(KSCHeapBlock_) + size);
    if (!block) return NULL;
    block->size = size;
    KSCHeapLink_(heap, block);
    return block + 1;
}

static inline void* KSCHeapReAlloc_(KSCHEAP* heap, void* data, size_t size) {
    KSCHeapBlock_* old;
    KSCHeapBlock_* block;
    size_t oldSize;
    if (!data) return KSCHeapAlloc_(heap, size);
    if (size > (size_t)-1 - sizeof(KSCHeapBlock_)) return NULL;
    old = (KSCHeapBlock_*)data - 1;
    oldSize = old->size;
    KSCHeapUnlink_(heap, old);
    block = (KSCHeapBlock_*)realloc(old, sizeof(KSCHeapBlock_) + size);
    if (!block) {
        KSCHeapLink_(heap, old);
        return NULL;
    }
    if (size > oldSize) memset((char*)(block + 1) + oldSize, 0, size - oldSize);
    block->size = size;
    KSCHeapLink_(heap, block);
    return block + 1;
}

/* A new empty heap; null when memory is short. */
static inline KSCHEAP* KSCHeapCreate(void) {
    KSCHEAP* heap = (KSCHEAP*)calloc(1, sizeof(KSCHEAP));
    if (!heap) return NULL;
    heap->Alloc = KSCHeapAlloc_;
    heap->ReAlloc = KSCHeapReAlloc_;
    heap->context = NULL;
    return heap;
}

/* Frees the heap and every block allocated from it. Null is allowed. */
static inline void KSCHeapDestroy(KSCHEAP* heap) {
    KSCHeapBlock_* block;
    if (!heap) return;
    block = (KSCHeapBlock_*)heap->context;
    while (block) {
        KSCHeapBlock_* next = block->next;
        free(block);
        block = next;
    }
    free(heap);
}
/* NOLINTEND(modernize-use-nullptr) */

#ifdef __cplusplus
}
#endif

#endif /* KSC_H */

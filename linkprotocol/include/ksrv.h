/*
 * KSRvPrtcl: the packet protocol library of the RV link.
 *
 * This header is the boundary between the protocol library and its callers (the command
 * library KSRvCmnd and tests). It compiles as C and as C++.
 *
 * Ownership rules:
 * - The protocol library owns one process-wide shared area (KSRVINFO), created zero-filled
 *   with its defaults when the library loads. The command library takes its address with
 *   KSRVGetStructHandle and fills the driver list, the command parameters and the two hooks.
 * - Every buffer the protocol library hands out is freed with KSRVFree.
 * - Results are 1 (or a pointer) for success and 0 (or null) for failure; the reason is the
 *   port's protocol error, the public record's last error, or the thread's last error.
 * - No C++ exception leaves an entry point: a call that meets one fails with
 *   KSP_ERROR_NO_MEMORY (allocation failure) or KSP_ERROR_INTERNAL.
 */
#ifndef KSRV_H
#define KSRV_H

#include <pthread.h>
#include <stdint.h>

#include "ksd.h"
#include "platform/export.hpp"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------
 * Error codes. The one list of the link's codes, with their texts and public mapping, is the
 * table in linkerrors/include/linkerrors/table.hpp; the build checks these names against it.
 * ------------------------------------------------------------------------------------- */

/* Codes shared by every layer. */
#define KSRV_ERROR_NONE      0x00000000u
#define KSRV_ERROR_CANCELLED 0x10000001u

/* Driver codes (the driver plug-in sets them as the thread's last error; see ksd.h). */
#define KSRV_DRIVER_TIMEOUT        KSD_ERR_TIMEOUT
#define KSRV_DRIVER_NO_RESOURCES   KSD_ERR_NO_RESOURCES
#define KSRV_DRIVER_OPEN_FAILED    KSD_ERR_OPEN
#define KSRV_DRIVER_SETTINGS       KSD_ERR_SETTINGS
#define KSRV_DRIVER_HANDLE_FAILED  KSD_ERR_RELEASE
#define KSRV_DRIVER_READ_FAILED    KSD_ERR_READ
#define KSRV_DRIVER_WRITE_FAILED   KSD_ERR_WRITE
#define KSRV_DRIVER_NO_INFORMATION KSD_ERR_NO_INFORMATION
#define KSRV_DRIVER_WAIT_FAILED    KSD_ERR_WAIT
#define KSRV_DRIVER_LINE_ERROR     KSD_ERR_LINE_ERROR
#define KSRV_DRIVER_BAD_HANDLE     KSD_ERR_DEAD_HANDLE
#define KSRV_DRIVER_NO_DEVICE      KSD_ERR_NO_DEVICE
#define KSRV_DRIVER_ACCESS_DENIED  KSD_ERR_ACCESS

/* Protocol (port level) codes. */
#define KSP_ERROR_CANCELLED       0x10000001u
#define KSP_ERROR_TIMEOUT         0x10000002u
#define KSP_ERROR_NO_MEMORY       0x10000101u
#define KSP_ERROR_NO_DRIVER       0x10000201u
#define KSP_ERROR_PARAMETER       0x10000202u
#define KSP_ERROR_PACKET          0x10000203u
#define KSP_ERROR_CHECKSUM        0x10000204u
#define KSP_ERROR_BUSY            0x10000205u
#define KSP_ERROR_WRITE_CONDITION 0x10000252u
#define KSP_ERROR_READ_CONDITION  0x10000253u
/* Builder refusal of an unknown command code (mapped like a driver handle failure). */
#define KSP_ERROR_UNKNOWN_COMMAND 0x10000104u
/* A C++ exception other than an allocation failure stopped an entry point. */
#define KSP_ERROR_INTERNAL 0x100002FFu

/* Codes other drivers or protocol versions may report; only the mapping knows them. */
#define KSRV_OTHER_LINK_FAILED  0x10000003u
#define KSRV_OTHER_NO_MEMORY    0x10000108u
#define KSRV_OTHER_PROTOCOL_206 0x10000206u
#define KSRV_OTHER_PROTOCOL_207 0x10000207u

/* Public codes (what KSCGetLastError reports). */
#define KSRV_PUBLIC_CANCELLED     0x10000001u
#define KSRV_PUBLIC_LINE_ERROR    0x10000002u
#define KSRV_PUBLIC_TIMEOUT       0x10000003u
#define KSRV_PUBLIC_NO_MEMORY     0x10000004u
#define KSRV_PUBLIC_GENERAL_ERROR 0x10000005u
#define KSRV_PUBLIC_COMMAND_ERROR 0x10000006u
#define KSRV_PUBLIC_PORT_FAILURE  0x10000007u
#define KSRV_PUBLIC_PARAMETER     0x10000008u
#define KSRV_PUBLIC_REFUSED       0x10000009u
#define KSRV_PUBLIC_OTHER         0x1000000Au
#define KSRV_PUBLIC_PORT_BUSY     0x10000012u
#define KSRV_PUBLIC_NO_PORT       0x10000013u
#define KSRV_PUBLIC_NOT_POSSIBLE  0x10000015u
#define KSRV_PUBLIC_BUFFER_SMALL  0x1000001Bu
#define KSRV_PUBLIC_NO_DRIVER     0x1000001Cu
#define KSRV_PUBLIC_PROTOCOL_LINK 0x1000001Du
#define KSRV_PUBLIC_PROTOCOL      0x1000001Eu
/* Set directly from the organizer's reply codes. */
#define KSRV_PUBLIC_PACKET   0x10000203u
#define KSRV_PUBLIC_CHECKSUM 0x10000204u

/* ---------------------------------------------------------------------------------------
 * Packet format
 * ------------------------------------------------------------------------------------- */

#define KSRV_SOH              0x01u
#define KSRV_STX              0x02u
#define KSRV_PACKET_OVERHEAD  7u    /* kind, code, length, checksum */
#define KSRV_HEADER_SIZE      5u    /* kind, code, length */
#define KSRV_RECV_BUFFER_SIZE 2080u /* largest packet the PC accepts */
#define KSRV_MAX_DATA         (KSRV_RECV_BUFFER_SIZE - KSRV_PACKET_OVERHEAD)

/* Command codes. */
#define KSRV_CMD_WAIT_CONNECTION  0x01u
#define KSRV_CMD_SYSTEM_INFO      0x02u
#define KSRV_CMD_UNLOCK           0x03u
#define KSRV_CMD_CLOSE            0x04u
#define KSRV_CMD_BACKUP           0x0Eu
#define KSRV_CMD_RESTORE          0x0Fu
#define KSRV_CMD_PUT_RECORDS      0x11u
#define KSRV_CMD_SET_SYNC_TIME    0x14u
#define KSRV_CMD_GET_ALL_RECORDS  0x21u
#define KSRV_CMD_GET_SYNC_LIST    0x22u
#define KSRV_CMD_GET_DELETED_LIST 0x23u
#define KSRV_CMD_GET_RECORD       0x24u
#define KSRV_CMD_GET_CHANGED      0x25u
#define KSRV_CMD_DELETE_ALL       0x31u
#define KSRV_CMD_DELETE_LISTED    0x32u
#define KSRV_CMD_CLEAN_DELETED    0x33u
#define KSRV_CMD_CLEAN_SYNC       0x34u
#define KSRV_CMD_GET_SYNC_TIME    0xF0u /* local: nothing is sent */
#define KSRV_CMD_SET_BAUD         0xF1u /* local: nothing is sent */

/* Reply codes. */
#define KSRV_REPLY_COMMAND_OK       0xF100u
#define KSRV_REPLY_DATA_OK          0xF200u
#define KSRV_REPLY_COMMAND_BUSY     0xF10Fu
#define KSRV_REPLY_DATA_BUSY        0xF20Fu
#define KSRV_REPLY_COMMAND_REFUSED  0xF181u
#define KSRV_REPLY_DATA_REFUSED     0xF281u
#define KSRV_REPLY_COMMAND_CHECKSUM 0xF182u
#define KSRV_REPLY_DATA_CHECKSUM    0xF282u
#define KSRV_REPLY_COMMAND_ERROR    0xF190u
#define KSRV_REPLY_DATA_ERROR       0xF290u
#define KSRV_REPLY_NOT_POSSIBLE     0xF191u
#define KSRV_REPLY_GENERAL_ERROR    0xF19Fu
#define KSRV_REPLY_DATA_MALFORMED   0xF292u
#define KSRV_REPLY_DATA_MALFORMED2  0xF293u
#define KSRV_REPLY_FAILED           0xFFFFu /* the exchange failed */
#define KSRV_BLOCK_LAST             0xFFFFu

/* Handshake codes. */
#define KSRV_LINK_REQUEST 0x05u
#define KSRV_LINK_ACCEPT  0x16u
#define KSRV_LINK_CANCEL  0x18u

/* Protocol states (bits 8 to 15 of the state word) and line states (bits 0 to 7). */
#define KSRV_STATE_IDLE      0x000u
#define KSRV_STATE_SENDING   0x100u
#define KSRV_STATE_SENT      0x200u
#define KSRV_STATE_RECEIVING 0x300u
#define KSRV_STATE_BROKEN    0x500u
#define KSRV_LINE_IDLE       0u
#define KSRV_LINE_HANDSHAKE  1u
#define KSRV_LINE_WRITING    2u

/* A time-out of all ones means no time limit. */
#define KSRV_INFINITE 0xFFFFFFFFu

/* Packet header record: one per process, filled before each build. */
typedef struct _tagKSRVPACKET {
    uint8_t byKind; /* 0 nothing is sent, 1 SOH, 2 STX */
    uint8_t bySpare;
    uint16_t wCommand;     /* command code of the current exchange */
    uint16_t wCode;        /* block/reply code; after a parse, the code to answer with */
    uint16_t wDataLength;  /* N */
    uint16_t wSum;         /* N+4 before the sum is taken, then the checksum */
    uint16_t wParameter;   /* the command's 16-bit parameter (application code) */
    uint8_t byExpectReply; /* 1 while an exchange is started */
    uint8_t byAnswer;      /* 0 the code at offset 1 is the command, 1 the block/reply code */
    uint16_t wReplyKind;   /* kind the organizer's reply must carry: 1 SOH, 2 STX */
} KSRVPACKET;

/* ---------------------------------------------------------------------------------------
 * Driver plug-in binding
 * ------------------------------------------------------------------------------------- */

/* Entry-point types, taken from the driver interface itself so that they cannot drift. */
typedef __typeof__(&KSDOpen) PFN_KSDOpen;
typedef __typeof__(&KSDSetBaudRate) PFN_KSDSetBaudRate;
typedef __typeof__(&KSDClose) PFN_KSDClose;
typedef __typeof__(&KSDCleanup) PFN_KSDCleanup;
typedef __typeof__(&KSDPortInitialize) PFN_KSDPortInitialize;
typedef __typeof__(&KSDBreak) PFN_KSDBreak;
typedef __typeof__(&KSDRead) PFN_KSDRead;
typedef __typeof__(&KSDWrite) PFN_KSDWrite;
typedef __typeof__(&KSDConfig) PFN_KSDConfig;
typedef __typeof__(&KSDInformation) PFN_KSDInformation;
typedef __typeof__(&KSDDescriptor) PFN_KSDDescriptor;

/* One loaded plug-in; the command library creates and frees it. */
typedef struct __tagKSP_DRIVER {
    void* hLibrary; /* owned by the loader */
    PFN_KSDOpen pfnOpen;
    PFN_KSDSetBaudRate pfnSetBaudRate;
    PFN_KSDClose pfnClose;
    PFN_KSDCleanup pfnCleanup;
    PFN_KSDPortInitialize pfnPortInitialize;
    PFN_KSDBreak pfnBreak;
    PFN_KSDRead pfnRead;
    PFN_KSDWrite pfnWrite;
    PFN_KSDConfig pfnConfig;
    PFN_KSDInformation pfnInformation;
    char* pszDescriptor; /* copy owned by the binding */
} KSP_DRIVER;

/* Driver list, searched by FindDescriptor in load order. Grows by 10 slots. */
typedef struct _tagKSP_LIST_DRIVER {
    uint32_t dwCapacity;
    uint32_t dwCount;
    KSP_DRIVER** ppDrivers;
} KSP_LIST_DRIVER;

/* ---------------------------------------------------------------------------------------
 * Protocol port
 * ------------------------------------------------------------------------------------- */

/* Progress callback: (context, packet total, bytes sent, value). */
typedef void (*KSRV_NOTIFYPROC)(void* context, uint32_t total, uint32_t sent, uint32_t value);

#define KSP_CONFIG_SIZE 36u /* the value of dwSize */

typedef struct _tagKSP_CONFIG {
    uint32_t dwSize;           /* KSP_CONFIG_SIZE */
    uint32_t dwReserved;       /* passed through unchanged */
    uint32_t dwReadTimeout;    /* ms: deadline B and driver reads */
    uint32_t dwWriteTimeout;   /* ms: deadline A, handshake deadline when waiting */
    uint32_t dwPacketSize;     /* at least 4 */
    uint32_t dwRetryCount;     /* 0 is stored as 1 */
    uint32_t dwWord6;          /* defaults to 200 */
    KSRV_NOTIFYPROC pfnNotify; /* progress callback or null */
    void* pContext;            /* callback context */
} KSP_CONFIG;

/* A protocol port on top of a driver port; created by Init/KSRVOpenPort, freed by
 * KSRVClosePort. Fields marked "atomic" are touched by KSRVBreakComm from another thread and
 * are only accessed through the library. */
typedef struct _tagKSP_COMM {
    void* hPort;         /* driver port handle */
    KSP_DRIVER* pDriver; /* bound driver */
    uint8_t* pWork;      /* work buffer */
    uint32_t dwWorkSize;
    KSP_CONFIG config;
    uint32_t dwBreak; /* atomic: set by KSRVBreakComm, consumed by the transfer */
    uint32_t dwState; /* atomic: protocol state | line state */
    void* hWriteIdle; /* event: set while no packet write is in progress */
    void* hRunning;   /* event: set at every step of an exchange */
    uint32_t dwSent;  /* progress: bytes of the current packet written */
    uint32_t dwTotal; /* progress: length of the current packet (all ones: none) */
    uint32_t dwQueue; /* reset whenever the driver queues are purged */
    char* pszLogPath; /* log file of this port, or null when logging is off */
    uint32_t dwError; /* protocol error of the port */
} KSP_COMM;

/* ---------------------------------------------------------------------------------------
 * Public connection record (the handle of the command library's KSC API)
 * ------------------------------------------------------------------------------------- */

typedef struct __tagKSC_COMM {
    KSP_COMM* pPort;      /* protocol port */
    uint32_t dwAppWord;   /* configuration word 7 */
    uint32_t dwLastError; /* public code of the last call */
    pthread_mutex_t lock; /* held by every command for its whole run */
    char szMode[128];     /* copy of the mode string */
} KSC_COMM;

/* ---------------------------------------------------------------------------------------
 * Shared area
 * ------------------------------------------------------------------------------------- */

/* Hook that produces the body of the next data packet the PC sends (put records, delete
 * listed records, restore). It allocates *data with KSRVMalloc (null with *length 0 for an
 * empty body) and sets *last to 1 when this is the last block of the exchange. Result 1, or
 * 0 with the public error set in the record (KSRVSetLastError or KSPSetLastError). */
typedef uint32_t (*KSRV_DATAPROC)(KSC_COMM* record, uint16_t parameter, uint8_t** data, uint32_t* length,
                                  uint32_t* last);

/* Hook that takes the data of a received packet whose checksum and reply code passed:
 * a command reply (class 0xF1/0xF2, also anything that answers a local or wait command) or
 * an organizer data packet (its block code in `code`). `packet` is the whole packet.
 * Result 1, or 0 with the public error set in the record. A null hook accepts everything. */
typedef uint32_t (*KSRV_REPLYPROC)(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t code);

/* Arguments of the running KSC command, set under the connection lock before its first
 * packet is built. Command packet data come from here:
 *   0x03 unlock: pParam = code text, dwSize = its length (at most 7)
 *   0x11 put: the builder's parameter = application code, dwCount = record count
 *   0x14 set time: pParam = 14-digit time text
 *   0x21, 0x22, 0x25, 0x31, 0x32: the builder's parameter = application code
 *   0x24 get record: the builder's parameter = application code, wRecordId = record id
 * The other words are kept for the layout; the command library keeps the rest of a command's
 * arguments (record arrays, heaps, results) itself. */
typedef struct _tagKSRV_CMDPARAM {
    void* pParam;        /* parameter pointer */
    uint32_t dwPosition; /* position counter */
    uint32_t dwCount;    /* count */
    void* hHeap;         /* caller's heap */
    uint32_t dwSize;     /* size */
    uint8_t bySelector;  /* list selector */
    uint8_t bySpare;
    uint16_t wRecordId; /* record id of a single-record get */
    void* pResult[6];   /* result pointers */
} KSRV_CMDPARAM;

/* A deadline: passed once (now - dwStart) >= dwSpan; a span of KSRV_INFINITE never passes. */
typedef struct _tagKSRV_DEADLINE {
    uint32_t dwStart;
    uint32_t dwSpan;
} KSRV_DEADLINE;

/* Process-wide link state (one exchange runs at a time in a process). */
typedef struct _tagKSRV_LINK {
    uint32_t dwLinked;       /* link established */
    uint32_t dwWaiting;      /* the exchange sends nothing and waits for the organizer */
    uint32_t dwRelink;       /* a busy reply was seen */
    uint32_t dwPublicSet;    /* a public code was set directly; mapping is skipped */
    uint32_t dwWritten;      /* bytes just written */
    uint32_t dwPreRead;      /* bytes of the organizer's next packet already read */
    KSRV_DEADLINE deadlineA; /* reply deadline (write time-out) */
    KSRV_DEADLINE deadlineB; /* reply deadline (read time-out) */
    KSRV_DEADLINE deadlineC; /* link deadline */
    uint32_t dwSpanC;        /* duration of C for a passive handshake */
    uint32_t dwExpiredA;
    uint32_t dwExpiredB;
    uint32_t dwExpiredAB;
    uint32_t dwExpiredC;
    uint8_t byBuffer[KSRV_RECV_BUFFER_SIZE]; /* packet buffer */
} KSRV_LINK;

typedef struct _tagKSRVINFO {
    uint32_t dwReserved;      /* 0: copied into configuration word 1 at open */
    uint32_t dwReadTimeout;   /* 10000 */
    uint32_t dwWriteTimeout;  /* 0xFFFFFFFF */
    uint32_t dwRetryCount;    /* 5 */
    uint32_t dwWord6;         /* 0 */
    uint32_t dwPacketSize;    /* 4096 */
    uint32_t dwWord7;         /* 0 */
    char szTimeFormat[32];    /* "%04d%02d%02d%02d%02d%02d" */
    KSP_LIST_DRIVER drivers;  /* filled by the command library */
    char szDriverPattern[32]; /* "KSRV*.so" */
    char szLogFormat[32];     /* "KSRV%04d%02d%02d.log" */
    KSRV_LINK link;
    KSC_COMM* pCurrent;   /* current connection */
    KSRVPACKET header;    /* packet header */
    KSRV_CMDPARAM params; /* command parameters */
    /* Installed by the command library (KSRvCmnd) when it is loaded: the bodies of put, listed
     * delete and restore data packets come from the caller's records there, and only it knows
     * where the data of a reply goes (its running command's arguments). */
    KSRV_DATAPROC pfnDataBody; /* data-packet bodies */
    KSRV_REPLYPROC pfnReply;   /* reply handler */
    uint32_t dwLastBaud;       /* last baud rate set (0: none yet) */
    /* System-information copy, kept by the command library. */
    uint32_t dwSysInfoValid; /* a system-information reply was parsed */
    uint8_t bySyncTime[7];   /* organizer's synchronisation time, BCD */
    uint8_t bySpare;
    uint32_t dwGXSystem;     /* GX system word */
    uint32_t dwGXEntryCount; /* GX application entries */
    void* pGXEntries;        /* KSRVMalloc'd by the command library */
} KSRVINFO;

/* ---------------------------------------------------------------------------------------
 * Exports: shared area, allocator, errors
 * ------------------------------------------------------------------------------------- */

SUITE_EXPORT uint32_t KSRVGetStructHandle(KSRVINFO** info);

SUITE_EXPORT void* KSRVMalloc(uint32_t size); /* zero-filled */
SUITE_EXPORT void* KSRVRealloc(void* block, uint32_t size);
SUITE_EXPORT void KSRVFree(void* block);

/* Stores a public code in the record, or as the thread's last error when it is null. */
SUITE_EXPORT void KSPSetLastError(KSC_COMM* record, uint32_t code);
/* The port's protocol error; KSRV_DRIVER_BAD_HANDLE for a dead port; thread's error for null. */
SUITE_EXPORT uint32_t KSPGetLastError(KSP_COMM* port);
SUITE_EXPORT uint32_t KSProtocolError(KSP_COMM* port);
/* Stores a public code directly and sets the public-code flag. */
SUITE_EXPORT void KSRVSetLastError(KSC_COMM* record, uint32_t code);
/* Stores a port error, resets the state word, and maps it into the current connection's
 * record when map is 1. */
SUITE_EXPORT void KSRVSetProtcolError(KSP_COMM* port, uint32_t code, uint32_t map);
/* Maps the record's port error into the record (nothing while the public-code flag is set).
 * Returns the record's public code. */
SUITE_EXPORT uint32_t CnvDllLastError(KSC_COMM* record);
/* The public code for a port or driver code, without side effects. */
SUITE_EXPORT uint32_t KSRVMapError(uint32_t code);
/* Organizer status byte to public code; sets it in the record and the public-code flag. */
SUITE_EXPORT uint32_t CnvCommError(KSC_COMM* record, uint8_t status);

/* ---------------------------------------------------------------------------------------
 * Exports: packets
 * ------------------------------------------------------------------------------------- */

SUITE_EXPORT uint16_t SwapLowHighBytesUS(uint16_t value);
/* 14-digit text to 7 BCD bytes. 1, or 0 for a null argument. */
SUITE_EXPORT uint32_t KSRVTimeString2BCD(const char* text, uint8_t* bcd);
/* 7 BCD bytes to the 14-digit text and terminator, at most `size` bytes (at most 17). */
SUITE_EXPORT uint32_t KSRVBCD2TimeString(const uint8_t* bcd, char* text, uint32_t size);
/* Up to 7 characters, each with its nibbles exchanged, into a zero-filled 7-byte field. */
SUITE_EXPORT uint32_t KSRVSwapLowHighBits(const char* text, uint32_t length, uint8_t* field);

/* Writes the checksum after the data of a packet whose header is complete; returns it. */
SUITE_EXPORT uint16_t SetCheckSum(uint8_t* packet);
/* Receive-side check; on failure sets the header's reply code to 0xF182 and the port error. */
SUITE_EXPORT uint32_t CompCheckSum(KSP_COMM* port, const uint8_t* packet, uint32_t length);
SUITE_EXPORT uint32_t KSRVGetRecvPacketDataSize(const uint8_t* packet, uint32_t length);
SUITE_EXPORT uint16_t GetProcClass(const uint8_t* packet);

/* Builders: each returns 1 with a KSRVMalloc'd packet in *packet (null for commands that
 * send nothing), or 0 with the public error set. */
SUITE_EXPORT uint32_t KSRVMakeSendPacketGX(uint16_t command, KSC_COMM* record, uint16_t parameter, uint8_t** packet,
                                           uint32_t* length);
SUITE_EXPORT uint32_t KSRVMakeSendDataPacketGX(KSC_COMM* record, uint16_t parameter, uint8_t** packet,
                                               uint32_t* length);
SUITE_EXPORT uint32_t KSRVMakeSendAnswerPacketGX(KSC_COMM* record, uint16_t parameter, uint8_t** packet,
                                                 uint32_t* length);
/* Common builder: *packet holds the header's N data bytes (KSRVMalloc'd, consumed, may be
 * null when N is 0) and receives the finished packet. */
SUITE_EXPORT uint32_t KSRVMakeSendPacketDataGX(KSRVPACKET* header, uint8_t** packet, uint32_t* length);
/* Checks, classifies and hands a received packet to the reply hook; *code receives the code
 * the organizer sent (0xFFFF when the packet could not be read). */
SUITE_EXPORT uint32_t KSRVParseRecvPacketGX(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t* code);

/* ---------------------------------------------------------------------------------------
 * Exports: ports and transfer
 * ------------------------------------------------------------------------------------- */

SUITE_EXPORT KSP_COMM* Init(void);
SUITE_EXPORT KSP_COMM* KSRVOpenPort(const char* mode);
SUITE_EXPORT uint32_t KSRVClosePort(KSP_COMM* port);
/* 1 when the port is live (opened and not yet closed). */
SUITE_EXPORT uint32_t KSRVCheckPort(KSP_COMM* port);
SUITE_EXPORT uint32_t KSRVSetBaudRate(KSP_COMM* port, uint32_t baud);
SUITE_EXPORT uint32_t PortInitialize(KSP_COMM* port);
SUITE_EXPORT uint32_t KSRVBreakComm(KSP_COMM* port);
SUITE_EXPORT uint32_t SetConfig(KSP_COMM* port, const KSP_CONFIG* config);
SUITE_EXPORT uint32_t GetConfig(KSP_COMM* port, KSP_CONFIG* config);
SUITE_EXPORT KSP_DRIVER* FindDescriptor(const char* mode);

SUITE_EXPORT uint32_t GetProtocolState(KSP_COMM* port);
SUITE_EXPORT void SetProtocolState(KSP_COMM* port, uint32_t state);
SUITE_EXPORT uint32_t GetPclCommState(KSP_COMM* port);
SUITE_EXPORT void SetPclCommState(KSP_COMM* port, uint32_t state);

/* One exchange: send the packet (or nothing), receive the organizer's answer into a
 * KSRVMalloc'd buffer. On failure *code is 0xFFFF and the record holds the public error. */
SUITE_EXPORT uint32_t KSRVSendRecvPacketGX(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint8_t** received,
                                           uint32_t* receivedLength, uint16_t* code);
SUITE_EXPORT uint32_t KSRVSendPacketGX(KSP_COMM* port, const uint8_t* packet, uint32_t length);
SUITE_EXPORT uint32_t KSRVSendAnswerPacketGX(KSP_COMM* port, const uint8_t* packet, uint32_t length, uint16_t* code);
SUITE_EXPORT uint32_t KSRVRecvPacketGX(KSP_COMM* port, uint8_t** packet, uint32_t* length);

/* Line level. */
SUITE_EXPORT uint32_t KSRVReadData(KSP_COMM* port, uint8_t* buffer, uint32_t* length);
SUITE_EXPORT uint32_t KSRVWriteData(KSP_COMM* port, const uint8_t* data, uint32_t length);
SUITE_EXPORT uint32_t SendToComm(KSP_COMM* port, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
/* Bytes read (0 on failure, with the port error set). */
SUITE_EXPORT uint32_t RecvFromComm(KSP_COMM* port, uint8_t* buffer, uint32_t size, uint32_t wanted, uint32_t timeoutMs);
SUITE_EXPORT uint32_t CheckProtcolLink(KSP_COMM* port, const uint8_t* packet);
SUITE_EXPORT uint32_t SendData(KSP_COMM* port, const uint8_t* data, uint32_t length);
SUITE_EXPORT uint32_t RecvEchoBack(KSP_COMM* port);
SUITE_EXPORT uint32_t SendStartCode(KSP_COMM* port, uint8_t code);
SUITE_EXPORT uint32_t SendPreamble(KSP_COMM* port);
SUITE_EXPORT uint32_t SendBreak(KSP_COMM* port);
SUITE_EXPORT uint32_t ClearQue(KSP_COMM* port);
SUITE_EXPORT void NotifyState(KSP_COMM* port, uint32_t value);
SUITE_EXPORT uint32_t KSRVCheckDeviceBusy(KSP_COMM* port, const uint8_t* packet);

/* ---------------------------------------------------------------------------------------
 * Exports: protocol log
 * ------------------------------------------------------------------------------------- */

#define KSRV_LOG_SEND  0u
#define KSRV_LOG_RECV  1u
#define KSRV_LOG_CHECK 2u

/* 1 with the log folder (ending in '/') in buffer when logging is on, else 0. */
SUITE_EXPORT uint32_t GetLogFilePath(char* buffer, uint32_t size);
/* Full path of "LogOutput.INI" in the folder (null: the settings location) when it can be
 * read, else null; free with KSRVFree. */
SUITE_EXPORT char* KSRVFindLogConfigFile(const char* directory);
SUITE_EXPORT uint32_t KSRVGetOutputLogLevel(const char* directory);
SUITE_EXPORT void CreateLogFile(KSP_COMM* port);
SUITE_EXPORT void WriteLogFile(KSP_COMM* port, const uint8_t* packet, uint32_t type, uint32_t code);
SUITE_EXPORT void KSRVPacketLog(KSP_COMM* port, const uint8_t* packet, uint32_t length, uint32_t result);
SUITE_EXPORT void PacketLog(const uint8_t* packet, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif /* KSRV_H */

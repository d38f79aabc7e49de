/* Entry points of a port driver plug-in. Every driver exports these eleven functions under
 * these names; the protocol library binds them with dlsym (a pointer to one has the type of
 * &KSDOpen and so on). Compiles as C and as C++. */
#ifndef KSD_H
#define KSD_H

#include <stdint.h>

#include "platform/export.hpp"

#ifdef __cplusplus
extern "C" {
#endif

/* A port handle: the address of the driver's port record, opaque to callers. */
typedef void* KSDHANDLE;

/* Time-out meaning "no limit". */
#define KSD_INFINITE 0xFFFFFFFFu

/* Error codes, set as the calling thread's last-error value when an entry point fails. */
#define KSD_ERR_BREAK          0x10000001u /* ended by KSDBreak (or by KSDClose) */
#define KSD_ERR_TIMEOUT        0x10000002u /* the caller's time-out elapsed */
#define KSD_ERR_NO_RESOURCES   0x10000101u /* port record, event or watcher thread */
#define KSD_ERR_OPEN           0x10000102u /* opening the port failed for another reason */
#define KSD_ERR_SETTINGS       0x10000103u /* line settings or purge failed */
#define KSD_ERR_RELEASE        0x10000104u /* closing, signalling or reading the device state */
#define KSD_ERR_READ           0x10000105u
#define KSD_ERR_WRITE          0x10000106u
#define KSD_ERR_NO_INFORMATION 0x10000107u /* the information text is not available */
#define KSD_ERR_WAIT           0x10000109u /* waiting for the line failed */
#define KSD_ERR_LINE_ERROR     0x1000010Au /* the line-error signal was seen */
#define KSD_ERR_DEAD_HANDLE    0x1000010Bu /* not a live port handle */
#define KSD_ERR_NO_DEVICE      0x1000010Cu /* the port device does not exist */
#define KSD_ERR_ACCESS         0x1000010Du /* access denied, typically in use */

/* Opens the port a mode string names, e.g. "COM1:baud=19200 parity=N data=8 stop=1". */
SUITE_EXPORT KSDHANDLE KSDOpen(const char* mode);
/* Sets the rate as given (no table lookup), then does what KSDPortInitialize does. */
SUITE_EXPORT uint32_t KSDSetBaudRate(KSDHANDLE port, uint32_t baudRate);
/* Purges both queues. */
SUITE_EXPORT uint32_t KSDCleanup(KSDHANDLE port);
/* Clears the modem-status word and the line-error signal, then purges both queues. */
SUITE_EXPORT uint32_t KSDPortInitialize(KSDHANDLE port);
SUITE_EXPORT uint32_t KSDClose(KSDHANDLE port);
/* Ends the current (or else the next) read, write or queue wait with KSD_ERR_BREAK. */
SUITE_EXPORT uint32_t KSDBreak(KSDHANDLE port);
/* Reads up to `wanted` bytes (or `bufferSize` when wanted is 0) and returns as soon as one or
 * more have arrived. With a null buffer waits until input is queued and stores its count. */
SUITE_EXPORT uint32_t KSDRead(KSDHANDLE port, void* buffer, uint32_t bufferSize, uint32_t wanted, uint32_t* outCount,
                              uint32_t timeoutMs);
/* Writes all `length` bytes; *outCount holds how many went out, also after a failure. */
SUITE_EXPORT uint32_t KSDWrite(KSDHANDLE port, const void* data, uint32_t length, uint32_t* outCount,
                               uint32_t timeoutMs);
/* Reserved; always 2. */
SUITE_EXPORT uint32_t KSDConfig(uint32_t first, uint32_t second, uint32_t third);
/* Copy the text (at most maxChars characters and a terminator) and return the length
 * copied; with a null buffer return the full length. */
SUITE_EXPORT uint32_t KSDInformation(char* buffer, uint32_t maxChars);
SUITE_EXPORT uint32_t KSDDescriptor(char* buffer, uint32_t maxChars);

#ifdef __cplusplus
}
#endif

#endif /* KSD_H */

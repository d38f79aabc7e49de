/* A C program on the public API: loads one memo record into the organizer on the port named
 * by the mode string and prints the id the organizer gave it. Exit status 0 on success. */
#include <stdio.h>
#include <string.h>

#include "ksc.h"

/* Prints the library's last error for the step as eight hex digits and gives exit status 1. The
   handle is NULL when no port is open. */
static int Failed(const char* step, KSCHANDLE handle) {
    fprintf(stderr, "%s failed: 0x%08X\n", step, (unsigned)KSCGetLastError(handle));
    return 1;
}

/* The steps run in order: configuration, connection, system information, the record put, then
   closing the connection. Any failure stops at that step. */
static int Load(KSCHANDLE handle) {
    KSCCONF config;
    KSCCONNECTINFO connection;
    KSCSYSINFO info;
    KSCFIELD fields[3];
    KSCDBREC record;
    static const char kind = 1;
    static const char title[] = "From C";
    static const char body[] = "A memo put by a C program";

    memset(&config, 0, sizeof config);
    config.dwSize = KSC_CONF_SIZE;
    if (!KSCGetConfig(handle, &config)) return Failed("KSCGetConfig", handle);
    /* Only the timeouts are changed on top of the values just read, so the other configuration
       fields keep what the library reported. */
    config.dwReadTimeout = 3000;
    config.dwWriteTimeout = 4500;
    if (!KSCSetConfig(handle, &config)) return Failed("KSCSetConfig", handle);

    memset(&connection, 0, sizeof connection);
    connection.dwSize = KSC_CONNECTINFO_SIZE;
    if (!KSCWaitConnection(handle, 120000, &connection)) return Failed("KSCWaitConnection", handle);

    memset(&info, 0, sizeof info);
    info.dwSize = KSC_SYSINFO_SIZE;
    /* System information is read before the put. Its model code is printed at the end. */
    if (!KSCGetSystemInfo(handle, &info)) return Failed("KSCGetSystemInfo", handle);

    /* The three fields follow the memo layout: a one-byte kind, then a title and a body text.
       Lengths leave out the C terminator, because the library writes the zero byte after each text
       itself. */
    fields[0].dwSize = KSC_FIELD_SIZE;
    fields[0].dwLength = 1;
    fields[0].lpData = (void*)&kind;
    fields[1].dwSize = KSC_FIELD_SIZE;
    fields[1].dwLength = (uint32_t)strlen(title);
    fields[1].lpData = (void*)title;
    fields[2].dwSize = KSC_FIELD_SIZE;
    fields[2].dwLength = (uint32_t)strlen(body);
    fields[2].lpData = (void*)body;
    record.dwSize = KSC_DBREC_SIZE;
    record.dwFieldCount = 3;
    /* The new-record id asks the organizer to add a record. The id it assigns comes back in
       wRecordId, which is printed below. */
    record.wRecordId = KSC_NEW_RECORD_ID;
    record.lpFields = fields;
    if (!KSCPutRecordData(handle, KSC_APP_MEMO, &record)) return Failed("KSCPutRecordData", handle);

    if (!KSCCloseConnection(handle, 0, NULL)) return Failed("KSCCloseConnection", handle);
    printf("model 0x%04X id %u\n", (unsigned)info.dwModelCode, (unsigned)record.wRecordId);
    return 0;
}

int main(int argc, char** argv) {
    KSCHANDLE handle;
    int status;
    if (argc != 2) {
        fprintf(stderr, "usage: %s MODE\n", argv[0]);
        return 2;
    }
    /* Any version other than 1 ends with status 1 before a port is opened. */
    if (KSCGetVersion() != 1) return 1;
    handle = KSCOpenPort(argv[1]);
    if (!handle) return Failed("KSCOpenPort", NULL);
    status = Load(handle);
    /* The port is closed even when Load failed. Load's status is returned only if closing
       succeeds. */
    if (!KSCClosePort(handle)) return Failed("KSCClosePort", NULL);
    return status;
}

#pragma once
// The connection frame shared by every command: handle test, connection lock, last error.
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include "ksc.h"
#include "ksrv.h"

namespace ksc {

// Held while a connection is being opened, so that two threads cannot both open one.
std::unique_lock<std::mutex> LockOpening();

// True when a connection is open in this process.
bool IsOpen();

// True when the handle is the open connection of this process.
bool IsLive(const KSC_COMM* record);

// Makes `record` the open connection (or none for null).
void SetCurrent(KSC_COMM* record);

// The record's protocol port under the guard that KSCBreak also takes, so that a port being
// replaced or closed is never used from the cancelling thread.
KSP_COMM* Port(const KSC_COMM* record);
void ReplacePort(KSC_COMM* record, KSP_COMM* port);

// Cancels the exchange on the connection's port; a cancel that arrives while the port is
// being reopened is kept for the waiting command (TakePendingBreak).
uint32_t BreakConnection(KSC_COMM* record);
bool TakePendingBreak();

// Stores a public code in the record, marking it as set directly (no mapping afterwards).
uint32_t Fail(KSC_COMM* record, uint32_t publicCode);
// Maps the port's (or, with no port, the thread's) error into the record.
uint32_t FailFromPort(KSC_COMM* record, KSP_COMM* port);

class ConnectionLock {
public:
    explicit ConnectionLock(KSC_COMM* record) : mutex_(&record->lock) { pthread_mutex_lock(mutex_); }
    ~ConnectionLock() { pthread_mutex_unlock(mutex_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    pthread_mutex_t* mutex_;
};

// One command's run: tests the handle (a dead one fails with 0x10000007 as the thread's last
// error), holds the connection lock, and starts with the record's last error at 0.
class Command {
public:
    explicit Command(KSCHANDLE handle);
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    bool Live() const { return record_ != nullptr; }
    KSC_COMM* Record() const { return record_; }
    KSP_COMM* PortOrNull() const { return Port(record_); }

private:
    KSC_COMM* record_ = nullptr;
};

// Refuses a dead handle as Command does, without taking the lock.
bool TestHandle(KSCHANDLE handle);

}  // namespace ksc

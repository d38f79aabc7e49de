#pragma once
// Exchange steps over the protocol library: each builds one packet, runs the exchange, frees
// what was sent, hands the reply to the reply hook and frees it. *code receives the code the
// organizer sent (a block code for data packets, so 0xFFFF marks its last block).
#include <cstdint>

#include "ksrv.h"
#include "platform/export.hpp"

extern "C" {
// A command packet (or, for the local and passive commands, nothing) and its reply.
SUITE_EXPORT uint32_t KSRVExecCommand(KSC_COMM* record, uint16_t command, uint16_t parameter, uint16_t* code);
// The answer to the organizer's last packet, then its next packet.
SUITE_EXPORT uint32_t KSRVExecReplyCommand(KSC_COMM* record, uint16_t parameter, uint16_t* code);
// The answer to the organizer's last packet, sent without waiting for anything.
SUITE_EXPORT uint32_t KSRVExecReplyPacket(KSC_COMM* record, uint16_t parameter);
// Forgets the previous command's parameters.
SUITE_EXPORT void KSRVClearRecvInfo(void);
}

namespace ksc {

// The next data packet of the running command (from the data hook) and its reply;
// *blockCode receives the block code the packet went out with.
uint32_t ExecDataPacket(KSC_COMM* record, uint16_t parameter, uint16_t* code, uint16_t* blockCode = nullptr);
// Nothing is sent: wait in the passive role for the organizer's next packet of `command`.
uint32_t ExecPassive(KSC_COMM* record, uint16_t command, uint16_t* code);

// Sends the command, then receives the organizer's data packets, answering each; its last
// block (0xFFFF) is answered without waiting for anything.
uint32_t ReceiveStream(KSC_COMM* record, uint16_t command, uint16_t parameter);

}  // namespace ksc

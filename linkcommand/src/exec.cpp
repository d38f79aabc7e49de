// Exchange steps over the protocol library: build one packet, exchange it, hand the reply to the reply hook.
#include "exec.hpp"

#include <cstring>
#include <memory>

#include "command_args.hpp"
#include "guard.hpp"
#include "shared_area.hpp"

namespace {

// Returns each packet built or received by the protocol library through KSRVFree, including when
// an exception unwinds.
struct KsrvFree {
    void operator()(uint8_t* block) const { KSRVFree(block); }
};
using Buffer = std::unique_ptr<uint8_t, KsrvFree>;

// Sends what was built (possibly nothing), receives and parses the reply.
uint32_t Exchange(KSC_COMM* record, Buffer sent, uint32_t sentLength, uint16_t* code) {
    uint8_t* received = nullptr;
    uint32_t receivedLength = 0;
    // The code starts at KSRV_REPLY_FAILED, so a send or receive that fails before any reply
    // reports that value.
    uint16_t replyCode = KSRV_REPLY_FAILED;
    uint32_t ok = KSRVSendRecvPacketGX(record, sent.get(), sentLength, &received, &receivedLength, &replyCode);
    // The reply is taken into a Buffer at once so that every path frees it; the sent packet is
    // released before parsing because it is no longer needed.
    Buffer reply(received);
    sent.reset();
    // The reply is parsed only after a successful exchange that returned a block; a successful
    // exchange with no reply block returns ok without parsing.
    if (ok && reply) ok = KSRVParseRecvPacketGX(record, reply.get(), receivedLength, &replyCode);
    if (code) *code = replyCode;
    return ok;
}

}  // namespace

extern "C" {

// If the packet cannot be built, the port is not touched, and the caller gets KSRV_REPLY_FAILED as
// the code.
uint32_t KSRVExecCommand(KSC_COMM* record, uint16_t command, uint16_t parameter, uint16_t* code) {
    return ksc::Guard(record, [&]() -> uint32_t {
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        if (!KSRVMakeSendPacketGX(command, record, parameter, &packet, &length)) {
            if (code) *code = KSRV_REPLY_FAILED;
            return 0;
        }
        return Exchange(record, Buffer(packet), length, code);
    });
}

uint32_t KSRVExecReplyCommand(KSC_COMM* record, uint16_t parameter, uint16_t* code) {
    return ksc::Guard(record, [&]() -> uint32_t {
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        if (!KSRVMakeSendAnswerPacketGX(record, parameter, &packet, &length)) {
            if (code) *code = KSRV_REPLY_FAILED;
            return 0;
        }
        return Exchange(record, Buffer(packet), length, code);
    });
}

uint32_t KSRVExecReplyPacket(KSC_COMM* record, uint16_t parameter) {
    return ksc::Guard(record, [&]() -> uint32_t {
        uint8_t* packet = nullptr;
        uint32_t length = 0;
        if (!KSRVMakeSendAnswerPacketGX(record, parameter, &packet, &length)) return 0;
        Buffer answer(packet);
        uint16_t code = 0;
        if (KSRVSendAnswerPacketGX(record->pPort, answer.get(), length, &code)) {
            // Nothing is received after this answer, so the port goes back to idle here.
            SetProtocolState(record->pPort, KSRV_STATE_IDLE);
            return 1;
        }
        // If the answer cannot be sent, the port's error is converted into the record's last
        // error.
        CnvDllLastError(record);
        return 0;
    });
}

void KSRVClearRecvInfo(void) {
    ksc::Guard([&] {
        // Both the protocol library's parameter block and the typed arguments are reset, so no
        // pointer from the previous command survives into the next one.
        std::memset(&ksc::Info().params, 0, sizeof(KSRV_CMDPARAM));
        ksc::RunningArgs() = {};
    });
}

}  // extern "C"

namespace ksc {

uint32_t ExecDataPacket(KSC_COMM* record, uint16_t parameter, uint16_t* code, uint16_t* blockCode) {
    uint8_t* packet = nullptr;
    uint32_t length = 0;
    if (!KSRVMakeSendDataPacketGX(record, parameter, &packet, &length)) {
        if (code) *code = KSRV_REPLY_FAILED;
        return 0;
    }
    // The block code is bytes 1 and 2 of the built packet, high byte first; bytes 0x00 and 0x05
    // there give 5. The code is read only when the packet holds at least three bytes.
    if (blockCode && packet && length >= 3) *blockCode = static_cast<uint16_t>((packet[1] << 8) | packet[2]);
    return Exchange(record, Buffer(packet), length, code);
}

uint32_t ExecPassive(KSC_COMM* record, uint16_t command, uint16_t* code) {
    // The shared header is filled by hand instead of building a packet. A backup expects a
    // KSRV_STX reply and every other command a KSRV_SOH reply.
    KSRVPACKET& header = Info().header;
    header.byKind = 0;
    header.wCommand = command;
    header.byAnswer = 0;
    header.byExpectReply = 1;
    header.wReplyKind = command == KSRV_CMD_BACKUP ? KSRV_STX : KSRV_SOH;
    Info().link.dwPublicSet = 0;  // as every build does
    return Exchange(record, Buffer(), 0, code);
}

uint32_t ReceiveStream(KSC_COMM* record, uint16_t command, uint16_t parameter) {
    uint16_t code = KSRV_REPLY_FAILED;
    // With three blocks, the command brings block 1, two reply commands bring blocks 2 and 3, and
    // block 3 ends the loop; KSRVExecReplyPacket then answers block 3.
    uint32_t ok = KSRVExecCommand(record, command, parameter, &code);
    while (ok && code != KSRV_BLOCK_LAST) ok = KSRVExecReplyCommand(record, parameter, &code);
    if (ok) ok = KSRVExecReplyPacket(record, parameter);
    return ok;
}

}  // namespace ksc

// Packets: checksum, builders and the parse of received packets.
#include <cstring>

#include "internal.hpp"
#include "platform/lasterror.hpp"

namespace {

using ksrv::Info;

// Sums every byte after the kind byte up to the end of the data, so the kind byte and the checksum
// itself are left out. The 32-bit total is cut to 16 bits: 0x1F00E becomes 0xF00E.
uint16_t SumOf(const uint8_t* packet, uint32_t dataLength) {
    uint32_t sum = 0;
    for (uint32_t i = 1; i < ksrv::kHeaderEnd + dataLength; ++i) sum += packet[i];
    return static_cast<uint16_t>(sum);
}

// Public code for a reply code of class 0xF1/0xF2; 0 for an acceptance.
uint32_t ReplyError(uint16_t code) {
    // Unknown codes map to KSRV_PUBLIC_OTHER. A checksum complaint about a command becomes a
    // protocol error, while one about data becomes a checksum error.
    switch (code) {
        case KSRV_REPLY_COMMAND_OK:
        case KSRV_REPLY_DATA_OK:
            return 0;
        case KSRV_REPLY_COMMAND_BUSY:
        case KSRV_REPLY_DATA_BUSY:
            // A busy reply reaches the parse only after both reply deadlines have passed.
            return KSRV_PUBLIC_TIMEOUT;
        case KSRV_REPLY_COMMAND_REFUSED:
        case KSRV_REPLY_DATA_REFUSED:
            return KSRV_PUBLIC_REFUSED;
        case KSRV_REPLY_COMMAND_CHECKSUM:
            return KSRV_PUBLIC_PROTOCOL;
        case KSRV_REPLY_DATA_CHECKSUM:
            return KSRV_PUBLIC_CHECKSUM;
        case KSRV_REPLY_COMMAND_ERROR:
        case KSRV_REPLY_DATA_ERROR:
            return KSRV_PUBLIC_COMMAND_ERROR;
        case KSRV_REPLY_NOT_POSSIBLE:
            return KSRV_PUBLIC_NOT_POSSIBLE;
        case KSRV_REPLY_GENERAL_ERROR:
            return KSRV_PUBLIC_GENERAL_ERROR;
        case KSRV_REPLY_DATA_MALFORMED:
        case KSRV_REPLY_DATA_MALFORMED2:
            return KSRV_PUBLIC_PACKET;
        default:
            return KSRV_PUBLIC_OTHER;
    }
}

// Streamed commands expect STX replies and may be followed by an answer packet. BACKUP counts as
// streamed, as does every value from GET_ALL_RECORDS to GET_CHANGED inclusive.
bool IsStreamedCommand(uint16_t command) {
    return command == KSRV_CMD_BACKUP || (command >= KSRV_CMD_GET_ALL_RECORDS && command <= KSRV_CMD_GET_CHANGED);
}

// These commands build no packet, and their replies skip the checksum and go straight to pfnReply.
bool IsLocalCommand(uint16_t command) {
    return command == KSRV_CMD_GET_SYNC_TIME || command == KSRV_CMD_SET_BAUD;
}

// Starts the header of a packet the PC sends and clears the public-code flag.
void BeginBuild(uint8_t kind, uint8_t answer, uint16_t code) {
    // Writes into the shared header in Info(), which later builds and the parse also read; callers
    // fill the remaining fields afterwards.
    KSRVINFO& info = Info();
    info.link.dwPublicSet = 0;
    info.header.byKind = kind;
    info.header.byAnswer = answer;
    info.header.wCode = code;
}

// Finishes a build: the data (consumed) become the packet, or the record gets the error.
uint32_t FinishBuild(KSC_COMM* record, uint8_t* data, uint32_t dataLength, uint8_t** packet, uint32_t* length) {
    // The length field has 16 bits, so larger data cannot be sent. The data are freed here because
    // the caller has handed them over.
    if (dataLength > 0xFFFF) {
        KSRVFree(data);
        ksrv::FailRecord(record, KSP_ERROR_PARAMETER);
        return 0;
    }
    Info().header.wDataLength = static_cast<uint16_t>(dataLength);
    *packet = data;
    // KSRVMakeSendPacketDataGX takes the data from *packet and frees them on every path, so
    // nothing is freed here on failure.
    if (!KSRVMakeSendPacketDataGX(&Info().header, packet, length)) {
        KSRVSetLastError(record, KSRV_PUBLIC_NO_MEMORY);
        return 0;
    }
    return 1;
}

// Answers a damaged packet at once; nothing is awaited.
void AnswerDamagedPacket(KSP_COMM* port, const uint8_t* packet, uint32_t length) {
    // The code bytes 1 and 2 are read only when at least 3 bytes arrived. Class 0xF1 gets the
    // command-checksum reply; everything else, a short packet included, gets the data-checksum
    // reply.
    uint16_t damagedCode = length >= 3 ? GetProcClass(packet) : 0;
    uint16_t answer = (damagedCode >> 8) == 0xF1 ? KSRV_REPLY_COMMAND_CHECKSUM : KSRV_REPLY_DATA_CHECKSUM;
    KSRVPACKET& header = Info().header;
    header.byKind = KSRV_SOH;
    header.byAnswer = 1;
    header.wCode = answer;
    header.wDataLength = 0;
    uint8_t* reply = nullptr;
    uint32_t replyLength = 0;
    if (KSRVMakeSendPacketDataGX(&header, &reply, &replyLength)) {
        // The port's error is saved and restored so that sending the reply does not replace the
        // failure that the parse records and logs.
        uint32_t portError = port->dwError;
        KSRVSendPacketGX(port, reply, replyLength);
        port->dwError = portError;
        KSRVFree(reply);
    }
}

}  // namespace

extern "C" {

// The packet must have room for the data length at offset 3, the data and two checksum bytes. The
// sum is stored little-endian after the data and also returned.
SUITE_EXPORT uint16_t SetCheckSum(uint8_t* packet) {
    return ksrv::Guard([&]() -> uint16_t {
        if (packet == nullptr) return 0;
        uint16_t dataLength = ksrv::ReadLE16(packet + 3);
        uint16_t sum = SumOf(packet, dataLength);
        ksrv::WriteLE16(packet + ksrv::kHeaderEnd + dataLength, sum);
        return sum;
    });
}

// The overhead check comes first because the data length cannot be read from a shorter packet.
// Only then is the declared data checked for presence and the sum compared. On failure the shared
// header's code becomes the command-checksum reply, and the port's dwError says PACKET or
// CHECKSUM.
SUITE_EXPORT uint32_t CompCheckSum(KSP_COMM* port, const uint8_t* packet, uint32_t length) {
    return ksrv::Guard(port, [&]() -> uint32_t {
        uint32_t failure = 0;
        if (packet == nullptr || length < KSRV_PACKET_OVERHEAD) {
            failure = KSP_ERROR_PACKET;
        } else {
            uint16_t dataLength = ksrv::ReadLE16(packet + 3);
            if (length < dataLength + KSRV_PACKET_OVERHEAD) {
                failure = KSP_ERROR_PACKET;
            } else if (ksrv::ReadLE16(packet + ksrv::kHeaderEnd + dataLength) != SumOf(packet, dataLength)) {
                failure = KSP_ERROR_CHECKSUM;
            }
        }
        if (failure == 0) return 1;
        Info().header.wCode = KSRV_REPLY_COMMAND_CHECKSUM;
        if (port != nullptr) port->dwError = failure;
        return 0;
    });
}

SUITE_EXPORT uint32_t KSRVGetRecvPacketDataSize(const uint8_t* packet, uint32_t length) {
    return ksrv::Guard([&]() -> uint32_t {
        // The length field ends at offset 5; a shorter packet has no length to read.
        if (packet == nullptr || length < ksrv::kHeaderEnd) return 0;
        // Reports the declared length without checking that the data arrived.
        return ksrv::ReadLE16(packet + 3);
    });
}

SUITE_EXPORT uint16_t GetProcClass(const uint8_t* packet) {
    // Reads bytes 1 and 2 big-endian: F1 00 gives 0xF100, whose high byte is the reply class the
    // parse tests.
    return ksrv::Guard([&]() -> uint16_t { return packet == nullptr ? 0 : ksrv::ReadBE16(packet + 1); });
}

// Takes over the data in *packet: the outputs are reset at once and the data freed on every path.
// byKind 0 means there is nothing to send, which succeeds with a null packet of length 0. The
// layout is the kind, the code or command big-endian, the data length little-endian, the data,
// then the checksum.
SUITE_EXPORT uint32_t KSRVMakeSendPacketDataGX(KSRVPACKET* header, uint8_t** packet, uint32_t* length) {
    return ksrv::Guard([&]() -> uint32_t {
        if (header == nullptr || packet == nullptr || length == nullptr) return 0;
        uint8_t* data = *packet;
        *packet = nullptr;
        *length = 0;
        if (header->byKind == 0) {
            KSRVFree(data);
            return 1;
        }
        uint32_t dataLength = header->wDataLength;
        uint32_t total = dataLength + KSRV_PACKET_OVERHEAD;
        auto* built = static_cast<uint8_t*>(KSRVMalloc(total));
        if (built == nullptr) {
            KSRVFree(data);
            return 0;
        }
        built[0] = header->byKind;
        // Answers carry the reply or block code; all other packets carry the command.
        ksrv::WriteBE16(built + 1, header->byAnswer ? header->wCode : header->wCommand);
        ksrv::WriteLE16(built + 3, static_cast<uint16_t>(dataLength));
        if (dataLength > 0 && data != nullptr) std::memcpy(built + ksrv::kHeaderEnd, data, dataLength);
        KSRVFree(data);
        header->wSum = static_cast<uint16_t>(dataLength + 4);
        header->wSum = SetCheckSum(built);
        *packet = built;
        *length = total;
        return 1;
    });
}

// Sets up the shared header the parse depends on: wCommand decides local handling and
// damaged-packet answers, and wReplyKind STX marks streamed commands. Each command's body is built
// in the 8-byte array, at most 7 bytes long. For example, PUT_RECORDS with parameter 0x0102 and
// dwCount 3 gives the body 01 02 03 00.
SUITE_EXPORT uint32_t KSRVMakeSendPacketGX(uint16_t command, KSC_COMM* record, uint16_t parameter, uint8_t** packet,
                                           uint32_t* length) {
    return ksrv::Guard([&]() -> uint32_t {
        if (packet == nullptr || length == nullptr) {
            KSRVSetLastError(record, KSRV_PUBLIC_PARAMETER);
            return 0;
        }
        *packet = nullptr;
        *length = 0;
        KSRVINFO& info = Info();
        BeginBuild(KSRV_SOH, 0, command);
        info.header.wCommand = command;
        info.header.wParameter = parameter;
        info.header.byExpectReply = 1;
        info.header.wReplyKind = IsStreamedCommand(command) ? KSRV_STX : KSRV_SOH;
        info.header.wDataLength = 0;

        const KSRV_CMDPARAM& params = info.params;
        uint8_t body[8] = {};
        uint32_t bodyLength = 0;
        switch (command) {
            case KSRV_CMD_WAIT_CONNECTION:
            case KSRV_CMD_GET_SYNC_TIME:
            case KSRV_CMD_SET_BAUD:
                // These commands send nothing: the function returns 1 with *packet still null and
                // byKind 0.
                info.header.byKind = 0;
                return 1;
            case KSRV_CMD_SYSTEM_INFO:
            case KSRV_CMD_CLOSE:
            case KSRV_CMD_BACKUP:
            case KSRV_CMD_RESTORE:
            case KSRV_CMD_GET_DELETED_LIST:
            case KSRV_CMD_CLEAN_DELETED:
            case KSRV_CMD_CLEAN_SYNC:
                break;
            case KSRV_CMD_UNLOCK:
                // UNLOCK takes at most 7 input bytes, and its body is always 7 bytes long.
                if (params.dwSize > 7) {
                    ksrv::FailRecord(record, KSP_ERROR_PARAMETER);
                    return 0;
                }
                KSRVSwapLowHighBits(static_cast<const char*>(params.pParam), params.dwSize, body);
                bodyLength = 7;
                break;
            case KSRV_CMD_PUT_RECORDS:
                ksrv::WriteBE16(body, parameter);
                ksrv::WriteLE16(body + 2, static_cast<uint16_t>(params.dwCount));
                bodyLength = 4;
                break;
            case KSRV_CMD_SET_SYNC_TIME:
                if (!KSRVTimeString2BCD(static_cast<const char*>(params.pParam), body)) {
                    ksrv::FailRecord(record, KSP_ERROR_PARAMETER);
                    return 0;
                }
                bodyLength = 7;
                break;
            case KSRV_CMD_GET_ALL_RECORDS:
            case KSRV_CMD_GET_SYNC_LIST:
            case KSRV_CMD_GET_CHANGED:
            case KSRV_CMD_DELETE_ALL:
            case KSRV_CMD_DELETE_LISTED:
                ksrv::WriteBE16(body, parameter);
                bodyLength = 2;
                break;
            case KSRV_CMD_GET_RECORD:
                ksrv::WriteBE16(body, parameter);
                ksrv::WriteLE16(body + 2, params.wRecordId);
                bodyLength = 4;
                break;
            default:
                info.header.byKind = 0;
                ksrv::FailRecord(record, KSP_ERROR_UNKNOWN_COMMAND);
                return 0;
        }
        uint8_t* data = nullptr;
        if (bodyLength > 0) {
            data = static_cast<uint8_t*>(KSRVMalloc(bodyLength));
            if (data == nullptr) {
                KSRVSetLastError(record, KSRV_PUBLIC_NO_MEMORY);
                return 0;
            }
            std::memcpy(data, body, bodyLength);
        }
        // The body copy passes to FinishBuild, which either consumes it or frees it.
        return FinishBuild(record, data, bodyLength, packet, length);
    });
}

// The block number follows the shared header's previous code, so a previous code of 5 gives 6. A
// count that reaches KSRV_BLOCK_LAST wraps to 1, so only the final block carries that marker. The
// body comes from the pfnDataBody hook, whose last flag selects KSRV_BLOCK_LAST.
SUITE_EXPORT uint32_t KSRVMakeSendDataPacketGX(KSC_COMM* record, uint16_t parameter, uint8_t** packet,
                                               uint32_t* length) {
    return ksrv::Guard(record, [&]() -> uint32_t {
        if (packet == nullptr || length == nullptr) {
            KSRVSetLastError(record, KSRV_PUBLIC_PARAMETER);
            return 0;
        }
        *packet = nullptr;
        *length = 0;
        KSRVINFO& info = Info();
        uint16_t previous = info.header.wCode;
        uint16_t block = static_cast<uint16_t>(previous + 1);
        if (block == KSRV_BLOCK_LAST) block = 1;
        BeginBuild(KSRV_STX, 1, block);
        if (info.pfnDataBody == nullptr) {
            ksrv::FailRecord(record, KSP_ERROR_PARAMETER);
            return 0;
        }
        uint8_t* data = nullptr;
        uint32_t dataLength = 0;
        uint32_t last = 0;
        // When the hook fails, its data are freed here and the hook's error stands.
        if (!info.pfnDataBody(record, parameter, &data, &dataLength, &last)) {
            KSRVFree(data);
            return 0;
        }
        // The hook may have built other packets; this one is still a data packet.
        BeginBuild(KSRV_STX, 1, last ? KSRV_BLOCK_LAST : block);
        return FinishBuild(record, data, dataLength, packet, length);
    });
}

// Echoes the shared header's code, which the parse set to the acceptance code, in an SOH answer
// with no data. This is allowed only after a streamed command.
SUITE_EXPORT uint32_t KSRVMakeSendAnswerPacketGX(KSC_COMM* record, uint16_t /*parameter*/, uint8_t** packet,
                                                 uint32_t* length) {
    return ksrv::Guard(record, [&]() -> uint32_t {
        if (packet == nullptr || length == nullptr) {
            KSRVSetLastError(record, KSRV_PUBLIC_PARAMETER);
            return 0;
        }
        *packet = nullptr;
        *length = 0;
        KSRVINFO& info = Info();
        if (!IsStreamedCommand(info.header.wCommand)) {
            ksrv::FailRecord(record, KSP_ERROR_PARAMETER);
            return 0;
        }
        BeginBuild(KSRV_SOH, 1, info.header.wCode);
        return FinishBuild(record, nullptr, 0, packet, length);
    });
}

SUITE_EXPORT uint32_t KSRVParseRecvPacketGX(KSC_COMM* record, const uint8_t* packet, uint32_t length, uint16_t* code) {
    return ksrv::Guard(record, [&]() -> uint32_t {
        KSRVINFO& info = Info();
        uint16_t unused = 0;
        // A null code still works, because the writes then go to a local. The code reads
        // KSRV_REPLY_FAILED until a packet passes the checksum.
        uint16_t& organizerCode = code != nullptr ? *code : unused;
        organizerCode = KSRV_REPLY_FAILED;
        KSP_COMM* port = record != nullptr ? record->pPort : nullptr;
        uint16_t command = info.header.wCommand;

        if (IsLocalCommand(command)) {
            // Local commands have no packet from the line, so the hook sees code 0 and no checksum
            // is tested.
            info.header.wCode = KSRV_REPLY_COMMAND_OK;
            if (info.pfnReply != nullptr) return info.pfnReply(record, packet, length, 0);
            return 1;
        }
        // A damaged packet logs two lines, first with the port's error and then with the record's
        // public error. Streamed commands and DELETE_LISTED are answered at once with a checksum
        // reply.
        if (!CompCheckSum(port, packet, length)) {
            uint32_t portError = port != nullptr ? port->dwError : KSP_ERROR_PACKET;
            ksrv::WriteLogLine(port, packet, length, KSRV_LOG_RECV, portError);
            ksrv::FailRecord(record, portError);
            if (port != nullptr && (IsStreamedCommand(command) || command == KSRV_CMD_DELETE_LISTED)) {
                AnswerDamagedPacket(port, packet, length);
            }
            ksrv::WriteLogLine(port, packet, length, KSRV_LOG_RECV, record != nullptr ? record->dwLastError : 0);
            return 0;
        }
        ksrv::WriteLogLine(port, packet, length, KSRV_LOG_RECV, port != nullptr ? port->dwError : 0);

        uint16_t received = GetProcClass(packet);
        organizerCode = received;
        // The high byte of the received code is its class: 0xF1 for command replies, 0xF2 for data
        // replies. wCode is set to the acceptance code that an answer packet echoes. Only F1 and
        // F2 replies are mapped to errors, and never after WAIT_CONNECTION; other packets go to
        // pfnReply.
        uint8_t cls = static_cast<uint8_t>(received >> 8);
        bool nothingSent = command == KSRV_CMD_WAIT_CONNECTION;
        uint32_t failure = 0;
        if (nothingSent || cls == 0xF1) {
            info.header.wCode = KSRV_REPLY_COMMAND_OK;
        } else {
            info.header.wCode = KSRV_REPLY_DATA_OK;
        }
        if (!nothingSent && (cls == 0xF1 || cls == 0xF2)) failure = ReplyError(received);
        if (failure != 0) {
            KSRVSetLastError(record, failure);
        } else if (info.pfnReply != nullptr && !info.pfnReply(record, packet, length, received)) {
            // A hook that fails without setting an error still yields KSRV_PUBLIC_OTHER, so the
            // logged failure is never 0.
            failure = record != nullptr ? record->dwLastError : KSRV_PUBLIC_OTHER;
            if (failure == 0) {
                failure = KSRV_PUBLIC_OTHER;
                KSRVSetLastError(record, failure);
            }
        }
        if (failure != 0) {
            // A rejected reply adds a second log line carrying the public error.
            ksrv::WriteLogLine(port, packet, length, KSRV_LOG_RECV, failure);
            return 0;
        }
        return 1;
    });
}

}  // extern "C"

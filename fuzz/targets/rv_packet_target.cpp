// The RV packet reader: the input is what the organizer sends in answer to the PC's command.
#include <vector>

#include "fake_driver.hpp"
#include "ksrv.h"
#include "platform/clock.hpp"
#include "targets.hpp"

namespace fuzz {

namespace {

// Commands whose answers the reader takes differently: a plain command, one that streams
// records, and a data transfer.
constexpr std::uint16_t kCommands[] = {KSRV_CMD_SYSTEM_INFO, KSRV_CMD_PUT_RECORDS, KSRV_CMD_GET_ALL_RECORDS};

}  // namespace

// The first byte chooses the command, the rest is the organizer's side of the line after
// the link is up.
void RvPacket(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::uint16_t command = kCommands[data[0] % std::size(kCommands)];
    const ksrvtest::Bytes answer(data + 1, data + size);

    // Waits jump in virtual time, so a silent or short answer ends at once.
    platform::ManualClock clock(1000, 0);
    platform::SetClock(&clock);
    {
        ksrvtest::FakeDriver line;
        ksrvtest::BoundDriver bound(line);
        ksrvtest::Organizer organizer(line);
        organizer.onPacket = [&](const ksrvtest::Bytes&, int index) {
            if (index == 0) line.Queue(answer);
        };
        KSC_COMM record{};
        record.pPort = KSRVOpenPort("COM1:baud=19200 parity=N d=8 s=1 f=0");
        Check(record.pPort != nullptr, "the port opens");
        // Bounded waits: an unlimited one would wait for bytes that never come.
        KSP_CONFIG config{};
        GetConfig(record.pPort, &config);
        config.dwReadTimeout = 10000;
        config.dwWriteTimeout = 5000;
        Check(SetConfig(record.pPort, &config) == 1, "the port takes the time-outs");
        ksrvtest::Info()->pCurrent = &record;

        std::uint8_t* packet = nullptr;
        std::uint32_t length = 0;
        if (KSRVMakeSendPacketGX(command, &record, 0, &packet, &length) != 0) {
            std::uint8_t* received = nullptr;
            std::uint32_t receivedLength = 0;
            std::uint16_t code = 0;
            const std::uint32_t result =
                KSRVSendRecvPacketGX(&record, packet, length, &received, &receivedLength, &code);
            KSRVFree(packet);
            if (result != 0 && received != nullptr) {
                Check(receivedLength <= answer.size() + 2, "a reply is made of the bytes received");
                std::uint16_t organizerCode = 0;
                KSRVParseRecvPacketGX(&record, received, receivedLength, &organizerCode);
                // The rest of the line as further packets, until the reader refuses or times out.
                for (std::size_t more = 0; more <= answer.size(); ++more) {
                    std::uint8_t* next = nullptr;
                    std::uint32_t nextLength = 0;
                    if (KSRVRecvPacketGX(record.pPort, &next, &nextLength) == 0) break;
                    if (next != nullptr) KSRVParseRecvPacketGX(&record, next, nextLength, &organizerCode);
                    KSRVFree(next);
                }
            }
            KSRVFree(received);
        }
        ksrvtest::Info()->pCurrent = nullptr;
        KSRVClosePort(record.pPort);
    }
    platform::SetClock(nullptr);
}

}  // namespace fuzz

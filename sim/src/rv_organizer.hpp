#pragma once
// The RV organizer: link handshake, command packets and the record store.
#include <deque>
#include <optional>

#include "organizer_base.hpp"
#include "rv_packet.hpp"
#include "rv_records.hpp"

namespace sim {

// An RV organizer: announces itself until the PC links, then answers commands packet by
// packet, keeping its records in a store.
class RvOrganizer : public OrganizerBase {
public:
    RvOrganizer(PtyLine& line, Journal& journal, const Options& options);
    void Run() override;

private:
    enum class UnitKind { Request, Answer, Packet, Cancel, Timeout };
    struct Unit {
        UnitKind kind = UnitKind::Timeout;
        rv::Packet packet;
    };
    // What the organizer waits for inside an exchange.
    enum class Expect { Command, PutData, DeleteData, RestoreData, StreamAnswer };
    struct Exchange {
        Expect expect = Expect::Command;
        uint16_t command = 0;
        uint16_t app = 0;
        unsigned total = 0;
        unsigned done = 0;
        bool backup = false;
        std::deque<Bytes> blocks;  // organizer data packets still to send
        uint16_t nextBlock = 1;
        bool lastSent = false;
        Bytes collected;
    };

    Unit NextUnit(TimePoint deadline);
    std::optional<uint8_t> InnerByte();
    void NoteJunk(uint8_t byte);
    void FlushJunk();

    void AnnounceUntilLinked();
    void Session();
    bool Relink();
    void SendPacket(uint8_t kind, uint16_t code, const Bytes& data);
    bool Respond(uint8_t kind, uint16_t code, const Bytes& data, bool toData);
    void Reply(uint16_t code, bool toData, const Bytes& data = {});

    bool HandlePacket(const rv::Packet& packet);
    bool HandleCommand(const rv::Packet& packet);
    void HandleData(const rv::Packet& packet);
    void HandleAnswer(const rv::Packet& packet);
    void StartStream(std::vector<Bytes> bodies, bool backup);
    void SendNextBlock(bool first);
    bool CheckBlockCode(const rv::Packet& packet, bool mustBeLast, bool mayBeLast);
    void EndExchange(const std::string& why);
    Bytes SystemInformation() const;
    Bytes BackupImage() const;
    void CommandEntry(const rv::Packet& packet, uint16_t reply);

    rv::RecordStore store_;
    Bytes clock_;
    Bytes backupImage_;
    Exchange exchange_;
    bool handshaken_ = false;
    std::optional<Unit> pushedBack_;
    uint16_t lastReply_ = rv::kCommandAccepted;
    unsigned packetsSent_ = 0;
    unsigned replies_ = 0;
    unsigned recordsPut_ = 0;
    unsigned sessions_ = 0;
    Bytes junk_;
};

}  // namespace sim

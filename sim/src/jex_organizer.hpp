#pragma once
// The JEX organizer personalities: start block, text commands, payloads and replies.
#include <map>
#include <memory>

#include "jex_box.hpp"
#include "jex_channel.hpp"
#include "organizer_base.hpp"

namespace sim {

// A JEX organizer (DM-208, DM-126, a class 1 or a class 2 GX) over the docking station or
// infrared: start block, then text commands with their payloads and replies.
class JexOrganizer : public OrganizerBase, private jex::ChannelHost {
public:
    JexOrganizer(PtyLine& line, Journal& journal, const Options& options);
    ~JexOrganizer() override;
    void Run() override;

private:
    // ChannelHost
    void ChannelViolation(const std::string& kind, const std::string& detail) override;
    void ChannelEvent(const std::string& kind) override;
    void DamageUnit(Bytes& unit, unsigned count, size_t checksumAt) override;
    void AfterUnit(unsigned count) override;
    bool NoAckFor(unsigned count) override;

    // Each returns false when the session ends.
    bool Dispatch(const Bytes& message);
    void Reply(const std::string& command, const Bytes& reply, jex::ReplyStyle style);
    bool SetBaud(const Bytes& arguments);
    bool Download();
    bool DataSend();
    void DataReceive(const std::string& boxName);
    bool ProgramFiles(const std::string& countText);
    std::string SystemInformation() const;

    std::unique_ptr<jex::Channel> channel_;
    std::map<std::string, Bytes> boxes_;
    bool boxFileReceived_ = false;
    bool errorAnswered_ = false;
    unsigned sessions_ = 0;
};

}  // namespace sim

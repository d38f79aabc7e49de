#pragma once
// The interface the two JEX framings (docking station, infrared) share.
#include <optional>
#include <string>

#include "organizer_base.hpp"

namespace sim::jex {

// How a reply travels over infrared; the docking station cuts every reply into blocks.
enum class ReplyStyle { LengthEnded, FlagEnded, Raw };
// What follows a command, so that the infrared path knows where it ends.
enum class PayloadKind { DataSection, BoxOrCategories, ProgramFile, Chunk };

// One of the two framings of the JEX organizer.
class Channel {
public:
    virtual ~Channel() = default;
    // Offers the start block until the PC takes it.
    virtual void SendStart(const Bytes& block) = 0;
    // The next command message, nothing when the PC stayed away until the deadline.
    virtual std::optional<Bytes> ReceiveCommand(TimePoint deadline) = 0;
    virtual std::optional<Bytes> ReceivePayload(PayloadKind kind) = 0;
    virtual bool SendReply(const Bytes& reply, ReplyStyle style) = 0;
};

// Faults and violations the channels report go through the organizer.
class ChannelHost {
public:
    virtual ~ChannelHost() = default;
    virtual void ChannelViolation(const std::string& kind, const std::string& detail) = 0;
    virtual void ChannelEvent(const std::string& kind) = 0;
    // Faults applied to the Nth block or reply the organizer sends.
    virtual void DamageUnit(Bytes& unit, unsigned count, size_t checksumAt) = 0;
    virtual void AfterUnit(unsigned count) = 0;
    virtual bool NoAckFor(unsigned count) = 0;
};

}  // namespace sim::jex

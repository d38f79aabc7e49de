// The RV organizer: its side of the handshake, each command, busy replies and faults.
#include "rv_organizer.hpp"

#include <algorithm>

#include "json_text.hpp"

namespace sim {

using namespace rv;

namespace {
constexpr unsigned kOrganizerRate = 19200;
constexpr size_t kIdsPerPacket = 1024;
constexpr size_t kBackupBlock = 2048;
}  // namespace

RvOrganizer::RvOrganizer(PtyLine& line, Journal& journal, const Options& options)
    : OrganizerBase(line, journal, options, kOrganizerRate), store_(options.firstId) {
    // The clock text is packed two digits per byte, so a valid 14-digit string gives the 7-byte
    // clock that command 0x02 reports and command 0x14 overwrites.
    TextToBcd(options.clock, clock_);
    for (const SeedRecord& seed : options.seeds) {
        Bytes bytes;
        ParseHex(seed.hex, bytes);
        Record record;
        DecodeSlots(seed.app, bytes.data(), bytes.size(), record);
        // Every seed gets id 0xFFFF and the changed flag before it goes to the store, whatever the
        // seed itself says; the store's Put decides what id the record then has.
        record.id = 0xFFFF;
        record.changed = true;
        store_.Put(std::move(record));
    }
    // Deleted ids are added after the seeds, so the store holds both before the backup image below
    // is taken.
    for (uint16_t id : options.deletedIds) store_.AddDeleted(id);
    // This comes after the seeding so that, with backupOfRecords, the starting backup image holds
    // the seeded records.
    backupImage_ = BackupImage();
    // The journal keeps these lambdas and calls them later, so each one reports the state at that
    // time, not at construction.
    journal_.SetLive("records", [this] { return store_.RenderJson(); });
    journal_.SetLive("deleted_ids", [this] {
        std::vector<std::string> ids;
        for (uint16_t id : store_.Deleted()) ids.push_back(std::to_string(id));
        return JsonArray(ids);
    });
    journal_.SetLive("sync_time", [this] { return JsonString(BcdToText(clock_)); });
    journal_.SetLive("sessions", [this] { return std::to_string(sessions_); });
}

Bytes RvOrganizer::BackupImage() const {
    // With backupOfRecords the image is the store's own; otherwise it is a filler of backupSize
    // bytes that depends only on the byte position, so it is the same on every call.
    if (options_.backupOfRecords) return store_.Image();
    Bytes image(options_.backupSize);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 31 + 7) & 0xFF);
    return image;
}

void RvOrganizer::Run() {
    // The loop never returns: each pass waits for a link, runs one session until it lapses or the
    // PC closes it, then flushes the journal and announces again.
    line_.SetEcho(true);
    for (;;) {
        AnnounceUntilLinked();
        ++sessions_;
        Session();
        journal_.Flush();
    }
}

// ---- reading what the PC sends ----

std::optional<uint8_t> RvOrganizer::InnerByte() {
    // Each byte inside a handshake or packet must arrive within byteTimeoutMs of the previous one,
    // unlike the caller's deadline for the first byte.
    return line_.ReadByte(After(options_.byteTimeoutMs));
}

// Stray bytes are held back and reported together by FlushJunk, not one violation per byte.
void RvOrganizer::NoteJunk(uint8_t byte) {
    junk_.push_back(byte);
}

void RvOrganizer::FlushJunk() {
    if (junk_.empty()) return;
    // The report gives the full count but shows only the first 32 bytes in hex.
    size_t shown = std::min<size_t>(junk_.size(), 32);
    journal_.Violation("unexpected-bytes", std::to_string(junk_.size()) +
                                               " bytes outside any packet or handshake: " + ToHex(junk_.data(), shown));
    junk_.clear();
}

// Returns the next handshake, cancel or framed packet, with a default Unit (kind Timeout) when
// nothing starts before the deadline; bytes that fit none of these become junk.
RvOrganizer::Unit RvOrganizer::NextUnit(TimePoint deadline) {
    // A packet that Relink read while waiting for a handshake is handed out here first, so it is
    // not lost.
    if (pushedBack_) {
        Unit unit = std::move(*pushedBack_);
        pushedBack_.reset();
        return unit;
    }
    int replay = -1;  // a byte read ahead that starts the next unit
    for (;;) {
        std::optional<uint8_t> first =
            replay >= 0 ? std::optional<uint8_t>(static_cast<uint8_t>(replay)) : line_.ReadByte(deadline);
        replay = -1;
        if (!first) {
            FlushJunk();
            return {};
        }
        // A 0x00 starts a two-byte handshake; any number of extra 0x00 bytes may come first.
        if (*first == 0x00) {
            std::optional<uint8_t> code = InnerByte();
            while (code && *code == 0x00) code = InnerByte();  // a preamble 0x00 may come first
            if (code && (*code == kSoh || *code == kStx || *code == kCancel)) {
                replay = *code;  // the 0x00 was a lone preamble
                continue;
            }
            if (code && (*code == kHandshakeRequest || *code == kHandshakeAnswer)) {
                FlushJunk();
                Unit unit;
                unit.kind = *code == kHandshakeRequest ? UnitKind::Request : UnitKind::Answer;
                return unit;
            }
            FlushJunk();
            // Any other byte after 0x00, or a timeout, drops both bytes and keeps reading for the
            // next unit.
            journal_.Violation("bad-handshake", code ? "0x00 followed by " + Hex8(*code) : "0x00 and then nothing");
            continue;
        }
        if (*first == kCancel) {
            FlushJunk();
            Unit unit;
            unit.kind = UnitKind::Cancel;
            return unit;
        }
        // Only SOH or STX can start a packet; anything else is junk.
        if (*first != kSoh && *first != kStx) {
            NoteJunk(*first);
            continue;
        }
        FlushJunk();
        Bytes raw{*first};
        bool complete = true;
        // The header is 5 bytes: kind, big-endian code and little-endian length. Once all 5 are
        // in, the target grows to header, data and a 2-byte sum; for a length of 3 that is 5 + 3 +
        // 2 = 10 bytes.
        for (size_t want = 5; raw.size() < want;) {
            auto byte = InnerByte();
            if (!byte) {
                complete = false;
                break;
            }
            raw.push_back(*byte);
            if (raw.size() == 5) want = 5 + Le16(raw.data() + 3) + 2;
        }
        // A packet cut short by the byte timeout is reported and dropped, and the search goes on
        // for the next unit.
        if (!complete) {
            journal_.Violation("incomplete-packet", "packet stopped after " + std::to_string(raw.size()) + " bytes: " +
                                                        ToHex(raw.data(), std::min<size_t>(raw.size(), 32)));
            continue;
        }
        size_t length = Le16(raw.data() + 3);
        Unit unit;
        unit.kind = UnitKind::Packet;
        unit.packet.kind = raw[0];
        unit.packet.code = Be16(raw.data() + 1);
        unit.packet.data.assign(raw.begin() + 5, raw.begin() + 5 + static_cast<long>(length));
        // The stored sum is not checked here; HandlePacket compares it with the computed one,
        // which covers the 4 header bytes after the kind byte plus the data.
        unit.packet.storedSum = Le16(raw.data() + 5 + length);
        unit.packet.computedSum = PacketSum(raw.data() + 1, 4 + length);
        return unit;
    }
}

// ---- link set-up ----

void RvOrganizer::AnnounceUntilLinked() {
    // Each new link starts with no handshake owed and no open exchange.
    handshaken_ = false;
    exchange_ = {};
    for (;;) {
        // Announcements do not pile up while nobody reads the line.
        if (!line_.OutputPending()) line_.Send({0x00, kHandshakeRequest});
        TimePoint deadline = After(options_.announceMs);
        for (;;) {
            // Each announce period lasts announceMs; a timeout sends a fresh announcement, and
            // packets before the link only produce a violation.
            Unit unit = NextUnit(deadline);
            if (unit.kind == UnitKind::Timeout) break;
            if (unit.kind == UnitKind::Answer) {
                // The PC's passive handshake of the connection wait: the first packet follows.
                Bytes data;
                // The connection reply carries the model number as a little-endian word.
                PutLe16(data, options_.model);
                SendPacket(kSoh, kCommandAccepted, data);
                journal_.Add("commands", JsonObject()
                                             .Str("code", "0x01")
                                             .Str("name", "connection")
                                             .Str("reply", Hex16(kCommandAccepted))
                                             .Done());
                return;
            }
            if (unit.kind == UnitKind::Request) {
                line_.Send({0x00, kHandshakeAnswer});
                handshaken_ = true;
                return;
            }
            if (unit.kind == UnitKind::Packet)
                journal_.Violation("unexpected-packet",
                                   "packet " + Hex16(unit.packet.code) + " before the link was set up");
        }
    }
}

bool RvOrganizer::Relink() {
    // Relink keeps announcing until relinkLimitMs has passed. It returns true only when the PC
    // answers the handshake; every other outcome means the pending reply must not be sent.
    TimePoint limit = After(kOrganizerTimings.relinkLimitMs);
    while (Clock::now() < limit) {
        line_.Send({0x00, kHandshakeRequest});
        TimePoint deadline = After(options_.announceMs);
        for (;;) {
            Unit unit = NextUnit(deadline);
            if (unit.kind == UnitKind::Timeout) break;
            if (unit.kind == UnitKind::Answer) return true;
            if (unit.kind == UnitKind::Request) {
                // The PC gave up waiting and starts a command of its own.
                line_.Send({0x00, kHandshakeAnswer});
                handshaken_ = true;
                return false;
            }
            if (unit.kind == UnitKind::Packet) {
                pushedBack_ = std::move(unit);
                return false;
            }
            // Only a cancel reaches this line: it abandons the relink without any further handling
            // of the cancel.
            return false;  // cancel
        }
    }
    journal_.Add("faults", JsonObject().Str("kind", "relink-abandoned").Num("at", 0).Done());
    return false;
}

// ---- writing ----

void RvOrganizer::SendPacket(uint8_t kind, uint16_t code, const Bytes& data) {
    // The running packet count is what Damage and AfterSend use to decide whether this packet is
    // the one a fault applies to.
    unsigned count = ++packetsSent_;
    Bytes packet = MakePacket(kind, code, data);
    // The length given excludes the trailing two-byte checksum.
    Damage(packet, count, packet.size() - 2);
    line_.Send(packet);
    AfterSend(count);
}

bool RvOrganizer::Respond(uint8_t kind, uint16_t code, const Bytes& data, bool toData) {
    // Replies are counted apart from packets, so a busy fault targets the Nth reply, not the Nth
    // packet.
    unsigned count = ++replies_;
    if (options_.faults.Fires(FaultKind::Busy, count)) {
        NoteFault(FaultKind::Busy, count);
        // The busy packet uses the data or command busy code to match what is being answered; it
        // is sent directly, so it does not update lastReply_.
        SendPacket(kSoh, toData ? kDataBusy : kCommandBusy, {});
        line_.Pause(options_.busyMs);
        // The organizer calls for the next handshake itself and then gives the real reply.
        if (!Relink()) return false;
    }
    SendPacket(kind, code, data);
    // Only SOH replies update lastReply_; CheckBlockCode expects the PC's next data block to carry
    // this code plus one.
    if (kind == kSoh) lastReply_ = code;
    return true;
}

void RvOrganizer::Reply(uint16_t code, bool toData, const Bytes& data) {
    // If the busy relink fails, the reply is dropped and any open exchange ends with that reason.
    if (!Respond(kSoh, code, data, toData)) EndExchange("reply abandoned");
}

// ---- the session ----

void RvOrganizer::Session() {
    TimePoint idleLimit = kNoDeadline;
    for (;;) {
        // The idle limit is re-armed before every unit, so it measures silence since the last
        // unit; with sessionIdleMs at 0 the session waits forever.
        if (options_.sessionIdleMs > 0) idleLimit = After(options_.sessionIdleMs);
        Unit unit = NextUnit(idleLimit);
        switch (unit.kind) {
            case UnitKind::Timeout:
                // The PC went away without closing the link: call for a new one.
                journal_.Add("faults", JsonObject().Str("kind", "link-lapsed").Num("at", 0).Done());
                return;
            case UnitKind::Request:
                // A new handshake in the middle of an exchange ends that exchange before
                // answering.
                if (exchange_.expect != Expect::Command) EndExchange("new handshake");
                line_.Send({0x00, kHandshakeAnswer});
                handshaken_ = true;
                break;
            case UnitKind::Answer:
                journal_.Violation("bad-handshake", "0x00 0x16 with no handshake called for");
                break;
            case UnitKind::Cancel:
                EndExchange("cancelled by the PC");
                break;
            case UnitKind::Packet:
                // HandlePacket returns false only for the close-connection command, which ends the
                // session so that Run announces again.
                if (!HandlePacket(unit.packet)) return;
                break;
        }
    }
}

void RvOrganizer::EndExchange(const std::string& why) {
    // A fault is logged only when an exchange was open and a reason was given; the exchange state
    // is reset either way.
    if (exchange_.expect != Expect::Command && !why.empty())
        journal_.Add("faults", JsonObject().Str("kind", "exchange-ended").Str("why", why).Num("at", 0).Done());
    exchange_ = {};
}

bool RvOrganizer::HandlePacket(const Packet& packet) {
    if (!packet.ChecksumOk()) {
        journal_.Violation("bad-checksum", "packet " + Hex16(packet.code) + " carries " + Hex16(packet.storedSum) +
                                               ", sum is " + Hex16(packet.computedSum));
        // A bad checksum ends any exchange quietly and drops the handshake. The error reply is
        // sent directly, so no busy fault applies and lastReply_ keeps its value.
        EndExchange("");
        handshaken_ = false;
        SendPacket(kSoh, packet.IsData() ? kDataChecksumError : kCommandChecksumError, {});
        // Returning true keeps the session alive so the PC can send the packet again.
        return true;
    }
    if (packet.IsCommand()) {
        if (!handshaken_) journal_.Violation("no-handshake", "command " + Hex16(packet.code) + " without a handshake");
        // A handshake allows one command; the next command needs a new one or it is reported.
        handshaken_ = false;
        if (exchange_.expect != Expect::Command) EndExchange("new command");
        return HandleCommand(packet);
    }
    if (packet.IsData()) {
        if (exchange_.expect == Expect::PutData || exchange_.expect == Expect::DeleteData ||
            exchange_.expect == Expect::RestoreData)
            HandleData(packet);
        else
            journal_.Violation("unexpected-packet", "data packet " + Hex16(packet.code) + " outside an exchange");
        return true;
    }
    // Anything that is neither command nor data is taken as the PC's answer to an organizer data
    // packet, which is only valid during a stream.
    if (exchange_.expect == Expect::StreamAnswer)
        HandleAnswer(packet);
    else
        journal_.Violation("unexpected-packet", "answer " + Hex16(packet.code) + " outside an exchange");
    return true;
}

void RvOrganizer::CommandEntry(const Packet& packet, uint16_t reply) {
    journal_.Add("commands",
                 JsonObject()
                     .Str("code", packet.code < 0x100 ? Hex8(static_cast<uint8_t>(packet.code)) : Hex16(packet.code))
                     .Str("name", CommandName(packet.code))
                     .Str("data", ToHex(packet.data))
                     .Str("reply", Hex16(reply))
                     .Done());
}

Bytes RvOrganizer::SystemInformation() const {
    // For a 7-byte clock and two entries this is 2 + 2 + 1 + 1 + 7 + 2 + 2 × 3 = 21 bytes; the two
    // words before the clock are little-endian, while gxWord and each entry's app are big-endian.
    Bytes data;
    PutLe16(data, options_.model);
    PutLe16(data, options_.infoWord);
    data.push_back(options_.infoByte4);
    data.push_back(options_.infoByte5);
    data.insert(data.end(), clock_.begin(), clock_.end());
    PutBe16(data, options_.gxWord);
    for (const GxEntry& entry : options_.gxEntries) {
        PutBe16(data, entry.app);
        data.push_back(entry.byte);
    }
    return data;
}

// HandleCommand returns false only for 0x04. Each failed check has already logged the command and
// sent the error reply, so its caller just returns true.
bool RvOrganizer::HandleCommand(const Packet& packet) {
    const Bytes& d = packet.data;
    auto expectLength = [&](size_t length) {
        if (d.size() == length) return true;
        journal_.Violation("bad-command", "command " + Hex16(packet.code) + " carries " + std::to_string(d.size()) +
                                              " data bytes, not " + std::to_string(length));
        CommandEntry(packet, kCommandError);
        Reply(kCommandError, false);
        return false;
    };
    auto knownApp = [&](uint16_t app) {
        if (SlotTable(app)) return true;
        journal_.Violation("bad-command", "command " + Hex16(packet.code) + " names application " + Hex16(app));
        CommandEntry(packet, kCommandError);
        Reply(kCommandError, false);
        return false;
    };
    auto accept = [&] {
        CommandEntry(packet, kCommandAccepted);
        Reply(kCommandAccepted, false);
    };

    switch (packet.code) {
        case 0x02:
            if (!expectLength(0)) return true;
            CommandEntry(packet, kCommandAccepted);
            Reply(kCommandAccepted, false, SystemInformation());
            return true;
        case 0x03: {
            if (!expectLength(7)) return true;
            Bytes code;
            // The unlock code ends at the first zero byte, and each byte before it has its nibbles
            // swapped; for example, 0x21 becomes 0x12.
            for (uint8_t byte : d) {
                if (byte == 0) break;
                code.push_back(SwapNibbles(byte));
            }
            journal_.Add("unlock_codes", JsonString(code));
            // With unlockChecked off, every code is accepted but is still recorded.
            bool ok = !options_.unlockChecked || code == ToBytes(options_.unlockCode);
            CommandEntry(packet, ok ? kCommandAccepted : kCommandRefused);
            Reply(ok ? kCommandAccepted : kCommandRefused, false);
            return true;
        }
        case 0x04:
            if (!expectLength(0)) return true;
            accept();
            // Drain waits for the accept reply to leave before the session ends.
            line_.Drain();
            return false;  // the organizer ends its side of the link
        case 0x0E:
            if (!expectLength(0)) return true;
            CommandEntry(packet, kCommandAccepted);
            // Without backupOfRecords the image from construction or from the last restore is sent
            // unchanged.
            if (options_.backupOfRecords) backupImage_ = BackupImage();
            {
                // The first block opens with a word of its own: the number of blocks.
                std::vector<Bytes> blocks(1, Bytes(2, 0));
                // The first block holds 2046 image bytes after its 2-byte count and later blocks
                // hold 2048. A 5000-byte image gives 2046, 2048 and 906 bytes, so the count word
                // is 3.
                size_t take = std::min(backupImage_.size(), kBackupBlock - 2);
                blocks[0].insert(blocks[0].end(), backupImage_.begin(), backupImage_.begin() + static_cast<long>(take));
                for (size_t pos = take; pos < backupImage_.size(); pos += kBackupBlock) {
                    size_t n = std::min(kBackupBlock, backupImage_.size() - pos);
                    blocks.emplace_back(backupImage_.begin() + static_cast<long>(pos),
                                        backupImage_.begin() + static_cast<long>(pos + n));
                }
                // The block count is written little-endian into the first block only after all
                // blocks are cut.
                blocks[0][0] = static_cast<uint8_t>(blocks.size() & 0xFF);
                blocks[0][1] = static_cast<uint8_t>(blocks.size() >> 8);
                StartStream(std::move(blocks), true);
            }
            return true;
        case 0x0F:
            if (!expectLength(0)) return true;
            // The exchange is opened before the reply, so a reply lost to a failed relink ends it
            // again.
            exchange_.expect = Expect::RestoreData;
            exchange_.command = packet.code;
            accept();
            return true;
        case 0x11: {
            if (!expectLength(4)) return true;
            uint16_t app = Be16(d.data());
            if (!knownApp(app)) return true;
            exchange_.command = packet.code;
            exchange_.app = app;
            exchange_.total = Le16(d.data() + 2);
            // A count of zero opens no exchange; the PC only gets the accept reply.
            exchange_.expect = exchange_.total > 0 ? Expect::PutData : Expect::Command;
            accept();  // a reply that cannot be given ends the exchange again
            return true;
        }
        case 0x14:
            if (!expectLength(7)) return true;
            // The new clock is stored as the 7 raw bytes, without checking that they are BCD.
            clock_ = d;
            accept();
            return true;
        case 0x21:
        case 0x25: {
            if (!expectLength(2)) return true;
            uint16_t app = Be16(d.data());
            if (!knownApp(app)) return true;
            CommandEntry(packet, kCommandAccepted);
            std::vector<Bytes> blocks;
            // The second OfApp argument is true for 0x25 and false for 0x21.
            for (const Record* record : store_.OfApp(app, packet.code == 0x25)) blocks.push_back(EncodeRecord(*record));
            // An empty result still sends one empty block, so the PC always gets a final block.
            if (blocks.empty()) blocks.emplace_back();
            StartStream(std::move(blocks), false);
            return true;
        }
        case 0x22:
        case 0x23: {
            std::vector<uint16_t> ids;
            if (packet.code == 0x22) {
                if (!expectLength(2)) return true;
                uint16_t app = Be16(d.data());
                if (!knownApp(app)) return true;
                for (const Record* record : store_.OfApp(app, true)) ids.push_back(record->id);
            } else {
                if (!expectLength(0)) return true;
                ids = store_.Deleted();
            }
            CommandEntry(packet, kCommandAccepted);
            std::vector<Bytes> blocks;
            // Ids are packed little-endian, at most 1024 per block; 2500 ids give blocks of 1024,
            // 1024 and 452.
            for (size_t pos = 0; pos < ids.size(); pos += kIdsPerPacket) {
                Bytes block;
                for (size_t i = pos; i < std::min(ids.size(), pos + kIdsPerPacket); ++i) PutLe16(block, ids[i]);
                blocks.push_back(std::move(block));
            }
            if (blocks.empty()) blocks.emplace_back();
            StartStream(std::move(blocks), false);
            return true;
        }
        case 0x24: {
            if (!expectLength(4)) return true;
            uint16_t app = Be16(d.data());
            if (!knownApp(app)) return true;
            CommandEntry(packet, kCommandAccepted);
            const Record* record = store_.Find(app, Le16(d.data() + 2));
            std::vector<Bytes> blocks;
            // An id that is not in the store gives one empty block.
            blocks.push_back(record ? EncodeRecord(*record) : Bytes{});
            StartStream(std::move(blocks), false);
            return true;
        }
        case 0x31: {
            if (!expectLength(2)) return true;
            uint16_t app = Be16(d.data());
            if (!knownApp(app)) return true;
            store_.EraseApp(app);
            accept();
            return true;
        }
        case 0x32: {
            if (!expectLength(2)) return true;
            uint16_t app = Be16(d.data());
            if (!knownApp(app)) return true;
            exchange_.expect = Expect::DeleteData;
            exchange_.command = packet.code;
            exchange_.app = app;
            accept();
            return true;
        }
        case 0x33:
            if (!expectLength(0)) return true;
            store_.ClearDeleted();
            accept();
            return true;
        case 0x34:
            if (!expectLength(0)) return true;
            store_.ClearChanged();
            accept();
            return true;
        default:
            journal_.Violation("unknown-command", "command " + Hex16(packet.code));
            CommandEntry(packet, kCommandError);
            Reply(kCommandError, false);
            return true;
    }
}

// ---- data packets from the PC ----

bool RvOrganizer::CheckBlockCode(const Packet& packet, bool mustBeLast, bool mayBeLast) {
    // The PC numbers its data blocks from the organizer's last SOH reply code. If adding one gives
    // 0xFFFF, the expected code becomes 1 instead.
    uint16_t expected = static_cast<uint16_t>(lastReply_ + 1);
    if (expected == 0xFFFF) expected = 1;
    bool ok = packet.code == expected || (mayBeLast && packet.code == kLastBlock);
    // mustBeLast overrides the other checks, so only the last-block code passes then.
    if (mustBeLast) ok = packet.code == kLastBlock;
    if (!ok)
        journal_.Violation("wrong-block-code", "data packet " + Hex16(packet.code) + " where " +
                                                   (mustBeLast ? Hex16(kLastBlock) : Hex16(expected)) +
                                                   (mayBeLast && !mustBeLast ? " or 0xFFFF" : "") + " belongs");
    return ok;
}

void RvOrganizer::HandleData(const Packet& packet) {
    switch (exchange_.expect) {
        case Expect::PutData: {
            unsigned index = ++exchange_.done;
            // The block is last when its count reaches the total from command 0x11; only that
            // block may carry the last-block code.
            bool last = index == exchange_.total;
            CheckBlockCode(packet, last, last);
            if (!last && packet.code == kLastBlock)
                journal_.Violation("wrong-block-code", "last block after " + std::to_string(index) + " of " +
                                                           std::to_string(exchange_.total) + " records");
            Record record;
            // DecodeRecord returns an empty string on success, or a reason; a malformed record
            // ends the exchange before the error reply.
            std::string why = DecodeRecord(exchange_.app, packet.data, record);
            JsonObject entry;
            entry.Str("app", Hex16(exchange_.app)).Str("block", Hex16(packet.code)).Str("body", ToHex(packet.data));
            if (!why.empty()) {
                journal_.Violation("bad-record", why);
                journal_.Add("records_put", entry.Str("reply", Hex16(kDataMalformed)).Done());
                EndExchange("");
                Reply(kDataMalformed, true);
                return;
            }
            // Only well-formed records are counted, so the record faults target the Nth decoded
            // record.
            unsigned putNumber = ++recordsPut_;
            if (options_.faults.FiresFrom(FaultKind::RefuseRecord, putNumber)) {
                NoteFault(FaultKind::RefuseRecord, putNumber);
                journal_.Add("records_put", entry.Str("reply", Hex16(kDataRefused)).Done());
                EndExchange("");
                Reply(kDataRefused, true);
                return;
            }
            if (options_.faults.Fires(FaultKind::HangUpPut, putNumber)) {
                NoteFault(FaultKind::HangUpPut, putNumber);
                line_.HangUp();
                // HangUp closes the line and the exception leaves the session.
                throw HungUp();
            }
            if (options_.faults.Fires(FaultKind::SilencePut, putNumber)) {
                // The PC is left waiting on a reply that never comes, with nothing stored.
                NoteFault(FaultKind::SilencePut, putNumber);
                line_.Silence();
                EndExchange("");
                return;
            }
            // The altered-record fault is noted only when AlterFirstText reports a change; the
            // record is stored either way.
            if (options_.faults.Fires(FaultKind::AlterRecord, putNumber) && AlterFirstText(record))
                NoteFault(FaultKind::AlterRecord, putNumber);
            // The id the PC sent is logged next to the id the store gives back, which is what the
            // reply carries.
            uint16_t sentId = record.id;
            uint16_t id = store_.Put(std::move(record));
            journal_.Add("records_put",
                         entry.Num("id_sent", sentId).Num("id", id).Str("reply", Hex16(kDataAccepted)).Done());
            // An early last-block code also closes the exchange, besides the counted last block.
            if (last || packet.code == kLastBlock) EndExchange("");
            Bytes idBytes;
            PutLe16(idBytes, id);
            Reply(kDataAccepted, true, idBytes);
            return;
        }
        case Expect::DeleteData: {
            CheckBlockCode(packet, false, true);
            if (packet.data.size() % 2 != 0)
                journal_.Violation("bad-record", "id list of " + std::to_string(packet.data.size()) + " bytes");
            std::vector<std::string> ids;
            // A trailing odd byte is skipped, and each id is erased from the exchange's
            // application.
            for (size_t pos = 0; pos + 1 < packet.data.size(); pos += 2) {
                uint16_t id = Le16(packet.data.data() + pos);
                store_.Erase(exchange_.app, id);
                ids.push_back(std::to_string(id));
            }
            journal_.Add("commands", JsonObject()
                                         .Str("code", "0x32")
                                         .Str("name", "deleted ids")
                                         .Str("app", Hex16(exchange_.app))
                                         .Raw("ids", JsonArray(ids))
                                         .Str("reply", Hex16(kDataAccepted))
                                         .Done());
            // A delete exchange has no count, so only the last-block code closes it; every block
            // is answered with an accept.
            if (packet.code == kLastBlock) EndExchange("");
            Reply(kDataAccepted, true);
            return;
        }
        case Expect::RestoreData: {
            CheckBlockCode(packet, false, true);
            exchange_.collected.insert(exchange_.collected.end(), packet.data.begin(), packet.data.end());
            ++exchange_.done;
            if (packet.code == kLastBlock) {
                journal_.Add("restores", JsonObject()
                                             .Num("blocks", exchange_.done)
                                             .Num("length", static_cast<long long>(exchange_.collected.size()))
                                             .Str("hex", ToHex(exchange_.collected))
                                             .Done());
                // The restored bytes become the new backup image even when backupOfRecords is off,
                // so the next backup sends them back.
                backupImage_ = exchange_.collected;
                if (options_.backupOfRecords) {
                    std::string problem = store_.RestoreImage(backupImage_);
                    if (!problem.empty()) journal_.Violation("bad-restore", problem);
                }
                EndExchange("");
            }
            Reply(kDataAccepted, true);
            return;
        }
        default:
            return;
    }
}

// ---- data packets from the organizer ----

void RvOrganizer::StartStream(std::vector<Bytes> bodies, bool backup) {
    // StartStream needs at least one body; every caller adds an empty one when there is nothing to
    // send.
    exchange_ = {};
    exchange_.expect = Expect::StreamAnswer;
    exchange_.backup = backup;
    exchange_.blocks.assign(std::make_move_iterator(bodies.begin()), std::make_move_iterator(bodies.end()));
    SendNextBlock(true);
}

void RvOrganizer::SendNextBlock(bool first) {
    Bytes body = std::move(exchange_.blocks.front());
    exchange_.blocks.pop_front();
    bool last = exchange_.blocks.empty();
    // Block codes count up from 1, and the final block always carries the last-block code instead.
    uint16_t code = last ? kLastBlock : exchange_.nextBlock++;
    exchange_.lastSent = last;
    if (first) {
        // Only the first block is a reply to the command, so only it goes through Respond and can
        // get a busy fault; it is STX, so lastReply_ keeps its value.
        if (!Respond(kStx, code, body, false)) EndExchange("reply abandoned");
    } else {
        SendPacket(kStx, code, body);
    }
}

void RvOrganizer::HandleAnswer(const Packet& packet) {
    if (packet.code == kDataChecksumError || packet.code == kCommandChecksumError) {
        journal_.Add("faults", JsonObject().Str("kind", "pc-reported-checksum-error").Num("at", 0).Done());
        EndExchange("");
        return;
    }
    if (packet.code != kDataAccepted) {
        journal_.Violation("unexpected-packet", "answer " + Hex16(packet.code) + " to a data packet");
        EndExchange("");
        return;
    }
    if (!packet.data.empty())
        journal_.Violation("bad-answer", "answer packet with " + std::to_string(packet.data.size()) + " data bytes");
    // The PC's accept of the final block ends the stream.
    if (exchange_.lastSent) {
        EndExchange("");
        return;
    }
    // During a backup the organizer asks for a new handshake before every further block; if that
    // fails, the backup ends.
    if (exchange_.backup && !Relink()) {
        EndExchange("backup abandoned");
        return;
    }
    SendNextBlock(false);
}

}  // namespace sim

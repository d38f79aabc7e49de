// The JEX organizer: its text commands and what it stores and records for each.
#include "jex_organizer.hpp"

#include <cstdlib>
#include <cstring>

#include "jex_docking.hpp"
#include "jex_infrared.hpp"
#include "json_text.hpp"

namespace sim {

using jex::PayloadKind;
using jex::ReplyStyle;

namespace {

// Run sets this rate again before each start block, so a rate chosen with WSYS SET BAUD lasts for
// one session only.
constexpr unsigned kStartRate = 9600;
constexpr uint8_t kEof = 0x1A;
// Every program chunk except the last must carry this many bytes; a shorter earlier chunk is
// reported.
constexpr size_t kChunk = 2048;

Bytes Text(const std::string& text) {
    return ToBytes(text);
}

// rfind starting at position 0 can match only at the very start of text.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

// Picks the channel by path, builds each named box from the configured category list, and
// registers journal values: a fixed header plus live values that are computed whenever the journal
// reads them.
JexOrganizer::JexOrganizer(PtyLine& line, Journal& journal, const Options& options)
    : OrganizerBase(line, journal, options, kStartRate) {
    // The cast hands over the ChannelHost side of this object. The channel keeps that reference,
    // and it lives in channel_, so it is destroyed together with the organizer.
    if (options.path == JexPath::Docking)
        channel_ = std::make_unique<jex::DockingChannel>(line, static_cast<jex::ChannelHost&>(*this), options);
    else
        channel_ = std::make_unique<jex::InfraredChannel>(line, static_cast<jex::ChannelHost&>(*this), options);
    auto categories = jex::ParseCategoryList(options.categories);
    for (const std::string& name : jex::BoxNames()) boxes_[name] = jex::BuildBox(name, categories);
    journal_.SetHeader("system_information", JsonString(SystemInformation()));
    journal_.SetLive("sessions", [this] { return std::to_string(sessions_); });
    // This reflects boxes_ at read time, including boxes that WDAT SEND has replaced.
    journal_.SetLive("category_boxes", [this] {
        std::vector<std::string> boxes;
        for (const auto& [name, box] : boxes_) boxes.push_back(jex::BoxJson(box, jex::ParseBox(box)));
        return JsonArray(boxes);
    });
}

JexOrganizer::~JexOrganizer() = default;

// A non-empty systemInfo option wins. Otherwise systemInfoKind chooses a fixed string for the
// personality, with any unrecognized kind falling back to the last choice. The string is sent in
// reply to WSYS RECEIVE JEX_ALL S1:.
std::string JexOrganizer::SystemInformation() const {
    if (!options_.systemInfo.empty()) return options_.systemInfo;
    const std::string& kind = options_.systemInfoKind;
    switch (options_.personality) {
        case Personality::Dm208:
            if (kind == "needs-update") return "DM-208 Version 1.0 (1.0) 8.7";
            if (kind == "incompatible") return "DM-208 Version 1.0 (2.0) 9.0";
            return "DM-208 Version 1.0 (1.0) 9.0";
        case Personality::Dm126:
            if (kind == "needs-update") return "DM-126 Version 1.0 (1.0) 1.0";
            if (kind == "incompatible") return "DM-126 Version 1.0 (2.0) 2.0";
            return "DM-126 Version 1.0 (1.0) 2.0";
        case Personality::Gx1:
            return kind == "incompatible" ? "NT-999 Version 1.0" : "NT-403 Version 1.0";
        default:
            return kind == "incompatible" ? "NT-999 Version 1.0" : "NT-481 Version 1.0";
    }
}

// Never returns. Each session resets the rate, announces the start block, and then dispatches
// commands until one ends the session or the line idles. The journal is then flushed and the next
// session is announced.
void JexOrganizer::Run() {
    line_.SetEcho(false);
    for (;;) {
        SetOrganizerRate(kStartRate);
        channel_->SendStart(Text(options_.startBlock));
        ++sessions_;
        // These per-session flags drive the box-file sequence in Dispatch and DataSend.
        boxFileReceived_ = false;
        errorAnswered_ = false;
        for (;;) {
            // A sessionIdleMs of zero or less waits for the next command forever.
            TimePoint idle = options_.sessionIdleMs > 0 ? After(options_.sessionIdleMs) : kNoDeadline;
            std::optional<Bytes> message = channel_->ReceiveCommand(idle);
            if (!message) {
                ChannelEvent("link-lapsed");
                break;
            }
            // Dispatch returns false after WSYS RESET or when a payload is lost.
            if (!Dispatch(*message)) break;
        }
        journal_.Flush();
    }
}

// ---- channel host ----

void JexOrganizer::ChannelViolation(const std::string& kind, const std::string& detail) {
    journal_.Violation(kind, detail);
}

void JexOrganizer::ChannelEvent(const std::string& kind) {
    // Every fault event is recorded with "at" set to 0.
    journal_.Add("faults", JsonObject().Str("kind", kind).Num("at", 0).Done());
}

// Docking passes the offset of the block checksum; infrared passes the full frame size.
void JexOrganizer::DamageUnit(Bytes& unit, unsigned count, size_t checksumAt) {
    Damage(unit, count, checksumAt);
}

void JexOrganizer::AfterUnit(unsigned count) {
    AfterSend(count);
}

// Asks the fault plan whether the count-th block received should go unacknowledged. If so, the
// fault is recorded and ReceiveMessage drops that block.
bool JexOrganizer::NoAckFor(unsigned count) {
    if (!options_.faults.Fires(FaultKind::NoAck, count)) return false;
    NoteFault(FaultKind::NoAck, count);
    return true;
}

// ---- commands ----

void JexOrganizer::Reply(const std::string& command, const Bytes& reply, ReplyStyle style) {
    // The command is logged before the reply is sent, so it is recorded even if sending fails.
    journal_.Add("commands", JsonObject().Str("text", command).Text("reply", reply).Done());
    channel_->SendReply(reply, style);
}

// Splits the message at the first NUL into text and arguments; for example, "WSYS SET BAUD " NUL
// 04 00 gives arguments {04, 00}. The method returns false only when the session should end.
bool JexOrganizer::Dispatch(const Bytes& message) {
    size_t nul = 0;
    while (nul < message.size() && message[nul] != 0x00) ++nul;
    std::string text(message.begin(), message.begin() + static_cast<long>(nul));
    Bytes arguments;
    // A message without a NUL is still dispatched, with all of it as text and no arguments.
    if (nul == message.size()) {
        journal_.Violation("missing-terminator", "command without its NUL: " + ToHex(message));
    } else {
        arguments.assign(message.begin() + static_cast<long>(nul + 1), message.end());
    }
    int jexClass = JexClass(options_.personality);
    // The rate change is the only command that takes arguments, so it is handled before trailing
    // bytes are reported.
    if (text == "WSYS SET BAUD ") return SetBaud(arguments);
    if (!arguments.empty())
        journal_.Violation("unexpected-bytes", std::to_string(arguments.size()) + " bytes after the command " + text);

    if (text == "WSYS RECEIVE JEX_ALL S1:") {
        Reply(text, Text(SystemInformation()), ReplyStyle::LengthEnded);
        return true;
    }
    if (text == "WSYS MEM") {
        Reply(text, Text(options_.memoryOk ? "OK" : "NG"), ReplyStyle::Raw);
        return true;
    }
    if (text == "WSYS RESET") {
        // In the box-file sequence the reset's reply is flag-ended, elsewhere length-ended.
        Reply(text, Text("OK"), errorAnswered_ ? ReplyStyle::FlagEnded : ReplyStyle::LengthEnded);
        // Draining first lets the OK leave the line before Run drops back to the start rate.
        line_.Drain();
        return false;
    }
    if (text == "WSYS ERROR") {
        if (!boxFileReceived_) journal_.Violation("unexpected-command", "WSYS ERROR without a box file before it");
        Reply(text, Text(options_.errorReply), ReplyStyle::FlagEnded);
        errorAnswered_ = true;
        return true;
    }
    if (text == "WSYS DOWNLOAD") return Download();
    if (text == "WDAT SEND") return DataSend();
    // What follows the prefix is the box name.
    if (StartsWith(text, "WDAT RECEIVE ")) {
        DataReceive(text.substr(std::strlen("WDAT RECEIVE ")));
        return true;
    }
    if (StartsWith(text, "WBAS SEND ")) {
        // Program transfer is served only by organizers of class 2; the others answer NG and the
        // session goes on.
        if (jexClass != 2) {
            journal_.Violation("unsupported-command", text + " on an organizer without program support");
            Reply(text, Text("NG"), ReplyStyle::FlagEnded);
            return true;
        }
        return ProgramFiles(text.substr(std::strlen("WBAS SEND ")));
    }
    journal_.Violation("unknown-command", text);
    Reply(text, Text("NG"), ReplyStyle::LengthEnded);
    return true;
}

// Accepts exactly two bytes, a rate code then NUL: 0x02, 0x04 and 0x08 select 9600, 19200 and
// 38400. Anything else gets NG and the rate stays as it is.
bool JexOrganizer::SetBaud(const Bytes& arguments) {
    const std::string text = "WSYS SET BAUD";
    unsigned rate = 0;
    if (arguments.size() == 2 && arguments[1] == 0x00) {
        switch (arguments[0]) {
            case 0x02:
                rate = 9600;
                break;
            case 0x04:
                rate = 19200;
                break;
            case 0x08:
                rate = 38400;
                break;
            default:
                break;
        }
    }
    if (rate == 0) {
        journal_.Violation("bad-command", "rate change with arguments " + ToHex(arguments));
        Reply(text, Text("NG"), ReplyStyle::LengthEnded);
        return true;
    }
    journal_.SetHeader("rate_requested", std::to_string(rate));
    Reply(text, Text("OK"), ReplyStyle::LengthEnded);
    // The OK must leave at the old rate, which the PC still listens at, so the line is drained
    // before the rate switches.
    line_.Drain();
    // From here on the organizer listens at the new rate.
    SetOrganizerRate(rate);
    return true;
}

bool JexOrganizer::Download() {
    const std::string text = "WSYS DOWNLOAD";
    std::optional<Bytes> payload = channel_->ReceivePayload(PayloadKind::DataSection);
    // A lost payload ends the session.
    if (!payload) return false;
    if (payload->empty() || payload->back() != kEof)
        journal_.Violation("bad-payload", "data section does not end with 0x1A");
    journal_.Add("payloads", JsonObject()
                                 .Str("command", text)
                                 .Num("length", static_cast<long long>(payload->size()))
                                 .Str("hex", ToHex(*payload))
                                 .Text("text", *payload)
                                 .Done());
    Reply(text, Text(options_.downloadOk ? "OK" : "NG"), ReplyStyle::Raw);
    return true;
}

// A payload that starts with "F", is a box file and gets no reply here. Anything else is parsed as
// a category box.
bool JexOrganizer::DataSend() {
    const std::string text = "WDAT SEND";
    std::optional<Bytes> payload = channel_->ReceivePayload(PayloadKind::BoxOrCategories);
    if (!payload) return false;
    if (payload->size() >= 4 && std::memcmp(payload->data(), "\"F\",", 4) == 0) {
        // A box file: the PC asks for errors next and then resets.
        if (payload->back() != kEof) journal_.Violation("bad-payload", "box file does not end with 0x1A");
        journal_.Add("payloads", JsonObject()
                                     .Str("command", text)
                                     .Num("length", static_cast<long long>(payload->size()))
                                     .Str("hex", ToHex(*payload))
                                     .Done());
        journal_.Add("commands", JsonObject().Str("text", text).Str("payload", "box file").Done());
        // The organizer answers a box file only through "WSYS ERROR".
        boxFileReceived_ = true;
        return true;
    }
    // The stored box is replaced only when its name is known and parsing found no problems; a
    // wrong marker byte alone does not block the replacement.
    jex::ParsedBox parsed = jex::ParseBox(*payload);
    journal_.Add("category_boxes_received", jex::BoxJson(*payload, parsed));
    journal_.Add("commands", JsonObject().Str("text", text).Str("payload", "category box").Done());
    for (const auto& problem : parsed.problems) journal_.Violation("bad-category-box", problem);
    if (parsed.marker != 0x69)
        journal_.Violation("bad-category-box", "marker byte " + Hex8(parsed.marker) + ", not 0x69");
    auto box = boxes_.find(parsed.name);
    if (box == boxes_.end())
        journal_.Violation("unknown-box", parsed.name);
    else if (parsed.problems.empty())
        box->second = *payload;
    return true;
}

void JexOrganizer::DataReceive(const std::string& boxName) {
    const std::string text = "WDAT RECEIVE " + boxName;
    // Class 0 takes length-ended replies and every other class flag-ended ones, and an NG uses the
    // same style.
    ReplyStyle style = JexClass(options_.personality) == 0 ? ReplyStyle::LengthEnded : ReplyStyle::FlagEnded;
    auto box = boxes_.find(boxName);
    if (box == boxes_.end()) {
        journal_.Violation("unknown-box", boxName);
        Reply(text, Text("NG"), style);
        return;
    }
    // The reply is the current stored box, which may be one that WDAT SEND received earlier in the
    // run.
    journal_.Add("category_boxes_sent", jex::BoxJson(box->second, jex::ParseBox(box->second)));
    Reply(text, box->second, style);
}

// The count is two hex digits, so "0A" means 10 files. After OK, each file sends a header message
// that is answered OK or SF, and then chunks that are each answered in turn.
bool JexOrganizer::ProgramFiles(const std::string& countText) {
    const std::string text = "WBAS SEND " + countText;
    char* end = nullptr;
    unsigned long count = std::strtoul(countText.c_str(), &end, 16);
    // Requiring exactly two characters with nothing left unparsed rejects, for example, "1" or
    // "1G".
    if (countText.size() != 2 || *end != '\0') {
        journal_.Violation("bad-command", "file count " + countText);
        Reply(text, Text("NG"), ReplyStyle::FlagEnded);
        return true;
    }
    Reply(text, Text("OK"), ReplyStyle::FlagEnded);
    for (unsigned long file = 0; file < count; ++file) {
        std::optional<Bytes> message = channel_->ReceivePayload(PayloadKind::ProgramFile);
        if (!message) return false;
        // name CR LF, second line CR LF, body length and checksum (big-endian), header.
        const Bytes& m = *message;
        size_t first = 0;
        while (first + 1 < m.size() && !(m[first] == '\r' && m[first + 1] == '\n')) ++first;
        size_t second = first + 2;
        while (second + 1 < m.size() && !(m[second] == '\r' && m[second + 1] == '\n')) ++second;
        size_t fixed = second + 2;
        // Both CR LF pairs must be present, the five fixed bytes must follow them, and the fifth
        // fixed byte must equal the number of bytes left. For example, fixed 20 with m[24] = 3
        // requires 28 bytes in all.
        if (second + 1 >= m.size() || fixed + 5 > m.size() || fixed + 5 + m[fixed + 4] != m.size()) {
            journal_.Violation("bad-program-file", "file message of " + std::to_string(m.size()) +
                                                       " bytes: " + ToHex(m.data(), std::min<size_t>(m.size(), 48)));
            Reply("program file", Text("NG"), ReplyStyle::FlagEnded);
            return true;
        }
        std::string name(m.begin(), m.begin() + static_cast<long>(first));
        Bytes secondLine(m.begin() + static_cast<long>(first + 2), m.begin() + static_cast<long>(second));
        uint16_t bodyLength = Be16(m.data() + fixed);
        uint16_t checksum = Be16(m.data() + fixed + 2);
        Bytes header(m.begin() + static_cast<long>(fixed + 4), m.end());
        JsonObject entry;
        entry.Str("name", name).Text("second_line", secondLine).Str("header_hex", ToHex(header));
        entry.Num("body_length", bodyLength).Str("checksum", Hex16(checksum));

        // Everything up to the first colon is dropped, so "A:PROG" is also matched as "PROG".
        std::string bareName = name.substr(name.find(':') == std::string::npos ? 0 : name.find(':') + 1);
        bool same = options_.sameFileAll;
        for (const std::string& existing : options_.sameFiles) same = same || existing == bareName || existing == name;
        // SF ends the whole WBAS sequence: the remaining files are not read, and the session
        // continues.
        if (same) {
            journal_.Add("program_files", entry.Str("reply", "SF").Done());
            Reply(name, Text("SF"), ReplyStyle::FlagEnded);
            return true;
        }
        Reply(name, Text("OK"), ReplyStyle::FlagEnded);

        Bytes body;
        std::vector<std::string> chunks;
        // Chunks are read until the body reaches its declared length, so a zero-length body reads
        // no chunk at all.
        while (body.size() < bodyLength) {
            std::optional<Bytes> chunk = channel_->ReceivePayload(PayloadKind::Chunk);
            if (!chunk) return false;
            // A chunk's own length prefix that disagrees with its size is reported, but the bytes
            // after the prefix are still appended.
            size_t declared = chunk->size() >= 2 ? Be16(chunk->data()) : 0;
            if (chunk->size() < 2 || declared != chunk->size() - 2)
                journal_.Violation("bad-program-file", "chunk of " + std::to_string(chunk->size()) +
                                                           " bytes declares " + std::to_string(declared));
            if (chunk->size() >= 2) body.insert(body.end(), chunk->begin() + 2, chunk->end());
            chunks.push_back(std::to_string(chunk->size() >= 2 ? chunk->size() - 2 : 0));
            if (declared != kChunk && body.size() < bodyLength)
                journal_.Violation("bad-program-file",
                                   "short chunk of " + std::to_string(declared) + " bytes before the last");
            bool complete = body.size() >= bodyLength;
            bool verified = false;
            if (complete) {
                uint32_t sum = 0;
                for (uint8_t b : body) sum += b;
                // Verification also needs the exact length, so a body that overshoots fails even
                // when its checksum matches.
                verified = static_cast<uint16_t>(sum & 0xFFFF) == checksum && body.size() == bodyLength;
                if (!verified)
                    journal_.Violation("bad-program-file", name + ": body of " + std::to_string(body.size()) +
                                                               " bytes does not match its length and checksum");
                entry.Bool("checksum_verified", verified);
            }
            Reply(name + " chunk", Text(!complete || verified ? "OK" : "NG"), ReplyStyle::FlagEnded);
        }
        // An empty body sums to zero, so it verifies only when the declared checksum is 0.
        if (bodyLength == 0) entry.Bool("checksum_verified", checksum == 0);
        entry.Raw("chunks", JsonArray(chunks)).Str("reply", "OK");
        journal_.Add("program_files", entry.Done());
    }
    return true;
}

}  // namespace sim

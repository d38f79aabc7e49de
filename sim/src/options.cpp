// Parsing the organizer's command line.
#include "options.hpp"

#include <cstdio>
#include <cstdlib>

#include "bytes.hpp"
#include "jex_box.hpp"
#include "rv_packet.hpp"
#include "rv_records.hpp"

namespace sim {

namespace {

// Base 0 lets strtoul accept decimal, 0x-prefixed hex and 0-prefixed octal, so "0x9200" gives
// 37376 and "010" gives 8; trailing characters or a value above max reject the text.
bool ParseNumber(const std::string& text, unsigned long max, unsigned long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return *end == '\0' && out <= max;
}

// The range check happens on the unsigned long before the cast, so with max chosen to fit T, such
// as 0xFF for a byte field, nothing is truncated; out is left untouched on failure.
template <typename T>
bool ParseInto(const std::string& text, unsigned long max, T& out) {
    unsigned long value = 0;
    if (!ParseNumber(text, max, value)) return false;
    out = static_cast<T>(value);
    return true;
}

// Only these five lowercase names are accepted; out keeps its previous value when the text matches
// none.
bool ParsePersonality(const std::string& text, Personality& out) {
    if (text == "rv")
        out = Personality::Rv;
    else if (text == "dm208")
        out = Personality::Dm208;
    else if (text == "dm126")
        out = Personality::Dm126;
    else if (text == "gx1")
        out = Personality::Gx1;
    else if (text == "gx2")
        out = Personality::Gx2;
    else
        return false;
    return true;
}

}  // namespace

// The fallback after the switch covers a value outside the enumerators.
const char* PersonalityName(Personality personality) {
    switch (personality) {
        case Personality::Rv:
            return "rv";
        case Personality::Dm208:
            return "dm208";
        case Personality::Dm126:
            return "dm126";
        case Personality::Gx1:
            return "gx1";
        case Personality::Gx2:
            return "gx2";
    }
    return "?";
}

// Every personality except the RV one counts as JEX, so a new enumerator is treated as JEX unless
// it is tested here.
bool IsJex(Personality personality) {
    return personality != Personality::Rv;
}

// Only the two GX personalities have a class; 0 covers DM-208, DM-126 and RV, and ParseOptions
// uses a nonzero result to single out GX organizers.
int JexClass(Personality personality) {
    switch (personality) {
        case Personality::Gx1:
            return 1;
        case Personality::Gx2:
            return 2;
        default:
            return 0;
    }
}

// The text goes to standard error, so standard output carries only the terminal's path or the
// version line.
void PrintUsage() {
    std::fputs(
        "usage: organizer-sim [options]\n"
        "Plays an organizer at the far end of a pseudo-terminal and prints the terminal's path.\n"
        "  --personality rv|dm208|dm126|gx1|gx2   organizer to play (default rv)\n"
        "  --path docking|infrared                JEX framing (default docking)\n"
        "  --link-file FILE       write the terminal's path to FILE once it is ready\n"
        "  --record FILE          keep the JSON record of what happened in FILE\n"
        "  --version              the program's name and version\n"
        "  --replay FILE          play the organizer's side of a session recording (porter,\n"
        "                         download or rvtool --record) instead of an organizer\n"
        "  --announce-ms N        interval of announcements (rv 500, docking 250, infrared 1000)\n"
        "  --byte-timeout-ms N    longest gap inside a packet, block or payload (3000)\n"
        "  --pace[=RATE]          space written bytes as a line of RATE would (default: the\n"
        "                         rate the PC set on its side)\n"
        "  --fault KIND[:N]       busy, bad-checksum, drop-byte, garbage, silence, hangup,\n"
        "                         refuse-record, no-ack, alter-record, hangup-put, silence-put\n"
        "                         (at the Nth event, default 1); repeatable\n"
        "RV organizer:\n"
        "  --model CODE           model code in the system information (0x9200)\n"
        "  --info-word CODE, --info-byte4 N, --info-byte5 N   other system-information fields\n"
        "  --clock YYYYMMDDhhmmss organizer clock and synchronisation time (20000101000000)\n"
        "  --gx-word CODE         GX system word (0)\n"
        "  --gx-entry APP:BYTE    GX application entry; repeatable\n"
        "  --first-id N           first record id to hand out (1)\n"
        "  --seed APP:HEX         a record already on the organizer (slot bytes); repeatable\n"
        "  --deleted-id N         an id on the deleted-record list; repeatable\n"
        "  --unlock-code TEXT     the only code that unlocks (default: any code)\n"
        "  --backup-size N        bytes of the backup image (5000)\n"
        "  --backup-image pattern|records   what the backup image holds (pattern)\n"
        "  --busy-ms N            pause between a busy reply and the organizer's handshake (100)\n"
        "  --session-idle-ms N    a link with no traffic for N ms lapses; 0 never (10000)\n"
        "JEX organizers:\n"
        "  --system-info TEXT     system-information text\n"
        "  --system-info-kind accepted|needs-update|incompatible   preset text (accepted)\n"
        "  --categories LIST      category names, comma-separated; ~ or ~OLD is a free slot\n"
        "  --memory ok|ng         answer to WSYS MEM (ok)\n"
        "  --download ok|ng       answer to a payload (ok)\n"
        "  --error-reply TEXT     answer to WSYS ERROR (NG XPROT 00)\n"
        "  --same-file[=NAME]     answer SF to the program file NAME (or to every file)\n"
        "  --start-block TEXT     start block (JEX START)\n"
        "Environment:\n"
        "  ORGANIZER_TEST_TIME_SCALE=N   every wait, pause and pace runs N times faster (2 to\n"
        "                         1000; for tests, which give the suite's programs the same)\n",
        stderr);
}

// Options are read left to right into out, which keeps its defaults for anything not given; the
// announcement default and the GX check run after the loop because they depend on --personality
// and --path, which may appear in any order.
bool ParseOptions(int argc, char** argv, Options& out, bool& showHelp) {
    showHelp = false;
    // Every rejection prints the reason, then the usage, and returns false, which main turns into
    // exit status 2.
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "organizer-sim: %s\n", why.c_str());
        PrintUsage();
        return false;
    };
    bool announceGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        // Only an argument starting with "--" is split at its first '=', so "--record=out.json"
        // gives arg "--record" and value "out.json", while "-h" is never split.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // The value comes from the '=' part when there is one, otherwise from the next argument,
        // advancing i so the loop skips it; at the end of argv it reports failure.
        auto next = [&](std::string& target) {
            if (hasValue) {
                target = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        std::string v;
        // Help and version stop parsing at once, so options after them are neither read nor
        // checked.
        if (arg == "--help" || arg == "-h") {
            showHelp = true;
            return true;
        } else if (arg == "--version") {
            out.showVersion = true;
            return true;
        } else if (arg == "--pace") {
            out.pace = true;
            if (hasValue && !ParseInto(value, 10000000, out.paceRate)) return fail("bad rate: " + value);
        } else if (arg == "--same-file") {
            // Each --same-file=NAME adds one name, while a bare --same-file sets the every-file
            // switch; both can be given together.
            if (hasValue)
                out.sameFiles.push_back(value);
            else
                out.sameFileAll = true;
        } else if (!next(v)) {
            return fail("missing value or unknown option: " + arg);
        } else if (arg == "--personality") {
            if (!ParsePersonality(v, out.personality)) return fail("unknown personality: " + v);
        } else if (arg == "--path") {
            if (v == "docking")
                out.path = JexPath::Docking;
            else if (v == "infrared")
                out.path = JexPath::Infrared;
            else
                return fail("unknown path: " + v);
        } else if (arg == "--link-file") {
            out.linkFile = v;
        } else if (arg == "--record") {
            out.recordFile = v;
        } else if (arg == "--replay") {
            out.replayFile = v;
        } else if (arg == "--announce-ms") {
            // Zero is refused for both timings, and an explicit interval is remembered so the
            // personality-based default after the loop does not replace it.
            if (!ParseInto(v, 3600000, out.announceMs) || out.announceMs == 0) return fail("bad interval: " + v);
            announceGiven = true;
        } else if (arg == "--byte-timeout-ms") {
            if (!ParseInto(v, 3600000, out.byteTimeoutMs) || out.byteTimeoutMs == 0) return fail("bad time-out: " + v);
        } else if (arg == "--fault") {
            // Each fault goes into both out.faults and out.faultList; main renders the list, in
            // command-line order, as the planned faults in the record.
            Fault fault{};
            if (!ParseFault(v, fault)) return fail("unknown fault: " + v);
            out.faults.Add(fault);
            out.faultList.push_back(fault);
        } else if (arg == "--model") {
            if (!ParseInto(v, 0xFFFF, out.model)) return fail("bad model code: " + v);
        } else if (arg == "--info-word") {
            if (!ParseInto(v, 0xFFFF, out.infoWord)) return fail("bad value: " + v);
        } else if (arg == "--info-byte4") {
            if (!ParseInto(v, 0xFF, out.infoByte4)) return fail("bad value: " + v);
        } else if (arg == "--info-byte5") {
            if (!ParseInto(v, 0xFF, out.infoByte5)) return fail("bad value: " + v);
        } else if (arg == "--clock") {
            // The BCD conversion only validates the 14 digits; the text itself is what is stored.
            Bytes bcd;
            if (!rv::TextToBcd(v, bcd)) return fail("clock must be 14 digits YYYYMMDDhhmmss: " + v);
            out.clock = v;
        } else if (arg == "--gx-word") {
            if (!ParseInto(v, 0xFFFF, out.gxWord)) return fail("bad value: " + v);
        } else if (arg == "--gx-entry") {
            // Only the first colon splits, so "1:2:3" fails because "2:3" has trailing characters,
            // while "0x10:0xFF" gives app 16 and byte 255.
            auto colon = v.find(':');
            GxEntry entry{};
            if (colon == std::string::npos || !ParseInto(v.substr(0, colon), 0xFFFF, entry.app) ||
                !ParseInto(v.substr(colon + 1), 0xFF, entry.byte))
                return fail("GX entry must be APP:BYTE: " + v);
            out.gxEntries.push_back(entry);
        } else if (arg == "--first-id") {
            // Ids run from 1 to 0xFFFE here, while --deleted-id takes any value up to 0xFFFF, zero
            // included.
            if (!ParseInto(v, 0xFFFE, out.firstId) || out.firstId == 0) return fail("bad id: " + v);
        } else if (arg == "--seed") {
            auto colon = v.find(':');
            SeedRecord seed{};
            Bytes bytes;
            rv::Record record;
            // The slot bytes are decoded only to reject a record that does not decode for its
            // application; the decoded record is discarded and the hex text is kept.
            if (colon == std::string::npos || !ParseInto(v.substr(0, colon), 0xFFFF, seed.app) ||
                !ParseHex(v.substr(colon + 1), bytes))
                return fail("seed must be APP:HEX: " + v);
            if (std::string why = rv::DecodeSlots(seed.app, bytes.data(), bytes.size(), record); !why.empty())
                return fail("seed record " + v + ": " + why);
            seed.hex = v.substr(colon + 1);
            out.seeds.push_back(seed);
        } else if (arg == "--deleted-id") {
            uint16_t id = 0;
            if (!ParseInto(v, 0xFFFF, id)) return fail("bad id: " + v);
            out.deletedIds.push_back(id);
        } else if (arg == "--unlock-code") {
            // Setting unlockChecked switches from accepting any code to accepting only this one.
            if (v.size() > 7) return fail("unlock codes have at most 7 characters");
            out.unlockCode = v;
            out.unlockChecked = true;
        } else if (arg == "--backup-size") {
            // 1 << 24 caps the backup image at 16777216 bytes.
            if (!ParseInto(v, 1 << 24, out.backupSize)) return fail("bad size: " + v);
        } else if (arg == "--backup-image") {
            if (v == "pattern")
                out.backupOfRecords = false;
            else if (v == "records")
                out.backupOfRecords = true;
            else
                return fail("unknown backup image: " + v);
        } else if (arg == "--busy-ms") {
            // A pause of 0 is accepted here, unlike the announcement interval and byte time-out.
            if (!ParseInto(v, 600000, out.busyMs)) return fail("bad pause: " + v);
        } else if (arg == "--session-idle-ms") {
            // 0 is accepted; the usage text gives it as never lapsing.
            if (!ParseInto(v, 3600000, out.sessionIdleMs)) return fail("bad time: " + v);
        } else if (arg == "--system-info") {
            // Lengths count bytes of the argument as given: at most 128 for system information,
            // 127 for the start block and 7 for unlock codes.
            if (v.size() > 128) return fail("system information has at most 128 bytes");
            out.systemInfo = v;
        } else if (arg == "--system-info-kind") {
            // The kind is stored as its text, which the GX check after the loop compares against.
            if (v != "accepted" && v != "needs-update" && v != "incompatible")
                return fail("unknown system-information kind: " + v);
            out.systemInfoKind = v;
        } else if (arg == "--categories") {
            // The list is parsed only to check the limits of 255 entries and 255 bytes per name;
            // out keeps the original comma-separated text.
            auto categories = jex::ParseCategoryList(v);
            if (categories.size() > 255) return fail("a category box holds at most 255 entries");
            for (const auto& category : categories)
                if (category.name.size() > 255) return fail("a category name has at most 255 bytes");
            out.categories = v;
        } else if (arg == "--memory") {
            // Any spelling other than exactly "ok" or "ng" is refused rather than taken as false.
            if (v != "ok" && v != "ng") return fail("--memory takes ok or ng");
            out.memoryOk = v == "ok";
        } else if (arg == "--download") {
            if (v != "ok" && v != "ng") return fail("--download takes ok or ng");
            out.downloadOk = v == "ok";
        } else if (arg == "--error-reply") {
            out.errorReply = v;
        } else if (arg == "--start-block") {
            if (v.size() > 127) return fail("the start block has at most 127 characters");
            out.startBlock = v;
        } else {
            return fail("unknown option: " + arg);
        }
    }
    // With no --announce-ms the interval follows the personality and, for JEX, the path:
    // "--personality gx1 --path infrared" takes infraredAnnounceMs.
    if (!announceGiven) {
        if (!IsJex(out.personality))
            out.announceMs = kOrganizerTimings.rvAnnounceMs;
        else
            out.announceMs = out.path == JexPath::Docking ? kOrganizerTimings.dockingAnnounceMs
                                                          : kOrganizerTimings.infraredAnnounceMs;
    }
    // Because this runs after the loop, "--system-info-kind needs-update --personality gx2" fails
    // just like the reverse order.
    if (JexClass(out.personality) != 0 && out.systemInfoKind == "needs-update")
        return fail("GX organizers never need a system update");
    return true;
}

}  // namespace sim

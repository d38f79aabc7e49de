// info and time: what the organizer says about itself, and its clock.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "loadstate/applications.hpp"
#include "commands.hpp"
#include "link_session.hpp"
#include "loadstate/time_stamps.hpp"
#include "ui/ui.hpp"

namespace rvtool {

using loadstate::ApplicationName;
using loadstate::LocalStamp;

namespace {

// The buffer is zero-filled at each read so the text copied out of it is always terminated within
// these 32 bytes.
constexpr uint32_t kClockBufferSize = 32;

std::string Hex(uint32_t value, int digits) {
    char text[16];
    // The width comes from digits. Hex(0x1A, 4) gives "0x001A". Sixteen bytes hold "0x", eight hex
    // digits and the terminator.
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// YYYYMMDDhhmmss as YYYY-MM-DD hh:mm:ss.
std::string ShowClock(const std::string& digits) {
    // Any text that is not exactly 14 characters long is shown as received.
    if (digits.size() != 14) return digits;
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + " " + digits.substr(8, 2) +
           ":" + digits.substr(10, 2) + ":" + digits.substr(12, 2);
}

bool ValidClock(const std::string& text) {
    if (text.size() != 14) return false;
    // Only digits pass, so std::stoi below cannot throw on this text.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    auto number = [&](size_t at, size_t n) { return std::stoi(text.substr(at, n)); };
    int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is range-checked before it indexes kDays, which lets February have 29 days.
    if (year < 1901 || year > 2099 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    // Within 1901 to 2099, divisibility by 4 is exactly the leap-year rule, since 2000 is a leap
    // year. 20240229 passes and 20250229 fails.
    if (month == 2 && day == 29 && year % 4 != 0) return false;
    return hour <= 23 && minute <= 59 && second <= 59;
}

Outcome ReadClock(LinkSession& session, std::string& clock) {
    char buffer[kClockBufferSize] = {};
    if (!KSCGetSyncTime(session.Handle(), buffer, sizeof buffer)) return session.Failed("reading the clock");
    // The clock is set only after a successful read.
    clock = buffer;
    return {};
}

struct InfoReport {
    KSCSYSINFO info{};
    std::string clock;
    uint32_t gxWord = 0;
    std::vector<KSCSYSINFOGXENTRY> entries;
};

std::string InfoText(const InfoReport& r, const PortChoice& port) {
    std::ostringstream out;
    out << "Port:                 " << port.name << " (" << port.device << ")\n"
        << "Model:                " << Hex(r.info.dwModelCode, 4) << "\n"
        << "Link library version: " << KSCGetVersion() << "\n"
        << "Clock:                " << ShowClock(r.clock) << "\n"
        << "Info word (bytes 2-3): " << r.info.dwInfo72 << " (" << Hex(r.info.dwInfo72, 4) << ")\n"
        << "Info byte 4:          " << static_cast<unsigned>(r.info.bInfo88) << "\n"
        << "Info byte 5:          " << r.info.dwInfo84 << "\n"
        << "GX system word:       " << Hex(r.gxWord, 4) << "\n"
        << "GX entries:           ";
    // An empty list prints "none". The loop below then adds nothing.
    if (r.entries.empty()) out << "none";
    for (size_t i = 0; i < r.entries.size(); ++i)
        out << (i ? ", " : "") << ApplicationName(r.entries[i].wAppliCode) << " ("
            << static_cast<unsigned>(r.entries[i].bValue) << ")";
    out << "\n";
    return out.str();
}

std::string InfoJson(const InfoReport& r, const PortChoice& port) {
    std::ostringstream out;
    out << "{\"port\": " << JsonString(port.name) << ", \"device\": " << JsonString(port.device)
        << ", \"model\": " << JsonString(Hex(r.info.dwModelCode, 4)) << ", \"model_code\": " << r.info.dwModelCode
        << ", \"library_version\": " << KSCGetVersion() << ", \"clock\": " << JsonString(r.clock)
        << ", \"info_word\": " << r.info.dwInfo72 << ", \"info_byte4\": " << static_cast<unsigned>(r.info.bInfo88)
        << ", \"info_byte5\": " << r.info.dwInfo84 << ", \"gx_system_word\": " << r.gxWord << ", \"gx_entries\": [";
    for (size_t i = 0; i < r.entries.size(); ++i)
        out << (i ? ", " : "") << "{\"app\": " << JsonString(Hex(r.entries[i].wAppliCode, 4))
            << ", \"value\": " << static_cast<unsigned>(r.entries[i].bValue) << "}";
    out << "]}\n";
    return out.str();
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

int RunInfo(const CommandContext& context) {
    if (!context.invocation.operands.empty()) return Usage("info takes no operands");
    std::optional<PortChoice> port = PortOf(context.invocation);
    if (!port) return kExitFailed;
    InfoReport report;
    Outcome outcome =
        RunOnLink(context.ui, *port, context.invocation.waitSeconds * 1000, {}, [&](LinkSession& session) {
            report.info = session.SystemInfo();
            // A clock failure returns before the heap is created.
            if (Outcome clock = ReadClock(session, report.clock); !clock.ok) return clock;
            // The heap is destroyed by unique_ptr on every return from the lambda. The GX entries
            // are therefore copied into the report while it still exists.
            std::unique_ptr<KSCHEAP, void (*)(KSCHEAP*)> heap(KSCHeapCreate(), KSCHeapDestroy);
            KSCSYSINFOGX gx{};
            if (!heap || !KSCGetSystemInfoGX(session.Handle(), heap.get(), &gx))
                return session.Failed("reading the GX system information");
            report.gxWord = gx.dwSystemWord;
            report.entries.assign(gx.lpEntries, gx.lpEntries + gx.dwEntryCount);
            return Outcome{};
        });
    if (!outcome.ok) return Fail(outcome.message);
    std::cout << (context.invocation.json ? InfoJson(report, *port) : InfoText(report, *port)) << std::flush;
    return kExitOk;
}

int RunTime(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    if (!inv.operands.empty()) return Usage("time takes no operands (use --set now or --set YYYYMMDDhhmmss)");
    std::optional<std::string> newClock;
    if (inv.setTime) {
        // "now" becomes the local stamp and is validated like a typed value, all before any port
        // is opened.
        newClock = *inv.setTime == "now" ? LocalStamp() : *inv.setTime;
        if (!ValidClock(*newClock))
            return Usage("--set takes \"now\" or a date and time YYYYMMDDhhmmss (years 1901 to 2099)");
    }
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;
    std::string clock;
    Outcome outcome = RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {}, [&](LinkSession& session) {
        // The clock is set first and then read back, so the printed time is what the organizer
        // reports after the change.
        if (newClock && !KSCSetSyncTime(session.Handle(), newClock->c_str()))
            return session.Failed("setting the clock");
        return ReadClock(session, clock);
    });
    if (!outcome.ok) return Fail(outcome.message);
    std::cout << ShowClock(clock) << "\n" << std::flush;
    return kExitOk;
}

}  // namespace rvtool

// list, export and delete: the records of one application.
#include <cstdio>
#include <iostream>
#include <memory>

#include "loadstate/applications.hpp"
#include "charset.hpp"
#include "commands.hpp"
#include "export_formats.hpp"
#include "file_io.hpp"
#include "loadstate/files.hpp"
#include "link_session.hpp"
#include "loadstate/link_texts.hpp"
#include "record_layouts.hpp"
#include "loadstate/time_stamps.hpp"
#include "ui/ui.hpp"

namespace rvtool {

using loadstate::AppKind;
using loadstate::Application;
using loadstate::ApplicationName;
using loadstate::CanWriteBeside;
using loadstate::LinkErrorText;
using loadstate::ParseApplication;
using loadstate::UtcStamp;
using loadstate::WriteWholeFile;

namespace {

using HeapPtr = std::unique_ptr<KSCHEAP, void (*)(KSCHEAP*)>;

// Records of one application as the organizer sent them; the heap owns their bytes.
struct RecordSet {
    // Each set owns its own heap, and unique_ptr never calls the deleter on a null heap. The
    // records point into this heap, so the set must outlive every use of them. `RunList` and
    // `RunExport` read the records after the session has closed.
    HeapPtr heap{KSCHeapCreate(), KSCHeapDestroy};
    KSCDBREC* records = nullptr;
    uint32_t count = 0;
};

Outcome ReadAll(LinkSession& session, const Application& app, RecordSet& set) {
    session.SetProgress(-1, "Reading " + ApplicationName(app.code) + "...");
    // A heap that could not be created is reported here as out of memory, before any request is
    // sent.
    if (!set.heap) return {false, LinkErrorText(KSC_ERR_NO_MEMORY)};
    // On success, records and count describe every record of the application. On failure,
    // `session.Failed` builds the message.
    if (!KSCGetRecordDataGX(session.Handle(), app.code, set.heap.get(), &set.records, &set.count))
        return session.Failed("reading the " + ApplicationName(app.code));
    return {};
}

// Keeps the text up to the first tab, or all of it when there is no tab, then converts it to
// UTF-8.
std::string FirstLine(const std::string& organizerText) {
    std::string text = Cp1252ToUtf8(organizerText.substr(0, organizerText.find('\t')));
    return text;
}

// Returns an empty string when there is no time. 9 and 5 give "09:05"; the 8-byte buffer holds
// "HH:MM" and its terminator.
std::string TimeText(const std::optional<ClockTime>& time) {
    if (!time) return "";
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", time->hour, time->minute);
    return text;
}

// Gives two uppercase hex digits per byte with no separator: bytes 0x0A and 0xFF give "0AFF".
std::string HexBytes(std::string_view bytes) {
    std::string out;
    char two[3];
    for (char c : bytes) {
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(c));
        out += two;
    }
    return out;
}

// The ids of the list that the organizer holds no record of: it answers a get of such an id
// with an empty record.
Outcome MissingIds(LinkSession& session, const Application& app, const std::vector<uint32_t>& ids,
                   std::vector<uint16_t>& missing) {
    // Builds one request record per id with only wRecordId set and fetches all of them in one
    // call. The read count is not consulted; each record is judged by its own fields.
    HeapPtr heap{KSCHeapCreate(), KSCHeapDestroy};
    if (!heap) return {false, LinkErrorText(KSC_ERR_NO_MEMORY)};
    std::vector<KSCDBREC> records(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) records[i].wRecordId = static_cast<uint16_t>(ids[i]);
    uint32_t read = 0;
    if (!KSCGetRecordDataEx(session.Handle(), app.code, records.data(), static_cast<uint32_t>(records.size()),
                            heap.get(), &read))
        return session.Failed("looking up the " + ApplicationName(app.code) + " to delete");
    for (size_t i = 0; i < ids.size(); ++i) {
        const KSCDBREC& record = records[i];
        // An id counts as missing when its answer has no fields, no field array, or a first field
        // whose length is 0xFFFFFFFF.
        if (record.dwFieldCount == 0 || record.lpFields == nullptr || record.lpFields[0].dwLength == 0xFFFFFFFF)
            missing.push_back(static_cast<uint16_t>(ids[i]));
    }
    return {};
}

// Missing ids 7 and 12 with "memos" give "no records 7, 12 among the memos on the organizer".
std::string MissingText(const std::vector<uint16_t>& missing, const std::string& applicationName) {
    std::string text = missing.size() == 1 ? "no record " : "no records ";
    for (size_t i = 0; i < missing.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(missing[i]);
    return text + " among the " + applicationName + " on the organizer";
}

// One line per record: the id and the fields a person recognises it by.
std::string ListLine(AppKind kind, const KSCDBREC& record) {
    // The line starts with the id and a tab. When the layout reader for the kind returns nothing,
    // the switch breaks and the line falls through to the hex dump, for example "12\tSmith,
    // Ann\t555-1" for a contact that reads cleanly.
    std::string line = std::to_string(record.wRecordId) + "\t";
    switch (kind) {
        case AppKind::Contacts:
            if (auto c = ReadContact(record)) {
                line += Cp1252ToUtf8(c->familyName + (c->givenName.empty() ? "" : ", " + c->givenName));
                if (!c->phones.empty()) line += "\t" + Cp1252ToUtf8(c->phones.front().number);
                return line;
            }
            break;
        case AppKind::Schedule:
            if (auto a = ReadAppointment(record)) {
                char date[16];
                std::snprintf(date, sizeof date, "%04d-%02d-%02d", a->year, a->month, a->day);
                line += date;
                // The end time is shown only together with a start time, as in "2000-01-01
                // 15:30-17:00".
                if (a->start) line += " " + TimeText(a->start) + (a->end ? "-" + TimeText(a->end) : "");
                // The alarm column is always present, either "alarm" or empty, so the text stays
                // in the fourth tab-separated column.
                return line + (a->alarm ? "\talarm\t" : "\t\t") + FirstLine(a->text);
            }
            break;
        case AppKind::Anniversaries:
            if (auto a = ReadAnniversary(record)) {
                char date[8];
                std::snprintf(date, sizeof date, "%02d-%02d", a->month, a->day);
                // An anniversary reads as "7\t07-04\tIndependence".
                return line + date + "\t" + FirstLine(a->text);
            }
            break;
        case AppKind::Memos:
            if (auto m = ReadMemo(record)) return line + FirstLine(m->title);
            break;
        case AppKind::Other:
            break;
    }
    // Not in a layout rvtool reads: the fields as hexadecimal bytes.
    for (uint32_t i = 0; i < record.dwFieldCount; ++i)
        if (auto bytes = FieldBytes(record, i)) line += (i ? " " : "") + HexBytes(*bytes);
    // Fields that `FieldBytes` gives nothing for are left out, and the separating blank is added
    // only after the first field.
    return line;
}

// Keeps the order of the records and adds each one the reader rejects to skipped. It never resets
// skipped, so the caller starts it at zero.
template <typename T, typename Reader>
std::vector<T> ReadEach(const RecordSet& set, Reader reader, size_t& skipped) {
    std::vector<T> out;
    out.reserve(set.count);
    for (uint32_t i = 0; i < set.count; ++i) {
        if (auto item = reader(set.records[i]))
            out.push_back(std::move(*item));
        else
            ++skipped;
    }
    return out;
}

// `strtoul` with base 0 accepts "0x1F" as hex and reads a leading 0 as octal, so "010" is 8. A
// sign is refused first because `strtoul` would accept it.
std::optional<uint16_t> ParseId(const std::string& text) {
    if (text.empty() || text.size() > 6 || text[0] == '-' || text[0] == '+') return std::nullopt;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // Trailing text such as "12a" leaves end short of the terminator and is refused. The id must
    // also be above zero and below `KSC_NEW_RECORD_ID`.
    if (*end != '\0' || value == 0 || value >= KSC_NEW_RECORD_ID) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// Reports the usage problem itself and returns nothing, so callers return kExitUsage without
// printing again.
std::optional<Application> ApplicationOperand(const Invocation& inv, const char* command) {
    if (inv.operands.empty()) {
        Usage(std::string(command) + " needs an application: contacts, schedule, anniversaries, memos or a code");
        return std::nullopt;
    }
    std::optional<Application> app = ParseApplication(inv.operands[0]);
    if (!app)
        Usage("unknown application \"" + inv.operands[0] +
              "\" (contacts, schedule, anniversaries, memos or a code such as 0x0300)");
    return app;
}

}  // namespace

// Reads inside the link and formats after the link closes. All lines are collected into one string
// and written to standard output at once.
int RunList(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    std::optional<Application> app = ApplicationOperand(inv, "list");
    if (!app) return kExitUsage;
    if (inv.operands.size() > 1) return Usage("list takes one application");
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;
    RecordSet set;
    Outcome outcome = RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {},
                                [&](LinkSession& session) { return ReadAll(session, *app, set); });
    if (!outcome.ok) return Fail(outcome.message);
    std::string out;
    for (uint32_t i = 0; i < set.count; ++i) out += ListLine(app->kind, set.records[i]) + "\n";
    std::cout << out << std::flush;
    return kExitOk;
}

// Rejects Other before the port is opened. The output defaults to "-", and it is checked for
// writing before the link is used.
int RunExport(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    std::optional<Application> app = ApplicationOperand(inv, "export");
    if (!app) return kExitUsage;
    if (inv.operands.size() > 1) return Usage("export takes one application");
    if (app->kind == AppKind::Other)
        return Usage("export knows contacts, schedule, anniversaries and memos; use list for " +
                     ApplicationName(app->code));
    std::string reason;
    if (!CanWriteBeside(inv.output.value_or("-"), &reason)) return Fail(reason);
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;
    RecordSet set;
    Outcome outcome = RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {true, "rvtool export"},
                                [&](LinkSession& session) { return ReadAll(session, *app, set); });
    if (!outcome.ok) return Fail(outcome.message);

    // Counts the records that did not read in the expected layout. The summary below reports them,
    // but they do not fail the export.
    size_t skipped = 0;
    std::string text;
    switch (app->kind) {
        case AppKind::Contacts:
            text = ContactsToVCard(ReadEach<Contact>(set, ReadContact, skipped));
            break;
        case AppKind::Schedule:
            text = ScheduleToICalendar(ReadEach<Appointment>(set, ReadAppointment, skipped), UtcStamp());
            break;
        case AppKind::Anniversaries:
            text = AnniversariesToICalendar(ReadEach<Anniversary>(set, ReadAnniversary, skipped), UtcStamp());
            break;
        case AppKind::Memos:
            text = MemosToText(ReadEach<Memo>(set, ReadMemo, skipped));
            break;
        case AppKind::Other:
            break;
    }
    if (!WriteWholeFile(inv.output.value_or("-"), text, &reason)) return Fail(reason);
    // For example, 10 records with 2 skipped report "exported 8 of 10".
    std::cerr << "rvtool: exported " << set.count - skipped << " of " << set.count << " " << ApplicationName(app->code)
              << " records";
    if (skipped) std::cerr << " (" << skipped << " not in the expected layout, skipped)";
    std::cerr << "\n";
    return kExitOk;
}

// The operands after the application are record ids. Every id is parsed before anything is asked
// or sent, so one bad id stops the command early.
int RunDelete(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    std::optional<Application> app = ApplicationOperand(inv, "delete");
    if (!app) return kExitUsage;
    std::vector<uint32_t> ids;
    for (size_t i = 1; i < inv.operands.size(); ++i) {
        std::optional<uint16_t> id = ParseId(inv.operands[i]);
        if (!id) return Usage("\"" + inv.operands[i] + "\" is not a record id (1 to 65534)");
        ids.push_back(*id);
    }
    // Both sides are true when --all comes with ids, and both are false when neither is given;
    // either way this is a usage error.
    if (inv.all == !ids.empty()) return Usage("delete takes record ids or --all, not both and not neither");
    std::string name = ApplicationName(app->code);
    std::string question =
        inv.all ? "Delete every record of " + name + " on the organizer?"
                : "Delete " + std::to_string(ids.size()) + " record(s) of " + name + " on the organizer?";
    if (!inv.yes && !Confirm(question)) return Fail("nothing deleted");
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;
    Outcome outcome = RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {}, [&](LinkSession& session) {
        // Only explicit ids are looked up first. If any id is missing, the session ends with a
        // failure before the delete request and nothing is deleted.
        if (!inv.all) {
            // The organizer takes the delete of an id it lacks without a word: ask first.
            std::vector<uint16_t> missing;
            if (Outcome asked = MissingIds(session, *app, ids, missing); !asked.ok) return asked;
            if (!missing.empty()) return Outcome{false, MissingText(missing, name) + "; nothing deleted"};
        }
        // --all removes every record of the application with one call. Otherwise all ids go in one
        // request.
        uint32_t ok =
            inv.all ? KSCDeleteAllRecordData(session.Handle(), app->code)
                    : KSCDeleteRecordDataEx(session.Handle(), app->code, ids.data(), static_cast<uint32_t>(ids.size()));
        return ok ? Outcome{} : session.Failed("deleting " + name);
    });
    if (!outcome.ok) return Fail(outcome.message);
    return kExitOk;
}

}  // namespace rvtool

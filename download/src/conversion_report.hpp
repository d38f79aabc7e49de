#pragma once
// What one conversion did, counted for the summary the user sees afterwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace download {

// One thing a conversion did to one object that its user may want to know before loading:
// the dry run lists them.
struct Finding {
    enum class Kind {
        Skipped,         // the object (with a field: that value of it) is not loaded; detail says why
        Malformed,       // the object is unfinished or broken and not loaded; detail says why
        Mended,          // a value was taken from elsewhere (a name from ORG, ...)
        Shortened,       // a value was cut at a limit; detail names the limit
        Transliterated,  // characters the code page lacks written in a readable form
        Replaced,        // characters the code page lacks written as '?'
        Expanded,        // a repeating event became several
    };
    Kind kind = Kind::Skipped;
    size_t line = 0;     // the object's first line in the file, from 1; 0 when not known
    std::string object;  // which object: its name or summary as read, or its type
    std::string field;   // the field or property concerned; empty when the whole object
    std::string detail;  // the reason, or what was written for what was read
};

// The word a dry run and its JSON use for a kind: "skipped", "malformed", ...
const char* FindingKindName(Finding::Kind kind);

// Called as a conversion goes on: the objects read so far and how many bytes of how many of
// the input that took.
using ConversionProgress = std::function<void(size_t objects, uint64_t bytesRead, uint64_t bytesTotal)>;

struct ConversionReport {
    size_t converted = 0;  // contacts or events written
    // Skipped, by reason.
    size_t noName = 0;
    size_t notContact = 0;
    size_t noText = 0;
    size_t noDate = 0;
    size_t tasks = 0;
    // Converted, with a remark.
    size_t recurring = 0;  // repeating events, however they were loaded
    size_t alarmsDropped = 0;
    size_t unknownZones = 0;
    size_t namesFromFn = 0;
    // A card with neither N nor FN named after the first of these it has.
    size_t namesFromOrg = 0;
    size_t namesFromNickname = 0;
    size_t namesFromEmail = 0;
    size_t namesFromTel = 0;
    size_t cellNumbers = 0;
    size_t untypedNumbers = 0;
    size_t moreCalendars = 0;
    // Repeating events: loaded with their occurrences in the window, with none there, stopped
    // at the limit of occurrences, or with a rule not understood (the first occurrence only).
    size_t repeatsExpanded = 0;
    size_t occurrences = 0;
    size_t repeatsOutside = 0;
    size_t repeatsCapped = 0;
    size_t repeatsFirstOnly = 0;
    std::string repeatFrom, repeatTo;  // the window, "2026-12-17"
    // Characters the code page lacks, written as '?'.
    size_t replaced = 0;
    // Characters the code page lacks, written in a readable form (Latin letters).
    size_t transliterated = 0;

    // Objects not converted because they are unfinished or broken, by reason in the order first
    // met, with the file's line of each object's BEGIN.
    struct Unfinished {
        std::string reason;
        std::vector<size_t> lines;
    };
    std::vector<Unfinished> unfinished;
    // Calendars that did not end though every event in them did: nothing of them is lost.
    std::vector<Unfinished> unendedCalendars;
    // Counts an object that is not converted for reason, and notes it as malformed.
    void NoteMalformed(size_t line, std::string object, const std::string& reason);
    // Counts a calendar whose events are whole though it did not end, and notes it.
    void NoteUnendedCalendar(size_t line, const std::string& reason);

    // Each finding, in file order; kept only when keepFindings is set (the dry run),
    // since a large file can hold very many.
    bool keepFindings = false;
    std::vector<Finding> findings;
    void Note(Finding finding) {
        if (keepFindings) findings.push_back(std::move(finding));
    }
    // Counts afresh; whether findings are kept stays as it was.
    void Restart() {
        const bool keep = keepFindings;
        *this = ConversionReport();
        keepFindings = keep;
    }
};

// The summary of a contacts or schedule conversion, one sentence a line.
std::string ContactSummary(const ConversionReport& report, const std::string& codePage);
std::string EventSummary(const ConversionReport& report, const std::string& codePage);
// "Not converted 2: 1 cut short at the end of the file (line 812), 1 joined to the next object
// on one line (line 40).", then a line for each kind of unended calendar; empty when every
// object was whole.
std::string UnfinishedSummary(const ConversionReport& report);
// "line 812: cut short at the end of the file" for the first object not converted or calendar
// not ended; empty when there is none.
std::string FirstUnfinished(const ConversionReport& report);

}  // namespace download

// Loading an RV organizer end to end: download converts or passes on the file, porter --load
// identifies the simulated organizer on COM1 and puts the records through the link
// libraries; the organizer's stored records are compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial.hpp"
#include "platform_test/support.hpp"
#include "platform_test/time_scale.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::HasLine;
using e2e::kComplete;
using e2e::kComPortError;
using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;
using e2e::TemporaryQdtFiles;
using platform_test::HexText;

// Each message is compared verbatim with the programs' error output, followed by a newline.
const char kNotCompatible[] = "Downloader: This utility program is not compatible with your Organizer.";
const char kOutOfMemory[] =
    "Downloader: The Organizer ran out of available memory during the download. Some of the data was not downloaded.";
const char kUnsupported[] = "Downloader: Unsupported format";
// The front end's summary of kContactsVcf, before the downloader's own message.
const char kContactsSummary[] = "Downloader: people.vcf: 2 contacts converted.\n";
// This message is searched for inside the errors rather than compared with them whole.
const char kNoOrganizer[] = "Downloader: Could not connect to the Organizer.";

// One stored record: its application and the hex of each field.
struct Stored {
    // The application as the simulator reports it, for example "0x0200" for contacts loaded with
    // the default choice.
    std::string app;
    // The hex text of each field, in record order; an empty string is an empty field.
    std::vector<std::string> fields;
    // The defaulted comparison makes both the field order and the field contents count.
    bool operator==(const Stored&) const = default;
};

// Lets gtest print a Stored when an EXPECT_EQ on records fails.
std::ostream& operator<<(std::ostream& out, const Stored& stored) {
    out << stored.app << " [";
    for (const std::string& field : stored.fields) out << " " << field;
    return out << " ]";
}

// Keeps only the application and field hex of each item in the "records" array, in the array's
// order, so expected records can be written as plain values.
std::vector<Stored> StoredRecords(const simkit::Json& record) {
    std::vector<Stored> stored;
    for (const simkit::Json& item : record["records"].Items()) {
        Stored one{item["app"].AsString(), {}};
        for (const simkit::Json& field : item["fields"].Items()) one.fields.push_back(field["hex"].AsString());
        stored.push_back(one);
    }
    return stored;
}

// A QDT container around a data section of the given type.
std::string Qdt(const std::string& type, const std::string& section) {
    // The section must bring its own "C", "I", "T" and "D" lines, each ending in CRLF; the title
    // and category are fixed.
    return "<VELTA QDT DATA>\r\n<DATA TYPE>\r\n" + type +
           "\r\n</DATA TYPE>\r\n<TITLE>\r\nTest\r\n</TITLE>\r\n"
           "<CATEGORY>\r\nHome\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n" +
           section + "</DATA>\r\n";
}

// Two vCards: a full one and one with only a last name, which loads as a record with three empty
// fields.
const char kContactsVcf[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nTEL;HOME:111\r\nTEL;WORK:222\r\nTEL;FAX:444\r\n"
    "TEL;PAGER:555\r\nEMAIL;INTERNET:j@x.org\r\nADR;HOME:;;1 Main St;Springfield;IL;62701;USA\r\n"
    "ADR;WORK:;;2 Work Rd;Shelbyville;;;\r\nNOTE:note\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Doe;\r\nEND:VCARD\r\n";

std::vector<Stored> ExpectedContacts(const std::string& app) {
    // The first card's phones become a TAB-separated list prefixed H:, B:, F: and P: from HOME,
    // WORK, FAX and PAGER; each address keeps street, city and state joined by spaces and drops
    // the ZIP and the country. The application is a parameter so that the Options test can reuse
    // these records.
    return {{app,
             {"01", HexText("Smith, John"), HexText("H:111\tB:222\tF:444\tP:555"), HexText("E1:j@x.org\t"),
              HexText("H:\t1 Main St Springfield IL\tB:\t2 Work Rd Shelbyville\t")}},
            {app, {"01", HexText("Doe"), "", "", ""}}};
}

// One timed event with an alarm and one all-day event; ScheduleFromAVCalendar shows how each is
// stored.
const char kScheduleVcs[] =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
    "BEGIN:VEVENT\r\nDTSTART:19991231T153000\r\nDTEND:19991231T170000\r\nSUMMARY:Meeting\r\n"
    "AALARM:19991231T150000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nDTSTART:20000105\r\nSUMMARY:All day\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

class RvLoad : public testing::Test {
protected:
    // Writes the text to the session's scratch folder and returns the path, ready to pass as an
    // argument.
    std::string Write(const std::string& name, const std::string& text) {
        std::string path = session.Scratch(name);
        platform_test::WriteAll(path, text);
        return path;
    }

    // "download --load FILE" against an organizer started with options; its record after.
    ProgramRun Load(const std::string& file, const std::vector<std::string>& organizerOptions, simkit::Json& record,
                    const std::string& script = "") {
        // Every organizer runs the rv personality; options such as --fault or --model are appended
        // after it.
        std::vector<std::string> options{"--personality", "rv"};
        options.insert(options.end(), organizerOptions.begin(), organizerOptions.end());
        // The simulator is started before the port is set, so that COM1 names its device; Stop,
        // after the run, returns its record of stored records, faults and violations.
        simkit::SimProcess organizer(options);
        session.SetPort(1, organizer.Device());
        ProgramRun run = session.Start(Program("download"), {"--load", file}, script);
        record = organizer.Stop();
        return run;
    }

    // The faults below are aimed at the record puts by the organizer's packet count; the
    // snapshot's backup before the first put would take those packets (the snapshot's own
    // faults are tested in safe_load_test.cpp).
    void AimFaultsAtTheRecords() { session.WriteSettings("[Load]\nSnapshot=0\n"); }

    // Called after both successful and failed loads: no temporary QDT file may remain in the
    // session's temp folder.
    void ExpectNothingLeft() { EXPECT_EQ(TemporaryQdtFiles(session.TempFolder()), std::vector<std::string>{}); }
    std::string Settings() { return platform_test::ReadAll(session.SettingsFile()); }

    // The organizer, download and porter run on shortened time: the waits keep their proportions.
    platform_test::ScopedTimeScale time{platform_test::kRvLinkTestTimeScale};
    Session session;
};

// A row's name for ctest, from a table whose rows have a `name`.
template <class Row>
std::string RowName(const testing::TestParamInfo<Row>& info) {
    // gtest accepts only letters, digits and underscores in parameter names, which every row name
    // here keeps to.
    return info.param.name;
}

TEST_F(RvLoad, ContactsFromAVCard) {
    simkit::Json record;
    ProgramRun run = Load(Write("people.vcf", kContactsVcf), {}, record);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, kContactsSummary + std::string(kComplete) + "\n");
    // Without an Options choice, contacts go to 0x0200, the same application as the "First" row of
    // kTelChoices.
    EXPECT_EQ(StoredRecords(record), ExpectedContacts("0x0200"));
    EXPECT_EQ(record["violations"].size(), 0u);
    EXPECT_TRUE(HasLine(run.transcript, "porter progress-status text=\"DOWNLOAD\""));
    EXPECT_TRUE(HasLine(run.transcript, "porter progress-percent value=100"));
    ExpectNothingLeft();
    // A first run found COM1 itself; the success makes it the saved port.
    EXPECT_NE(Settings().find("Port=1\n"), std::string::npos) << Settings();
    // Type=2 is what a success with an RV organizer saves, as the saved-JEX test below also
    // checks.
    EXPECT_NE(Settings().find("Type=2\n"), std::string::npos) << Settings();
}

struct TelChoice {
    const char* name;
    // A choice of 0, 1 or 2 sends the contacts to 0x0200, 0x0201 or 0x0202.
    int tel;  // the Options dialog's choice
    const char* application;
};

void PrintTo(const TelChoice& row, std::ostream* out) {
    *out << row.name;
}

class RvLoadTelChoice : public RvLoad, public testing::WithParamInterface<TelChoice> {};

TEST_P(RvLoadTelChoice, ContactsGoToTheApplicationChosenInOptions) {
    const TelChoice& row = GetParam();
    const std::string file = Write("people.vcf", kContactsVcf);
    // The organizer is started here rather than through Load, because download runs without --load
    // and the script presses the buttons instead.
    simkit::SimProcess organizer({"--personality", "rv"});
    session.SetPort(1, organizer.Device());
    // Without --load: the script presses the form's buttons.
    ProgramRun run = session.Start(
        Program("download"), {file},
        "porter: form options\nporter: options ok tel=" + std::to_string(row.tel) + "\nporter: form load\n");
    EXPECT_EQ(run.errors, kContactsSummary + std::string(kComplete) + "\n");
    simkit::Json record = organizer.Stop();
    EXPECT_EQ(StoredRecords(record), ExpectedContacts(row.application));
    EXPECT_EQ(record["violations"].size(), 0u);
}

const TelChoice kTelChoices[] = {
    {"First", 0, "0x0200"},
    {"Second", 1, "0x0201"},
    {"Third", 2, "0x0202"},
};

INSTANTIATE_TEST_SUITE_P(Options, RvLoadTelChoice, testing::ValuesIn(kTelChoices), RowName<TelChoice>);

TEST_F(RvLoad, ScheduleFromAVCalendar) {
    simkit::Json record;
    ProgramRun run = Load(Write("dates.vcs", kScheduleVcs), {}, record);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // "1999123115301700" is the date, then the 15:30 start and the 17:00 end; the all-day event
    // has FFFFFFFF in place of both times. The event with an alarm has "41" as its first field,
    // the one without has "01".
    EXPECT_EQ(StoredRecords(record),
              (std::vector<Stored>{{"0x0110", {"41", "1999123115301700", HexText("Meeting\t")}},
                                   {"0x0110", {"01", "20000105FFFFFFFF", HexText("All day\t")}}}));
    EXPECT_EQ(record["violations"].size(), 0u);
    ExpectNothingLeft();
}

// QDT files go through download as they are: the layouts the front end never writes.
struct QdtLayout {
    const char* name;
    const char* why;
    // The type and section go into Qdt; stored is the expected result, in order.
    std::string type, section;
    std::vector<Stored> stored;
};

void PrintTo(const QdtLayout& row, std::ostream* out) {
    *out << row.name;
}

class RvLoadQdtLayouts : public RvLoad, public testing::WithParamInterface<QdtLayout> {};

TEST_P(RvLoadQdtLayouts, StoreEveryRecord) {
    const QdtLayout& c = GetParam();
    SCOPED_TRACE(c.why);
    simkit::Json record;
    ProgramRun run = Load(Write("data.qdt", Qdt(c.type, c.section)), {}, record);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, std::string(kComplete) + "\n");
    EXPECT_EQ(StoredRecords(record), c.stored);
    EXPECT_EQ(record["violations"].size(), 0u);
}

// In the Schedule row the end lies before the start, so the stored time ends in FFFF, while ATTM
// "1" gives a first field of 41. In Anniversaries the year is dropped, and 0229 is kept although
// 2001 has no 29 February. In Memos the separator character inside MEM1 comes out as a TAB, the
// DATE column is not stored, and an empty memo becomes an empty field.
const QdtLayout kQdtLayouts[] = {
    {"Schedule",
     "schedule: end before the start, an alarm given as 1, a date without time",
     "SCHEDULE",
     "\"C\",\"D\",\" "
     "\"\r\n\"I\",\"ATTR\",\"TIM1\",\"TIM2\",\"MEM1\",\"ATTM\"\r\n\"T\",\"a\",\"b\",\"c\",\"d\",\"e\"\r\n"
     "\"D\",\" \",\"200006151200  \",\"200006151100  \",\"Lunch\",\"1\"\r\n"
     "\"D\",\" \",\"20000616      \",\"200006161100  \",\"Trip\",\" \"\r\n",
     {{"0x0110", {"41", "200006151200FFFF", HexText("Lunch")}},
      {"0x0110", {"01", "20000616FFFFFFFF", HexText("Trip")}}}},
    {"Anniversaries",
     "anniversaries: month and day only, 29 February in any year",
     "ANN",
     "\"C\",\"E\",\" \"\r\n\"I\",\"ATTR\",\"ANN1\",\"MEM1\"\r\n\"T\",\"a\",\"b\",\"c\"\r\n"
     "\"D\",\" \",\"19700704      \",\"Birthday\"\r\n\"D\",\" \",\"20010229      \",\"Leap\"\r\n",
     {{"0x3800", {"01", "0704", HexText("Birthday")}}, {"0x3800", {"01", "0229", HexText("Leap")}}}},
    {"Memos",
     "memos: title and text, a line break becomes a TAB",
     "MEMO",
     "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\",\"DATE\"\r\n\"T\",\"a\",\"b\",\"c\",\"d\"\r\n"
     "\"D\",\" \",\"Shopping\",\"milk\x1f"
     "eggs\",\"\"\r\n\"D\",\" \",\"Empty\",\"\",\"\"\r\n",
     {{"0x0300", {"01", HexText("Shopping"), HexText("milk\teggs")}}, {"0x0300", {"01", HexText("Empty"), ""}}}},
};

INSTANTIATE_TEST_SUITE_P(FromQdtFiles, RvLoadQdtLayouts, testing::ValuesIn(kQdtLayouts), RowName<QdtLayout>);

struct BusyAt {
    const char* name;
    // A "busy:N" fault makes the organizer report busy at packet N, counted as described at
    // kBusyAt.
    const char* fault;
    const char* why;
};

void PrintTo(const BusyAt& row, std::ostream* out) {
    *out << row.name;
}

class RvLoadBusy : public RvLoad, public testing::WithParamInterface<BusyAt> {};

TEST_P(RvLoadBusy, OrganizerIsWaitedForAndEverythingLoaded) {
    const BusyAt& row = GetParam();
    SCOPED_TRACE(row.why);
    // With the snapshot off, packet numbers count from the connection's start straight into the
    // record puts.
    AimFaultsAtTheRecords();
    simkit::Json record;
    ProgramRun run = Load(Write("people.vcf", kContactsVcf), {"--fault", row.fault}, record);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(StoredRecords(record), ExpectedContacts("0x0200"));
    EXPECT_EQ(record["violations"].size(), 0u);
    // The ASSERT keeps faults[0] from being read when no fault was recorded.
    ASSERT_GE(record["faults"].size(), 1u);
    EXPECT_EQ(record["faults"][0]["kind"].AsString(), "busy") << "the organizer was busy once";
}

// Packets as organizer-sim counts them: 1 the connection's first, 2 the system information,
// then per record the put command's reply and the record's reply.
const BusyAt kBusyAt[] = {
    {"SystemInformation", "busy:2", "busy before the model is known"},
    {"FirstPutCommand", "busy:3", "busy at the first record's put command: the command is not sent twice"},
    {"SecondRecordsReply", "busy:6", "busy in the middle of a record's exchange: the record is not sent twice"},
};

INSTANTIATE_TEST_SUITE_P(Busy, RvLoadBusy, testing::ValuesIn(kBusyAt), RowName<BusyAt>);

// Two timed schedule records, "one" and "two", with no ATTM column.
const char kTwoDates[] =
    "\"C\",\"D\",\" \"\r\n\"I\",\"ATTR\",\"TIM1\",\"MEM1\"\r\n\"T\",\"a\",\"b\",\"c\"\r\n"
    "\"D\",\" \",\"200006151200  \",\"one\"\r\n\"D\",\" \",\"200006161200  \",\"two\"\r\n";
// Appended after kTwoDates: 30 February is an invalid date, so the InvalidDate row keeps the two
// records before it, and "three" after it is not stored.
const char kBadDateThenAnother[] =
    "\"D\",\" \",\"200002301200  \",\"bad\"\r\n\"D\",\" \",\"200006171200  \",\"three\"\r\n";

struct LoadFailure {
    const char* name;
    const char* why;
    std::string section;
    std::vector<std::string> organizer;
    std::string message;
    // How many records the organizer must hold at the end; when it is nonzero, the first must be
    // "one".
    size_t recordsKept;
};

void PrintTo(const LoadFailure& row, std::ostream* out) {
    *out << row.name;
}

class RvLoadFailures : public RvLoad, public testing::WithParamInterface<LoadFailure> {};

TEST_P(RvLoadFailures, EndWithTheirMessage) {
    const LoadFailure& c = GetParam();
    SCOPED_TRACE(c.why);
    AimFaultsAtTheRecords();
    simkit::Json record;
    ProgramRun run = Load(Write("data.qdt", Qdt("SCHEDULE", c.section)), c.organizer, record);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, c.message + "\n");
    std::vector<Stored> stored = StoredRecords(record);
    // The ASSERT stops the test before stored[0] is read from an empty list.
    ASSERT_EQ(stored.size(), c.recordsKept);
    if (c.recordsKept > 0) {
        EXPECT_EQ(stored[0], (Stored{"0x0110", {"01", "200006151200FFFF", HexText("one")}}));
    }
    EXPECT_EQ(record["violations"].size(), 0u);
    ExpectNothingLeft();
    // A failed run leaves Port=-1 in the settings, because only a success saves the port it found.
    EXPECT_NE(Settings().find("Port=-1\n"), std::string::npos) << "no success, nothing saved: " << Settings();
}

// By the packet count at kBusyAt, packet 5 is the reply to the second record's put command, so
// bad-checksum:5, like refuse-record:2, keeps only the first record; another model stores nothing.
const LoadFailure kLoadFailures[] = {
    {"AnotherModel", "another model", kTwoDates, {"--model", "0x9300"}, kNotCompatible, 0},
    {"MemoryFull", "memory full at the second record", kTwoDates, {"--fault", "refuse-record:2"}, kOutOfMemory, 1},
    {"InvalidDate", "an invalid date in the middle", std::string(kTwoDates) + kBadDateThenAnother, {}, kUnsupported, 2},
    // The link ends an exchange whose reply fails its checksum; the records before stay.
    {"DamagedReply", "a damaged reply to the second put", kTwoDates, {"--fault", "bad-checksum:5"}, kComPortError, 1},
};

INSTANTIATE_TEST_SUITE_P(Failures, RvLoadFailures, testing::ValuesIn(kLoadFailures), RowName<LoadFailure>);

TEST_F(RvLoad, HangUpMidTransfer) {
    AimFaultsAtTheRecords();
    // hangup:5 drops the line at the second record's put command reply; the simulator is then
    // expected to exit with status 0 within the given wait.
    simkit::SimProcess organizer({"--personality", "rv", "--fault", "hangup:5"});
    session.SetPort(1, organizer.Device());
    ProgramRun run = session.Start(Program("download"), {"--load", Write("people.vcf", kContactsVcf)});
    EXPECT_EQ(organizer.WaitExit(10000), 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, kContactsSummary + std::string(kComPortError) + "\n");
    ExpectNothingLeft();
}

TEST_F(RvLoad, NoOrganizerOnTheLine) {
    // The pseudo terminal has nothing answering on it, and RVTimeout=1000 shortens the wait for
    // identification; after download gives up, the device must still pass platform::TestPort.
    platform::PseudoTerminal silent;
    ASSERT_TRUE(silent.Valid());
    session.SetPort(1, silent.DevicePath());
    session.WriteSettings("[TypeIdentify]\nRVTimeout=1000\n");
    ProgramRun run = session.Start(Program("download"), {"--load", Write("people.vcf", kContactsVcf)});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(kNoOrganizer), std::string::npos) << run.errors;
    EXPECT_TRUE(platform::TestPort(silent.DevicePath()));
    ExpectNothingLeft();
}

TEST_F(RvLoad, TwoLoadsInOneRunBothLoadEverything) {
    simkit::SimProcess organizer({"--personality", "rv"});
    session.SetPort(1, organizer.Device());
    // The saved Port=1 lets porter use COM1 without searching; the script presses Load twice on
    // the same file, so the second pair of stored records must equal the first pair.
    session.WriteSettings("[Commport]\nPort=1\n");
    ProgramRun run = session.Start(
        Program("porter"),
        {Write("data.qdt",
               Qdt("MEMO",
                   "\"C\",\"M\",\" \"\r\n\"I\",\"ATTR\",\"TTL1\",\"MEM1\"\r\n\"T\",\"a\",\"b\",\"c\"\r\n\"D\",\" "
                   "\",\"A\",\"a\"\r\n"
                   "\"D\",\" \",\"B\",\"b\"\r\n"))},
        "form load\nform load\n");
    EXPECT_EQ(run.exitCode, 0);
    // One kComplete line for each of the two loads.
    EXPECT_EQ(run.errors, std::string(kComplete) + "\n" + kComplete + "\n");
    simkit::Json record = organizer.Stop();
    std::vector<Stored> stored = StoredRecords(record);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[2], stored[0]);
    EXPECT_EQ(stored[3], stored[1]);
    EXPECT_EQ(record["violations"].size(), 0u);
}

// A saved JEX link type still finds an RV organizer; the success saves RV.
TEST_F(RvLoad, SavedJexTypeStillFindsTheRvOrganizer) {
    // A saved Type=1 is the JEX link type; the larger RVTimeout gives identification time to move
    // on and find the RV organizer.
    session.WriteSettings("[TypeIdentify]\nType=1\nRVTimeout=50000\n");
    simkit::Json record;
    ProgramRun run = Load(Write("people.vcf", kContactsVcf), {}, record);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(StoredRecords(record).size(), 2u);
    EXPECT_NE(Settings().find("Type=2\n"), std::string::npos) << Settings();
}

// Malformed command lines end with exit code 2: --load without a file, a file next to --load, and
// two --load options.
TEST_F(RvLoad, BadCommandLines) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--load"}, {"a.qdt", "--load", "b.qdt"}, {"--load", "a.qdt", "--load", "b.qdt"}}) {
        ProgramRun run = session.Start(Program("porter"), arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.size();
    }
    // A well-formed --load naming a file that does not exist ends with exit code 1 and the QDT
    // prompt in its errors.
    ProgramRun missing = session.Start(Program("porter"), {"--load", session.Scratch("missing.qdt")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("Please specify a QDT file !"), std::string::npos);
}

}  // namespace

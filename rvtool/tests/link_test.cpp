// rvtool against organizer-sim: records seeded in the layouts porter writes come back as
// vCard, iCalendar and text; backup, delete and restore give back the same store; damaged
// images and simulator faults fail clearly.
#include <gtest/gtest.h>

#include "organizer_seeds.hpp"
#include "rvtool_run.hpp"

using namespace rvtool_test;

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Members are built in declaration order, so the time scale is in force before the session starts.
// They are destroyed in reverse order, so the scale is undone only after the session is gone.
class RvtoolLink : public ::testing::Test {
protected:
    // Shortened time for rvtool and the organizers the tests start: every fault's waits shrink.
    platform_test::ScopedTimeScale time_{platform_test::kRvLinkTestTimeScale};
    // It runs rvtool against a simulator, feeds its standard input, and hands out scratch file
    // paths.
    RvtoolSession session_;
};

TEST_F(RvtoolLink, InfoAsTextAndJson) {
    // Every info field is seeded with its own distinct value, so each one can be found in the
    // output, and each --gx-entry gives a pair of application code and value.
    simkit::SimProcess sim(
        RvOrganizer({"--model", "0x9201", "--clock", "20261216203000", "--info-word", "0x1234", "--info-byte4", "5",
                     "--info-byte5", "6", "--gx-word", "0xABCD", "--gx-entry", "0x0110:3", "--gx-entry", "0x3800:9"}));
    RvtoolRun json = session_.Run(sim, {"info", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.errors;
    // JSON prints the words as decimal numbers, so 0x1234 becomes 4660 and 0xABCD becomes 43981,
    // while the model and the application codes stay hex strings.
    for (const char* part : {"\"model\": \"0x9201\"", "\"clock\": \"20261216203000\"", "\"info_word\": 4660",
                             "\"info_byte4\": 5", "\"info_byte5\": 6", "\"gx_system_word\": 43981",
                             "{\"app\": \"0x0110\", \"value\": 3}, {\"app\": \"0x3800\", \"value\": 9}"})
        EXPECT_TRUE(Contains(json.output, part)) << part << " in " << json.output;
    RvtoolRun text = session_.Run(sim, {"info"});
    ASSERT_EQ(text.exitCode, 0) << text.errors;
    // The text form lines its values up in one column and turns application codes into names, with
    // each value in brackets.
    EXPECT_TRUE(Contains(text.output, "Clock:                2026-12-16 20:30:00")) << text.output;
    EXPECT_TRUE(Contains(text.output, "GX entries:           schedule (3), anniversaries (9)")) << text.output;
    simkit::Json record = sim.Stop();
    // There are two runs, each sending the same three commands, so the simulator's log holds that
    // sequence twice.
    EXPECT_EQ(CommandCodes(record), (std::vector<std::string>{"0x01", "0x02", "0x04", "0x01", "0x02", "0x04"}));
    // The simulator's violations list stays empty for both runs; the other tests end with the same
    // check.
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(RvtoolLink, ContactsExportGivesNamesNumbersMailsAndAddresses) {
    simkit::SimProcess sim(RvOrganizer(Seeds()));
    RvtoolRun run = session_.Run(sim, {"export", "contacts", "-o", session_.Scratch("contacts.vcf")});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The summary line goes to standard error, which leaves the output file holding only the
    // cards.
    EXPECT_TRUE(Contains(run.errors, "exported 2 of 2 contacts records")) << run.errors;
    std::string card = platform_test::ReadAll(session_.Scratch("contacts.vcf"));
    // H maps to HOME, B to WORK, M to CELL,CAR, P to PAGER and F to FAX. E1 gets PREF, and the
    // mails follow slot order E1, E3, E2. The second name, seeded with the byte 0xFC, comes out as
    // UTF-8 C3 BC, and empty fields add no lines.
    const char* expected =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;John;;;\r\nFN:John Doe\r\n"
        "TEL;TYPE=HOME,VOICE:555-0101\r\nTEL;TYPE=WORK,VOICE:555-0102\r\nTEL;TYPE=CELL,CAR:555-0105\r\n"
        "TEL;TYPE=PAGER:555-0106\r\nEMAIL;TYPE=INTERNET,PREF:john@example.org\r\n"
        "EMAIL;TYPE=INTERNET:second@example.org\r\nEMAIL;TYPE=INTERNET:third@example.org\r\n"
        "ADR;TYPE=HOME:;;1 Main St Springfield IL;;;;\r\nADR;TYPE=WORK:;;2 Work Rd;;;;\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\nFN:J\xC3\xBCrgen M\xC3\xBCller\r\n"
        "TEL;TYPE=FAX:555-0203\r\nEND:VCARD\r\n";
    EXPECT_EQ(card, expected);
    simkit::Json record = sim.Stop();
    // Both records come through a single 0x21 command, placed between the same first two commands
    // and last command that an info run shows.
    EXPECT_EQ(CommandCodes(record), (std::vector<std::string>{"0x01", "0x02", "0x21", "0x04"}));
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(RvtoolLink, ScheduleAndAnniversariesExportAsICalendar) {
    simkit::SimProcess sim(RvOrganizer(Seeds()));
    RvtoolRun schedule = session_.Run(sim, {"export", "schedule", "-o", session_.Scratch("schedule.ics")});
    ASSERT_EQ(schedule.exitCode, 0) << schedule.errors;
    std::string cal = platform_test::ReadAll(session_.Scratch("schedule.ics"));
    // Alarm byte 0x41 adds a VALARM at the start. An entry with no start time gets DATE values,
    // with DTEND the next day even across a month end. An entry with a start but no end gets no
    // DTEND. The seeded text is split at its first TAB into SUMMARY and DESCRIPTION.
    for (const char* part :
         {"DTSTART:19991231T153000\r\nDTEND:19991231T170000\r\nSUMMARY:Meeting\r\nDESCRIPTION:Room 4\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Meeting\r\nTRIGGER;RELATED=START:PT0S\r\nEND:VALARM\r\n",
          "DTSTART;VALUE=DATE:20000229\r\nDTEND;VALUE=DATE:20000301\r\nSUMMARY:Holiday\r\nEND:VEVENT\r\n",
          "DTSTART:20010604T093000\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"})
        EXPECT_TRUE(Contains(cal, part)) << part << " in " << cal;
    // Searching only after "Holiday" skips the alarm of the Meeting entry, which comes earlier in
    // the file.
    EXPECT_EQ(cal.find("VALARM", cal.find("Holiday")), std::string::npos) << "alarm byte 0x01: no alarm";

    RvtoolRun anniversaries = session_.Run(sim, {"export", "anniversaries", "-o", session_.Scratch("days.ics")});
    ASSERT_EQ(anniversaries.exitCode, 0) << anniversaries.errors;
    std::string days = platform_test::ReadAll(session_.Scratch("days.ics"));
    // Anniversaries become yearly all-day events marked as transparent, each with a DTEND one day
    // later.
    EXPECT_TRUE(Contains(days,
                         "DTSTART;VALUE=DATE:20001231\r\nDTEND;VALUE=DATE:20010101\r\nRRULE:FREQ=YEARLY\r\n"
                         "TRANSP:TRANSPARENT\r\nSUMMARY:New year's eve\r\n"))
        << days;
    // The leap-day seed is placed in a year that has the 29th of February.
    EXPECT_TRUE(Contains(days, "DTSTART;VALUE=DATE:20000229\r\n")) << days;
    EXPECT_EQ(sim.Stop()["violations"].size(), 0u);
}

TEST_F(RvtoolLink, ListMemosToStandardOutputAndOtherApplications) {
    // The extra record is seeded before Seeds(), so it takes id 1 and the eight seeds take 2 to 9;
    // that is why the memo is listed as 9. The adjacent string literals join into one option
    // value.
    simkit::SimProcess sim(RvOrganizer(With({"--seed",
                                             "0x3100:0102"
                                             "00"
                                             "41"
                                             "00"},
                                            Seeds())));
    RvtoolRun list = session_.Run(sim, {"list", "memos"});
    ASSERT_EQ(list.exitCode, 0) << list.errors;
    EXPECT_EQ(list.output, "9\tShopping\n");
    RvtoolRun contacts = session_.Run(sim, {"list", "contacts"});
    // Each contact line holds the id, the name as stored and the first phone; the second contact's
    // only phone is its fax.
    EXPECT_EQ(contacts.output, "2\tDoe, John\t555-0101\n3\tM\xC3\xBCller, J\xC3\xBCrgen\t555-0203\n");
    RvtoolRun schedule = session_.Run(sim, {"list", "schedule"});
    // Each schedule line holds the id, the date, then the time range or the start alone, then an
    // alarm column that stays empty when there is no alarm, then the text up to its first TAB.
    EXPECT_EQ(schedule.output,
              "4\t1999-12-31 15:30-17:00\talarm\tMeeting\n5\t2000-02-29\t\tHoliday\n"
              "6\t2001-06-04 09:30\t\tDentist\n");
    RvtoolRun other = session_.Run(sim, {"list", "0x3100"});
    EXPECT_EQ(other.output, "1\t01 02 41\n") << "an application without a known layout: its fields in hex";
    RvtoolRun memo = session_.Run(sim, {"export", "memos"});
    ASSERT_EQ(memo.exitCode, 0) << memo.errors;
    // Without -o the export goes to standard output: the title, then the body with each TAB turned
    // into a line break.
    EXPECT_EQ(memo.output, "Shopping\nmilk\nbread\n");
    EXPECT_EQ(session_.Run(sim, {"export", "0x3100"}).exitCode, 2) << "no export format for it";
}

TEST_F(RvtoolLink, SetAndShowTheClock) {
    simkit::SimProcess sim(RvOrganizer());
    // --set prints back the clock it set, in the display form.
    RvtoolRun set = session_.Run(sim, {"time", "--set", "20261224180000"});
    ASSERT_EQ(set.exitCode, 0) << set.errors;
    EXPECT_EQ(set.output, "2026-12-24 18:00:00\n");
    RvtoolRun show = session_.Run(sim, {"time"});
    EXPECT_EQ(show.output, "2026-12-24 18:00:00\n");
    RvtoolRun now = session_.Run(sim, {"time", "--set", "now"});
    EXPECT_EQ(now.exitCode, 0) << now.errors;
    // A wrong digit count, a day the month lacks, a year out of range, hour 25 and a word all exit
    // 2 before any link is opened.
    for (const char* bad : {"2026122418000", "20260230120000", "21000101000000", "20261224250000", "tomorrow"})
        EXPECT_EQ(session_.Run(sim, {"time", "--set", bad}).exitCode, 2) << bad;
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);
    EXPECT_EQ(record["sessions"].AsInt(), 3) << "three runs reached the organizer, the bad values none";
    // The simulator keeps the last clock that was set as 14 digits, the same form --set takes.
    EXPECT_EQ(record["sync_time"].AsString().size(), 14u);
}

TEST_F(RvtoolLink, DeleteAsksFirst) {
    simkit::SimProcess sim(RvOrganizer(Seeds()));
    // "n" on standard input declines the prompt, which gives exit 1 without opening a session.
    RvtoolRun refused = session_.Run(sim, {"delete", "contacts", "--all"}, "n\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(Contains(refused.errors, "Delete every record of contacts on the organizer? [y/N]")) << refused.errors;
    EXPECT_TRUE(Contains(refused.errors, "nothing deleted"));

    RvtoolRun one = session_.Run(sim, {"delete", "schedule", "3", "5"}, "y\n");
    ASSERT_EQ(one.exitCode, 0) << one.errors;
    // --yes skips the prompt, so this run needs no input.
    RvtoolRun all = session_.Run(sim, {"delete", "contacts", "--all", "--yes"});
    ASSERT_EQ(all.exitCode, 0) << all.errors;
    EXPECT_EQ(session_.Run(sim, {"delete", "contacts"}).exitCode, 2) << "neither ids nor --all";
    EXPECT_EQ(session_.Run(sim, {"delete", "contacts", "0"}).exitCode, 2) << "0 is no record id";
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["sessions"].AsInt(), 2) << "the refused delete did not open the link";
    std::vector<std::string> store = simkit::StoredRecords(record);
    // The eight seeded records, less two contacts and two schedule entries, leave four.
    EXPECT_EQ(store.size(), 4u);
    for (const std::string& line : store) {
        // rfind(prefix, 0) == 0 tests whether the line starts with the prefix. The space after the
        // id keeps 0x0110/3 from also matching ids such as 30.
        EXPECT_NE(line.rfind("0x0200/", 0), 0u) << line;
        EXPECT_NE(line.rfind("0x0110/3 ", 0), 0u) << line;
        EXPECT_NE(line.rfind("0x0110/5 ", 0), 0u) << line;
    }
    EXPECT_EQ(record["violations"].size(), 0u);
}

// The organizer takes a delete of an id it lacks without a word: rvtool asks first, and a list
// with such an id fails and deletes none of the others.
TEST_F(RvtoolLink, DeleteOfAMissingIdDeletesNothing) {
    simkit::SimProcess sim(RvOrganizer(Seeds()));
    const std::vector<std::string> before = simkit::StoredRecords(sim.Record());
    // Record 3 exists but 999 and 998 do not, and the message lists the missing ids in the order
    // they were given.
    RvtoolRun run = session_.Run(sim, {"delete", "schedule", "3", "999", "998", "--yes"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        Contains(run.errors, "rvtool: no records 999, 998 among the schedule on the organizer; nothing deleted"))
        << run.errors;
    simkit::Json record = sim.Stop();
    EXPECT_EQ(simkit::StoredRecords(record), before) << "record 3 is still there";
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(RvtoolLink, BackupDeleteAllRestoreGivesTheSameStore) {
    simkit::SimProcess sim(RvOrganizer(With({"--backup-image", "records"}, Seeds())));
    std::vector<std::string> before = simkit::StoredRecords(sim.Record());
    // The eight records are the ones Seeds() supplies.
    ASSERT_EQ(before.size(), 8u);
    std::string image = session_.Scratch("organizer.img");
    RvtoolRun backup = session_.Run(sim, {"backup", "-o", image});
    ASSERT_EQ(backup.exitCode, 0) << backup.errors;
    for (const char* app : {"contacts", "schedule", "anniversaries", "memos"})
        ASSERT_EQ(session_.Run(sim, {"delete", app, "--all", "--yes"}).exitCode, 0) << app;
    // Every application lists nothing after the deletes, so the equal store found later can only
    // come from the restore.
    for (const char* app : {"contacts", "schedule", "anniversaries", "memos"})
        EXPECT_EQ(session_.Run(sim, {"list", app}).output, "") << app;
    // The full word "yes" is accepted at the [y/N] prompt.
    RvtoolRun restore = session_.Run(sim, {"restore", image}, "yes\n");
    ASSERT_EQ(restore.exitCode, 0) << restore.errors;
    EXPECT_TRUE(Contains(restore.errors, "Everything on the organizer is replaced. [y/N]")) << restore.errors;
    simkit::Json record = sim.Stop();
    // After the restore the store matches the one taken before the backup, line for line.
    EXPECT_EQ(simkit::StoredRecords(record), before);
    EXPECT_EQ(record["restores"].size(), 1u);
    EXPECT_EQ(record["violations"].size(), 0u);
}

TEST_F(RvtoolLink, BackupOfSeveralBlocksAndRefusedImages) {
    const size_t size = 2046 + 2048 + 100;  // three blocks of the organizer
    simkit::SimProcess sim(RvOrganizer({"--backup-size", std::to_string(size)}));
    std::string image = session_.Scratch("pattern.img");
    RvtoolRun backup = session_.Run(sim, {"backup", "-o", image});
    ASSERT_EQ(backup.exitCode, 0) << backup.errors;
    // 2046 + 2048 + 100 makes the 4194 bytes, and the organizer reports model 0x9200 because the
    // test gives it no --model.
    EXPECT_TRUE(Contains(backup.errors, "backed up 4194 bytes in 3 blocks from model 0x9200")) << backup.errors;
    std::string good = platform_test::ReadAll(image);

    struct Case {
        const char* why;
        std::string bytes;
        const char* reason;
    };
    std::string flipped = good;
    // Flipping bit 0x20 ten bytes from the end changes the last block's data, not the header.
    flipped[good.size() - 10] ^= 0x20;
    const Case cases[] = {
        {"a changed byte", flipped, "damaged"},
        {"cut short", good.substr(0, good.size() - 100), "truncated"},
        {"not an image", "hello", "not an rvtool backup image"},
    };
    // Each bad image overwrites the same scratch file. Each one has to be refused with exit 1 and
    // "nothing was sent" before any session opens.
    for (const Case& c : cases) {
        platform_test::WriteAll(session_.Scratch("bad.img"), c.bytes);
        RvtoolRun run = session_.Run(sim, {"restore", session_.Scratch("bad.img"), "--yes"});
        EXPECT_EQ(run.exitCode, 1) << c.why;
        EXPECT_TRUE(Contains(run.errors, c.reason)) << c.why << ": " << run.errors;
        EXPECT_TRUE(Contains(run.errors, "nothing was sent")) << c.why;
    }

    RvtoolRun restore = session_.Run(sim, {"restore", image, "--yes"});
    ASSERT_EQ(restore.exitCode, 0) << restore.errors;
    simkit::Json record = sim.Stop();
    EXPECT_EQ(record["sessions"].AsInt(), 2) << "backup and restore; no refused image opened the link";
    ASSERT_EQ(record["restores"].size(), 1u);
    // The restore sent all three blocks and the full byte count.
    EXPECT_EQ(record["restores"][0]["blocks"].AsInt(), 3);
    EXPECT_EQ(record["restores"][0]["length"].AsInt(), static_cast<long long>(size));
    EXPECT_EQ(record["violations"].size(), 0u);

    // A second simulator reports another model, to check that the image's model is compared with
    // the organizer's.
    simkit::SimProcess other(RvOrganizer({"--model", "0x9202"}));
    RvtoolRun foreign = session_.Run(other, {"restore", image, "--yes"});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_TRUE(Contains(foreign.errors, "the image is of model 0x9200 but the organizer is 0x9202; nothing was sent"))
        << foreign.errors;
    // Only the three commands an info run sends appear: the model was read and no block went out.
    EXPECT_EQ(CommandCodes(other.Stop()), (std::vector<std::string>{"0x01", "0x02", "0x04"}));
}

// Each case gives a simulator fault, the exit code and error text rvtool should produce, a
// description for failure messages, and any extra simulator options.
struct FaultCase {
    const char* fault;
    int exitCode;
    const char* message;  // part of standard error
    const char* why;
    std::vector<std::string> organizer = {};  // further organizer-sim options
};

// Lets gtest print a parameter as its fault name instead of the struct's raw bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.fault;
}

// Each fault case runs in its own fixture, so it gets a fresh time scale and session.
class RvtoolFault : public RvtoolLink, public ::testing::WithParamInterface<FaultCase> {};

// Packet 3 of the run is the organizer's first record packet of the export (of two).
TEST_P(RvtoolFault, ExportUnderASimulatorFault) {
    const FaultCase& c = GetParam();
    // The fault option comes first, then the case's extra options, then the seeds.
    simkit::SimProcess sim(RvOrganizer(With(With({"--fault", c.fault}, c.organizer), Seeds())));
    std::string file = session_.Scratch("faulty.vcf");
    RvtoolRun run = session_.Run(sim, {"export", "contacts", "-o", file});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.why << ": " << run.errors;
    EXPECT_TRUE(Contains(run.errors, c.message)) << c.why << ": " << run.errors;
    // A failed export has to leave the file empty, and a successful one must not.
    EXPECT_EQ(platform_test::ReadAll(file).empty(), c.exitCode != 0) << c.why << ": no half-written export";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RvtoolFault,
    ::testing::Values(
        FaultCase{"busy:3", 0, "exported 2 of 2", "busy: the organizer calls again and the export completes"},
        FaultCase{"bad-checksum:3", 1, "rvtool: reading the contacts: protocol failure", "a damaged packet"},
        // The organizer, hearing nothing, calls again once its link has been idle; that call
        // completes the short packet, whose checksum then fails. Its idle time is half the PC's
        // 10-second read time-out, so that the call comes before the PC gives up.
        FaultCase{"drop-byte:3",
                  1,
                  "rvtool: reading the contacts: protocol failure",
                  "a packet cut short",
                  {"--session-idle-ms", "5000"}},
        FaultCase{"garbage:3", 1, "rvtool: reading the contacts: protocol failure", "noise before a packet"},
        FaultCase{"silence:3", 1, "rvtool: reading the contacts: ", "the organizer falls silent"},
        FaultCase{"hangup:3", 1, "rvtool: reading the contacts: ", "the line hangs up"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        // The test name is the fault up to its colon with hyphens made underscores, so
        // "drop-byte:3" gives drop_byte, since gtest names take only letters, digits and
        // underscores.
        std::string name;
        for (const char* p = info.param.fault; *p && *p != ':'; ++p) name += *p == '-' ? '_' : *p;
        return name;
    });

TEST_F(RvtoolLink, PortsUsageHelpAndVersion) {
    simkit::SimProcess sim(RvOrganizer());
    // With COM7_DEVICE unset, COM7 reaches no device, and --wait 1 keeps the failed wait short.
    platform_test::ScopedEnv elsewhere("COM7_DEVICE", std::nullopt);
    RvtoolRun byPath = session_.Run(sim, {"time", "--port", sim.Device()});
    EXPECT_EQ(byPath.exitCode, 0) << byPath.errors;
    RvtoolRun missing = session_.Run(sim, {"time", "--port", "COM7", "--wait", "1"});
    EXPECT_EQ(missing.exitCode, 1);
    // "printer" is neither a COM name nor a path, so it is refused.
    RvtoolRun badName = session_.Run(sim, {"time", "--port", "printer"});
    EXPECT_EQ(badName.exitCode, 1);
    EXPECT_TRUE(Contains(badName.errors, "neither a COM name")) << badName.errors;
    // The folder does not exist, so writing the image fails with the system's error text and exit
    // 1.
    RvtoolRun unwritable = session_.Run(sim, {"backup", "-o", session_.Scratch("no-such-folder") + "/x.img"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_TRUE(Contains(unwritable.errors, "no-such-folder/x.img: No such file or directory")) << unwritable.errors;
    // With no arguments there is nothing to do: a usage error with exit 2, and no session.
    RvtoolRun none = session_.Run(sim, {});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(Contains(none.errors, "no command given")) << none.errors;
    RvtoolRun help = session_.Run(sim, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Contains(help.output, "usage: rvtool")) << help.output;
    RvtoolRun version = session_.Run(sim, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(Contains(version.output, "rvtool ")) << version.output;
    EXPECT_EQ(sim.Stop()["sessions"].AsInt(), 1) << "only the run by path reached the organizer";
}

}  // namespace

// The two directions together: a file loaded into the simulated RV organizer with download
// and porter --load comes back out with rvtool export, with the same names, numbers,
// addresses, dates, times, alarms and texts.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform_test/time_scale.hpp"
#include "session.hpp"
#include "simkit/sim_process.hpp"

namespace {

using e2e::Program;
using e2e::ProgramRun;
using e2e::Session;

const char kLoaded[] = "Downloader: Download Complete ! The Data is now loaded into your Organizer !\n";

// The front end's conversion summary comes first; the load's own message ends the output.
bool EndsWithLoaded(const std::string& errors) {
    return errors.ends_with(kLoaded);
}

// Windows-1252 text, as the organizer keeps it (0xFC is u with diaeresis).
const char kPeopleVcf[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nTEL;HOME:111\r\nTEL;WORK:222\r\nTEL;FAX:444\r\n"
    "TEL;CAR:333\r\nTEL;PAGER:555\r\nEMAIL;INTERNET;PREF:j@x.org\r\nEMAIL;INTERNET:k@x.org\r\n"
    "EMAIL;INTERNET:l@x.org\r\nADR;HOME:;;1 Main St;Springfield;IL;62701;USA\r\n"
    "ADR;WORK:;;2 Work Rd;Shelbyville;;;\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xFCller;J\xFCrgen\r\nTEL;HOME:999\r\nEND:VCARD\r\n";

// The organizer keeps street, city and state of an address as one text and no zip code or
// country: they come back as the street.
const char kPeopleExported[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;;;\r\nFN:John Smith\r\n"
    "TEL;TYPE=HOME,VOICE:111\r\nTEL;TYPE=WORK,VOICE:222\r\nTEL;TYPE=FAX:444\r\nTEL;TYPE=CELL,CAR:333\r\n"
    "TEL;TYPE=PAGER:555\r\nEMAIL;TYPE=INTERNET,PREF:j@x.org\r\nEMAIL;TYPE=INTERNET:k@x.org\r\n"
    "EMAIL;TYPE=INTERNET:l@x.org\r\nADR;TYPE=HOME:;;1 Main St Springfield IL;;;;\r\n"
    "ADR;TYPE=WORK:;;2 Work Rd Shelbyville;;;;\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xC3\xBCller;J\xC3\xBCrgen;;;\r\nFN:J\xC3\xBCrgen M\xC3\xBCller\r\n"
    "TEL;TYPE=HOME,VOICE:999\r\nEND:VCARD\r\n";

const char kScheduleVcs[] =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
    "BEGIN:VEVENT\r\nDTSTART:19991231T153000\r\nDTEND:19991231T170000\r\nSUMMARY:Meeting\r\n"
    "DESCRIPTION:Room 4\r\nAALARM:19991231T150000\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nDTSTART:20000105\r\nSUMMARY:All day\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nDTSTART:20010604T093000\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

std::string AnniversariesQdt() {
    return "<VELTA QDT DATA>\r\n<DATA TYPE>\r\nANN\r\n</DATA TYPE>\r\n<TITLE>\r\nDays\r\n</TITLE>\r\n"
           "<CATEGORY>\r\nHome\r\n</CATEGORY>\r\n<DATA>\r\nVelta Download Data V1.0\r\n"
           "\"C\",\"E\",\" \"\r\n\"I\",\"ATTR\",\"ANN1\",\"MEM1\"\r\n\"T\",\"a\",\"b\",\"c\"\r\n"
           "\"D\",\" \",\"19700704      \",\"Birthday\"\r\n\"D\",\" \",\"20010229      \",\"Leap day\"\r\n"
           "</DATA>\r\n";
}

// The organizer's records: application and field bytes (ids left out).
std::vector<std::string> Store(const simkit::Json& record) {
    std::vector<std::string> out;
    for (const simkit::Json& r : record["records"].Items()) {
        std::string line = r["app"].AsString();
        for (const simkit::Json& field : r["fields"].Items()) line += " " + field["hex"].AsString();
        out.push_back(line);
    }
    return out;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RvtoolRoundTrip : public testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        platform_test::WriteAll(session_.Scratch(name), text);
        return session_.Scratch(name);
    }
    // Loads the file into the organizer and exports the application again; the export's text.
    std::string LoadAndExport(simkit::SimProcess& organizer, const std::string& file, const std::string& app) {
        session_.SetPort(1, organizer.Device());
        ProgramRun load = session_.Start(Program("download"), {"--load", file});
        EXPECT_TRUE(EndsWithLoaded(load.errors)) << load.errors;
        const std::string exported = session_.Scratch("exported-" + app);
        ProgramRun run = session_.Start(Program("rvtool"), {"export", app, "-o", exported});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return platform_test::ReadAll(exported);
    }

    // The organizer, download, porter and rvtool run on shortened time.
    platform_test::ScopedTimeScale time_{platform_test::kRvLinkTestTimeScale};
    Session session_;
};

TEST_F(RvtoolRoundTrip, ContactsComeBackAndLoadAgainToTheSameRecords) {
    simkit::SimProcess first({"--personality", "rv"});
    std::string card = LoadAndExport(first, Write("people.vcf", kPeopleVcf), "contacts");
    EXPECT_EQ(card, kPeopleExported);
    simkit::Json firstRecord = first.Stop();
    EXPECT_EQ(firstRecord["violations"].size(), 0u);

    // The export is a card file the front end reads: loaded into a fresh organizer it gives
    // the same records. Its text is UTF-8 now, so the names with an umlaut differ in their
    // bytes; every other record is the same byte for byte.
    simkit::SimProcess second({"--personality", "rv"});
    session_.SetPort(1, second.Device());
    ProgramRun again = session_.Start(Program("download"), {"--load", Write("again.vcf", card)});
    EXPECT_TRUE(EndsWithLoaded(again.errors)) << again.errors;
    std::vector<std::string> before = Store(firstRecord);
    std::vector<std::string> after = Store(second.Stop());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);
}

TEST_F(RvtoolRoundTrip, ScheduleComesBackWithTimesAndAlarms) {
    simkit::SimProcess organizer({"--personality", "rv"});
    std::string cal = LoadAndExport(organizer, Write("dates.vcs", kScheduleVcs), "schedule");
    for (const char* part :
         {"DTSTART:19991231T153000\r\nDTEND:19991231T170000\r\nSUMMARY:Meeting\r\nDESCRIPTION:Room 4\r\n"
          "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Meeting\r\nTRIGGER;RELATED=START:PT0S\r\nEND:VALARM\r\n",
          "DTSTART;VALUE=DATE:20000105\r\nDTEND;VALUE=DATE:20000106\r\nSUMMARY:All day\r\nEND:VEVENT\r\n",
          "DTSTART:20010604T093000\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"})
        EXPECT_TRUE(Contains(cal, part)) << part << "\nin\n" << cal;
    EXPECT_EQ(organizer.Stop()["violations"].size(), 0u);
}

TEST_F(RvtoolRoundTrip, AnniversariesComeBackAsYearlyDays) {
    simkit::SimProcess organizer({"--personality", "rv"});
    std::string cal = LoadAndExport(organizer, Write("days.qdt", AnniversariesQdt()), "anniversaries");
    EXPECT_TRUE(Contains(cal,
                         "DTSTART;VALUE=DATE:20000704\r\nDTEND;VALUE=DATE:20000705\r\nRRULE:FREQ=YEARLY\r\n"
                         "TRANSP:TRANSPARENT\r\nSUMMARY:Birthday\r\n"))
        << cal;
    EXPECT_TRUE(Contains(cal,
                         "DTSTART;VALUE=DATE:20000229\r\nDTEND;VALUE=DATE:20000301\r\nRRULE:FREQ=YEARLY\r\n"
                         "TRANSP:TRANSPARENT\r\nSUMMARY:Leap day\r\n"))
        << cal;
    EXPECT_EQ(organizer.Stop()["violations"].size(), 0u);
}

// A sample card file from another program: every family name with a record comes back, and
// every number that comes back was in the file.
TEST_F(RvtoolRoundTrip, SampleCardFileNamesAndNumbers) {
    const std::string sample = std::string(SAMPLES_DIR) + "/vcard/funambol-v21-01.vcf";
    const std::string original = platform_test::ReadAll(sample);
    simkit::SimProcess organizer({"--personality", "rv"});
    std::string card = LoadAndExport(organizer, sample, "contacts");
    simkit::Json record = organizer.Stop();
    EXPECT_EQ(record["violations"].size(), 0u);

    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = card.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(card.substr(start, end - start));
    size_t cards = 0;
    std::set<std::string> families;
    for (const std::string& line : lines) {
        if (line == "BEGIN:VCARD") ++cards;
        if (line.rfind("N:", 0) == 0) families.insert(line.substr(2, line.find(';') - 2));
        if (line.rfind("TEL;", 0) == 0) {
            std::string number = line.substr(line.find(':') + 1);
            EXPECT_TRUE(Contains(original, number)) << number;
        }
    }
    EXPECT_EQ(cards, record["records"].size());
    EXPECT_GT(cards, 10u);
    EXPECT_TRUE(families.count("Doe")) << "N:Doe;John in the file";
    EXPECT_TRUE(families.count("line")) << "N:line;long in the file";
}

}  // namespace

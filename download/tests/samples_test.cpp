// Every sample file of other programs through the real download program: each either converts
// into a QDT file that the downloader's own readers accept, or fails with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_support.hpp"
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "test_support.hpp"

namespace {

struct Sample {
    std::string file;
    const char* dataType;  // null: the conversion fails with message
    size_t dataLines;
    std::string message;
    std::string why;
};

const std::string kCardFailed = "Failed in convert of vCard";
const std::string kCalendarFailed = "Failed in convert of vCalendar";

const Sample kSamples[] = {
    {"vcard/androidvcard-v30-01.vcf", "CONTACTS", 1, "", "quoted comma-separated TYPE list"},
    {"vcard/eds-v21-01.vcf", "CONTACTS", 1, "", "bare QUOTED-PRINTABLE word"},
    {"vcard/ezvcard-v21-01.vcf", "CONTACTS", 4, "", "6 cards, 2 without N are skipped"},
    {"vcard/ezvcard-v30-01.vcf", "CONTACTS", 1, "", "grouped item1. properties"},
    {"vcard/fkvcards-v21-01.vcf", "CONTACTS", 1, "", "long QP NOTE with soft breaks"},
    {"vcard/fkvcards-v40-01.vcf", "CONTACTS", 2, "", "two 4.0 cards"},
    {"vcard/funambol-v21-01.vcf", "CONTACTS", 16, "", "16 cards, photos, 7 KB NOTE"},
    {"vcard/funambol-v21-02.vcf", "CONTACTS", 1, "", "many empty values"},
    {"vcard/funambol-v21-03.vcf", "CONTACTS", 1, "", "ORG of three parts, PO box"},
    {"vcard/gammu-malformed-01.vcf", "CONTACTS", 1, "", "3.0 folding inside a 2.1 card"},
    {"vcard/gammu-v21-01.vcf", "CONTACTS", 1, "", "QP escape split by a soft break"},
    {"vcard/gammu-v21-02.vcf", "CONTACTS", 1, "", "bare type words"},
    {"vcard/gammu-v21-03.vcf", "CONTACTS", 1, "", "CHARSET stops the parameters"},
    {"vcard/gammu-v21-04.vcf", "CONTACTS", 1, "", "folded Base64 photo"},
    {"vcard/gammu-v30-01.vcf", nullptr, 0, kCardFailed, "no N: no contact to write"},
    {"vcard/gammu-v30-02.vcf", "CONTACTS", 1, "", "raw UTF-8, TYPE lists"},
    {"vcard/gnokii-v30-01.vcf", "CONTACTS", 1, "", "fields at their longest"},
    {"vcard/libical-v30-01.vcf", "CONTACTS", 3, "", "three cards"},
    {"vcard/libical-v40-01.vcf", "CONTACTS", 1, "", "second card has no N"},
    {"vcard/opensync-malformed-01.vcf", "CONTACTS", 1, "", "N not structured"},
    {"vcard/opensync-v21-01.vcf", "CONTACTS", 1, "", "8BIT, folds inside words"},
    {"vcard/radicale-v21-01.vcf", "CONTACTS", 1, "", "QP URL"},
    {"vcard/syncevo-v30-01.vcf", "CONTACTS", 8, "", "8 cards"},
    {"vcard/vcardlib-v21-01.vcf", "CONTACTS", 1, "", "no final line break"},
    {"vcalendar/biweekly-vcal10-01.vcs", "SCHEDULE", 1, "", "VTODO is not converted"},
    {"vcalendar/funambol-vcal10-01.vcs", "SCHEDULE", 1, "", "only the first VCALENDAR counts"},
    {"vcalendar/gammu-vcal10-01.vcs", "SCHEDULE", 2, "", "23:00 to 22:59 next day: two days"},
    {"vcalendar/gammu-vcal10-02.vcs", "SCHEDULE", 1, "", "lower-case QP hex"},
    {"vcalendar/gammu-vcs-v20-01.vcs", "SCHEDULE", 1, "", "2.0 in a .vcs file"},
    {"vcalendar/libical-vcal10-01.vcs", "SCHEDULE", 4, "", "four events"},
    {"vcalendar/opensync-vcal10-01.vcs", nullptr, 0, kCalendarFailed, "a VTODO only"},
    {"icalendar/gammu-ical20-01.ics", "SCHEDULE", 1, "", "VALARM lines stay with the event"},
    {"icalendar/gammu-ical20-02.ics", nullptr, 0, kCalendarFailed, "a VTODO only"},
    {"icalendar/opensync-ical20-01.ics", "SCHEDULE", 2, "", "all-day DTSTART/DTEND dates"},
    {"icalendar/pyvobject-ical20-01.ics", nullptr, 0, kCalendarFailed, "event without any text"},
    {"icalendar/syncevo-ical20-01.ics", "SCHEDULE", 1, "", "only the first of 14 calendars"},
};

TEST(Samples, EachConvertsToAReadableQdtFileOrFailsWithItsMessage) {
    dltest::ProgramFolder folder;
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.file + " (" + sample.why + ")");
        const dltest::ProgramRun run = folder.Run({std::string(DOWNLOAD_SAMPLES) + "/" + sample.file});
        EXPECT_TRUE(run.leftInTemp.empty());
        if (sample.dataType == nullptr) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.messages, std::vector<std::string>{dltest::MessageLine("Downloader", sample.message)});
            EXPECT_FALSE(run.porterArguments.has_value());
            continue;
        }
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.messages.empty());
        ASSERT_TRUE(run.porterArguments.has_value());
        dltest::CrLfLines(run.received);

        platform_test::WriteAll(folder.Path("check.qdt"), run.received);
        CQdtFile qdt(folder.Path("check.qdt"));
        ASSERT_TRUE(qdt.Read());
        EXPECT_EQ(qdt.TypeText(), sample.dataType);
        CQdtToRv section;
        const std::string_view data = qdt.DataBuffer();
        ASSERT_TRUE(section.Open(qdt.TypeCode(), data.substr(0, data.find('\0'))));
        EXPECT_EQ(section.DataLineCount(), sample.dataLines);
        EXPECT_EQ(dltest::DataRecords(run.received).size(), sample.dataLines);
    }
}

}  // namespace

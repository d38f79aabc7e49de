/*
 * Helpers for converter tests. ConvertContacts and ConvertEvents write the given text into a
 * private temporary folder and run vCard2QDT or vCalendar2QDT on it with the given options. They
 * return the success flag, the raw output, the data records read back from it, and the
 * ConversionReport with every finding kept. Contacts come back keyed by the item tags in
 * kContactTags, events as column lists indexed by Column. Each helper checks record widths with
 * EXPECT, so a badly formed record fails the calling test.
 */
#pragma once
// Runs the converters on a text in a private folder and reads back what they wrote.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "conversion_report.hpp"
#include "convert_options.hpp"
#include "test_support.hpp"
#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"

namespace dltest {

using namespace download;

// Item tags of the contact columns, in order.
inline const std::vector<std::string> kContactTags{
    "NAME", "NAM2", "OFCE", "PSTN", "TEL2", "FAX2", "TEL1", "CPS1", "PGR1", "TEL4", "IDN1", "IDN2", "IDN3", "IDN4",
    "STR2", "CTY2", "ADR2", "ZIP2", "CRY2", "STR1", "CTY1", "ADR1", "ZIPC", "CRY1", "ADF1", "ADF2", "RMRK", "CGR1"};

// One vCard conversion, with each data record mapped from item tag to field text.
struct ContactConversion {
    bool ok = false;
    std::string bytes;
    std::vector<std::map<std::string, std::string>> contacts;  // by item tag
    ConversionReport report;
};

inline ContactConversion ConvertContacts(const std::string& vcard,
                                         const ConvertOptions& options = ConvertOptions::Classic(),
                                         const std::string& name = "cards.vcf") {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath(name), vcard);
    ContactConversion result;
    result.report.keepFindings = true;  // tests see every finding
    // The file name is passed separately from the path, so the converter can use it without the
    // folder part.
    result.ok = vCard2QDT(dir.FilePath(name), dir.FilePath("out.qdt"), name, options, &result.report);
    // The output is read even when the conversion failed, so tests can check what was left.
    result.bytes = platform_test::ReadAll(dir.FilePath("out.qdt"));
    for (const auto& fields : DataRecords(result.bytes)) {
        // 31 fields: two leading columns, the 28 contact columns, and an empty last one.
        EXPECT_EQ(fields.size(), 31u);
        EXPECT_EQ(fields.back(), "");
        std::map<std::string, std::string> contact;
        // The bound on fields.size() keeps a short record from being read past its end.
        for (size_t i = 0; i < kContactTags.size() && i + 2 < fields.size(); ++i)
            contact[kContactTags[i]] = fields[i + 2];
        result.contacts.push_back(contact);
    }
    return result;
}

// Columns of a schedule data line after "D".
enum Column { kAttr = 1, kStart, kEnd, kAlarm, kText, kAlarmFlag, kRepeat, kLink, kInfo, kCategory, kQuickMemo };

struct EventConversion {
    bool ok = false;
    std::string bytes;
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> warnings;
    ConversionReport report;
};

inline EventConversion ConvertEvents(const std::string& text, const ConvertOptions& options = ConvertOptions::Classic(),
                                     const std::string& name = "cal.vcs") {
    platform::PrivateTempFolder dir;
    platform_test::WriteAll(dir.FilePath(name), text);
    EventConversion result;
    result.report.keepFindings = true;
    // Warnings are collected through the callback in the order the converter reports them.
    result.ok = vCalendar2QDT(
        dir.FilePath(name), dir.FilePath("out.qdt"), name, [&](const std::string& w) { result.warnings.push_back(w); },
        options, &result.report);
    result.bytes = platform_test::ReadAll(dir.FilePath("out.qdt"));
    result.lines = DataRecords(result.bytes);
    // Twelve fields per schedule line: "D" followed by the eleven columns named in Column.
    for (const auto& line : result.lines) EXPECT_EQ(line.size(), 12u);
    return result;
}

}  // namespace dltest

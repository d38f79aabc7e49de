/*
 * Tests LimitContactFields, which trims a contact's fields until their total lines fit
 * kContactMaxLines and their total bytes fit kContactMaxBytes. Its results are compared with
 * LimitRoundByRound, which restates the rule directly. In each round the line limit is applied
 * before the byte limit. The cases cover a long note, a cut that ends on a CR, fields never losing
 * their first line, and random field sets. A 10 MB note converted end to end through vCard2QDT
 * must finish within a time bound.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "contact_limits.hpp"
#include "test_support.hpp"
#include "vcard2qdt.hpp"
#include "vcc.hpp"

namespace download {
namespace {

// The pointers point into fields, so the vector must not grow while they are in use.
std::vector<std::string*> Pointers(std::vector<std::string>& fields) {
    std::vector<std::string*> out;
    out.reserve(fields.size());
    for (auto& f : fields) out.push_back(&f);
    return out;
}

// The rounds as the rule states them, one at a time over the whole field set.
void LimitRoundByRound(std::vector<std::string>& fields) {
    // Every round counts again from the fields as the previous round left them.
    for (;;) {
        int total = 0, most = 0;
        size_t bytes = 0, longest = 0;
        for (const auto& f : fields) {
            const int lines = CountLines(f);
            total += lines;
            most = std::max(most, lines);
            bytes += f.size();
            longest = std::max(longest, f.size());
        }
        if (total > kContactMaxLines) {
            // Fields with at least most - 2 lines are cut to most - 3 lines, but never below one
            // line. For example, with most at 40, fields of 38 to 40 lines keep 37.
            const int keep = std::max(most - 3, 1);
            for (auto& f : fields) {
                if (CountLines(f) < most - 2 || CountLines(f) <= keep) continue;
                size_t pos = 0;
                // GetLine moves pos past one line with its line end, so resizing to pos keeps the
                // first keep lines whole.
                for (int line = 0; line < keep; ++line) GetLine(f, pos, pos);
                f.resize(pos);
            }
        } else if (bytes > kContactMaxBytes) {
            for (auto& f : fields) {
                // Every field longer than longest - 10 is cut to that length. With a longest field
                // of 2000, fields over 1990 bytes become 1990.
                if (f.size() <= longest - 10) continue;
                f.resize(longest - 10);
                // A cut just after a CR gets its LF back, so that field ends up one byte over
                // longest - 10.
                if (f.back() == '\r') f.push_back('\n');
            }
        } else {
            return;
        }
    }
}

std::vector<std::string> OneLineFields() {
    // Twenty-eight one-line fields of one byte each: 28 lines and 28 bytes, one field per contact
    // column.
    return std::vector<std::string>(28, "x");
}

TEST(ContactLimits, FortyLineNoteLosesThreeLinesPerRound) {
    auto fields = OneLineFields();
    fields[5].clear();
    for (int i = 1; i <= 40; ++i) fields[5] += "line" + std::to_string(i) + "\r\n";
    LimitContactFields(Pointers(fields));
    // With 27 other lines, the note goes 40, 37, … 25, 22: 25 + 27 lines were still too many, and
    // 22 + 27 fit.
    EXPECT_EQ(CountLines(fields[5]), 22);
    EXPECT_EQ(fields[5].substr(fields[5].size() - 8), "line22\r\n");
}

TEST(ContactLimits, LongNoteLosesTenBytesPerRound) {
    auto fields = OneLineFields();
    fields[0] = std::string(2000, 'n');
    LimitContactFields(Pointers(fields));
    // 27 other bytes: the note goes down in steps of ten until the total is 1,536 or less.
    EXPECT_EQ(fields[0].size(), 1500u);
}

TEST(ContactLimits, AFieldCutAfterACrGetsItsLf) {
    auto fields = OneLineFields();
    // The CR is at index 1499. Ten-byte steps from 1600 reach 1500, which ends right after the CR,
    // so an LF is added.
    fields[0] = std::string(1499, 'n') + "\r" + std::string(100, 'm');
    LimitContactFields(Pointers(fields));
    EXPECT_EQ(fields[0].back(), '\n');
    auto reference = OneLineFields();
    reference[0] = std::string(1499, 'n') + "\r" + std::string(100, 'm');
    LimitRoundByRound(reference);
    // The whole field set must match the reference, not only the cut field.
    EXPECT_EQ(fields, reference);
}

TEST(ContactLimits, NoFieldLosesItsFirstLine) {
    const struct {
        int threeLineFields;
        int twoLineFields;
    } cases[] = {{3, 20}, {0, 28}, {10, 10}, {28, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.threeLineFields);
        auto fields = OneLineFields();
        for (int i = 0; i < c.threeLineFields; ++i) fields[i] = "a" + std::to_string(i) + "\nb\nc";
        for (int i = 0; i < c.twoLineFields; ++i) fields[27 - i] = "d" + std::to_string(i) + "\ne";
        LimitContactFields(Pointers(fields));
        int total = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            total += CountLines(fields[i]);
            EXPECT_FALSE(fields[i].empty()) << i;
        }
        EXPECT_LE(total, kContactMaxLines);
        // fields[0] must still begin with its own first line. When all 28 fields have two lines,
        // fields[0] holds "d27…", so its first two characters are "d2".
        EXPECT_EQ(fields[0].substr(0, 2), c.threeLineFields ? "a0" : (c.twoLineFields == 28 ? "d2" : "x"));
    }
}

TEST(ContactLimits, SameOutcomeAsRoundByRound) {
    // A fixed seed, so every run tests the same 100 field sets.
    std::mt19937 random(7);
    const char alphabet[] = {'a', 'b', '\r', '\n', ' '};
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<std::string> fields(28);
        for (auto& f : fields) {
            // Lengths fall into three ranges, up to 3000, 200 or 20 bytes, so both the line and
            // the byte rounds get exercised.
            const int kind = random() % 4;
            const size_t length = kind == 0 ? random() % 3000 : kind == 1 ? random() % 200 : random() % 20;
            const int breaks = random() % 3;
            for (size_t i = 0; i < length; ++i) {
                // breaks 0 gives no line ends, 1 gives a CR or LF about once in 30 bytes, and 2
                // about once in 4.
                f.push_back(breaks && random() % (breaks == 1 ? 30 : 4) == 0 ? alphabet[2 + random() % 2]
                                                                             : alphabet[random() % 2]);
            }
        }
        auto expected = fields;
        LimitRoundByRound(expected);
        LimitContactFields(Pointers(fields));
        ASSERT_EQ(fields, expected) << "trial " << trial;
    }
}

TEST(ContactLimits, TenMegabyteNoteConvertsInLinearTime) {
    platform::PrivateTempFolder dir;
    std::string note;
    note.reserve(11 << 20);
    while (note.size() < (10u << 20)) note += "a fairly ordinary sentence of a long note=0D=0A";
    // The note is quoted-printable, so each "=0D=0A" decodes to a line end, giving a note of very
    // many lines.
    platform_test::WriteAll(dir.FilePath("big.vcf"), "BEGIN:VCARD\r\nN:Big;Note\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" +
                                                         note + "\r\nEND:VCARD\r\n");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(vCard2QDT(dir.FilePath("big.vcf"), dir.FilePath("big.qdt"), "big.vcf"));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // Cutting ten bytes at a time over the whole field map would take hours here.
    EXPECT_LT(elapsed, std::chrono::seconds(20));
    const auto records = dltest::DataRecords(platform_test::ReadAll(dir.FilePath("big.qdt")));
    ASSERT_EQ(records.size(), 1u);
    size_t bytes = 0;
    // Columns 2 to 29 are the 28 contact fields, after the two leading columns of a data record.
    for (size_t i = 2; i < 30; ++i) bytes += records[0][i].size();
    EXPECT_LE(bytes, kContactMaxBytes);
    // The name field survives the cutting of the note.
    EXPECT_EQ(records[0][2], "Big");
}

}  // namespace
}  // namespace download

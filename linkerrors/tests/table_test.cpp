// The link error table against the C headers, the mapping rules and the texts.
#include "linkerrors/table.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <set>
#include <string>

namespace {

using namespace linkerrors;

// Every error-code name the three headers define.
std::set<std::string> HeaderCodeNames() {
    // A #define whose name starts with none of these prefixes is ignored. Command and reply codes
    // such as KSRV_CMD_CLOSE never reach the set, and a new family of code names stays invisible
    // to this test until its prefix is added here.
    static const char* const prefixes[] = {"KSD_ERR_",   "KSRV_ERROR_",  "KSRV_DRIVER_", "KSRV_OTHER_",
                                           "KSP_ERROR_", "KSRV_PUBLIC_", "KSC_ERR_"};
    std::set<std::string> names;
    for (const char* path : {KSD_HEADER, KSRV_HEADER, KSC_HEADER}) {
        std::ifstream file(path);
        // A header that cannot be opened records a failure but does not stop the loop; getline on
        // the failed stream reads nothing, so that header adds no names.
        EXPECT_TRUE(file) << path;
        std::string directive, name;
        for (std::string line; std::getline(file, line);) {
            std::istringstream words(line);
            // Only lines whose first two words are "#define" and a name count. "#  define X"
            // splits into "#" and "define", so its directive does not match and the line is
            // skipped.
            if (!(words >> directive >> name) || directive != "#define") continue;
            for (const char* prefix : prefixes)
                if (name.starts_with(prefix)) names.insert(name);
        }
    }
    return names;
}

TEST(LinkErrorTableTest, HeadersNameExactlyTheTablesCodes) {
    // The build already proves that each name the table knows has the table's value; here
    // nothing may be left out on either side.
    const std::set<std::string> inHeaders = HeaderCodeNames();
    // A row's alias counts as a name of its own, so a header name that matches only an alias still
    // passes. A name defined in more than one header appears once in the set.
    std::set<std::string> inTable;
    for (const LinkError& row : kLinkErrors) {
        inTable.emplace(row.name);
        if (!row.alias.empty()) inTable.emplace(row.alias);
    }
    // The check runs both ways: a code missing from the table fails here, and a stale table name
    // fails on the next line.
    for (const std::string& name : inHeaders) EXPECT_TRUE(inTable.count(name)) << name << " is not in the table";
    for (const std::string& name : inTable) EXPECT_TRUE(inHeaders.count(name)) << name << " is in no header";
}

TEST(LinkErrorTableTest, LowerCodesMapToPublicCodes) {
    struct Case {
        uint32_t lower;
        uint32_t expected;
        const char* why;
    };
    // The cases pin the mapping row by row. The last rows show that a code the lower layers do not
    // list, even a public code such as 0x10000004, falls back to 0x1000000A.
    const Case cases[] = {
        {0, 0, "no error stays no error"},
        {0x10000001, 0x10000001, "a cancel stays a cancel"},
        {0x10000002, 0x10000003, "a time-out at any lower layer is the public time-out"},
        {0x10000003, 0x1000001D, "another driver's link failure"},
        {0x10000101, 0x10000004, "out of resources"},
        {0x10000107, 0x10000004, "the information text counts as a resource"},
        {0x10000108, 0x10000004, "another driver's memory shortage"},
        {0x10000103, 0x10000008, "line settings"},
        {0x10000202, 0x10000008, "invalid parameter or no driver for the mode"},
        {0x10000104, 0x10000007, "driver release failure and unknown command alike"},
        {0x10000105, 0x10000007, "read"},
        {0x10000106, 0x10000007, "write"},
        {0x10000109, 0x10000007, "wait"},
        {0x1000010A, 0x10000002, "line error"},
        {0x1000010C, 0x10000013, "no such port"},
        {0x1000010D, 0x10000012, "port in use"},
        {0x10000205, 0x10000012, "port busy with an exchange"},
        {0x10000201, 0x1000001C, "no driver at all"},
        {0x10000203, 0x1000001E, "malformed packet"},
        {0x10000204, 0x1000001E, "checksum"},
        {0x10000206, 0x1000001E, "another protocol's packet error"},
        {0x10000207, 0x1000001E, "another protocol's packet error"},
        {0x10000102, 0x1000000A, "an open failure for another reason is not listed"},
        {0x1000010B, 0x1000000A, "a dead driver handle is not listed"},
        {0x10000252, 0x1000000A, "write condition"},
        {0x100002FF, 0x1000000A, "an internal error"},
        {0x10000004, 0x1000000A, "a public code is not a lower code"},
        {0x12345678, 0x1000000A, "anything else"},
    };
    // The why text is printed on failure, so a failing case names itself.
    for (const Case& c : cases) EXPECT_EQ(PublicCode(c.lower), c.expected) << c.why;
}

TEST(LinkErrorTableTest, OrganizerStatusBytesMapToPublicCodes) {
    const std::pair<uint8_t, uint32_t> expected[] = {
        {0x80, 0x10000006}, {0x81, 0x10000020}, {0x82, 0x10000021}, {0x83, 0x10000022}, {0x84, 0x10000023},
        {0x85, 0x10000008}, {0x86, 0x10000024}, {0x87, 0x10000015}, {0x90, 0x10000014}, {0xA0, 0x10000026},
        {0xA1, 0x1000000D}, {0xA2, 0x1000000B}, {0xA3, 0x1000000C}, {0xA5, 0x10000027}, {0xA6, 0x10000028},
        {0xA7, 0x1000000E}, {0xB0, 0x10000029}, {0xB1, 0x1000002A}, {0xB2, 0x1000002B}, {0xB3, 0x1000002C},
        {0xB4, 0x10000010}, {0xB5, 0x10000011}, {0xE0, 0x10000009}, {0xE1, 0x10000004},
    };
    // The listed bytes are collected so that the sweep over all 256 values below skips them.
    std::set<uint8_t> named;
    for (auto [status, code] : expected) {
        EXPECT_EQ(PublicCodeForStatus(status), code) << std::hex << int(status);
        named.insert(status);
    }
    // Every unlisted status byte must give 0x10000005. Adding a status row to the table without
    // adding it to the list above makes this sweep fail.
    for (int status = 0; status < 256; ++status) {
        if (!named.count(static_cast<uint8_t>(status))) {
            EXPECT_EQ(PublicCodeForStatus(static_cast<uint8_t>(status)), 0x10000005u) << status;
        }
    }
}

TEST(LinkErrorTableTest, EveryReachablePublicCodeHasANameAndText) {
    // What the mapping and the status conversion can produce is what callers can see.
    std::set<uint32_t> reachable;
    // Lower rows are mapped through PublicCode, and all 256 status bytes through
    // PublicCodeForStatus; the set drops duplicates.
    for (const LinkError& row : kLinkErrors)
        if (row.layer != Public) reachable.insert(PublicCode(row.code));
    for (int status = 0; status < 256; ++status) reachable.insert(PublicCodeForStatus(static_cast<uint8_t>(status)));
    for (uint32_t code : reachable) {
        const LinkError* row = Find(Public, code);
        // ASSERT ends the test at the first code with no public row, because the next line
        // dereferences row.
        ASSERT_NE(row, nullptr) << std::hex << code;
        EXPECT_TRUE(row->name.starts_with("KSC_ERR_")) << row->name;
    }
}

TEST(LinkErrorTableTest, TextsByLayer) {
    EXPECT_STREQ(Text(0x10000003), "The organizer did not answer in time");
    // With the layer left out, 0x10000002 reads as the public line error.
    EXPECT_STREQ(Text(0x10000002), "A line error occurred on the port") << "public is the default layer";
    // The same number in the driver layer has its own row and text, so the layer chooses the row.
    EXPECT_STREQ(Text(0x10000002, Driver), "The port did not finish in time");
    EXPECT_STREQ(Text(0x10000020), "The organizer reported status 0x81");
    // 0x10000099 has no public row, so Text returns its fallback string instead of a null pointer.
    EXPECT_STREQ(Text(0x10000099), "Unknown link error");
}

}  // namespace

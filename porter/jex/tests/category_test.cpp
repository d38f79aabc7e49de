// The category step against organizer-sim: an existing category, a new one in a free slot, a
// full box answered through the chooser, the catch-all names, and GX models.
#include <gtest/gtest.h>

#include "jex/category.hpp"
#include "platform/tempfiles.hpp"
#include "qdt/qdt_file.hpp"
#include "jex_test/qdt_files.hpp"
#include "jex_test/sim_port.hpp"

namespace {

using namespace jex;
using jex_test::SimPort;

// Thirteen used names with no free slot, so a new category has to be chosen; OTHERS sits at index
// 12.
const char* kFullBox = "Business,Personal,Family,Home,Work,School,Club,Sport,Music,Travel,Books,Games,OTHERS";

struct Outcome {
    bool ok = false;
    int index = -1;
    // Both fields are read after ResolveCategory, so they show what the step left in the file.
    std::string payload;   // what a download would send
    std::string flagByte;  // the application line's flag field afterwards
    simkit::Json record;
    std::vector<std::string> transcript;
};

Outcome Resolve(const std::string& personality, const std::string& categories, const std::string& qdtCategory,
                const std::string& script = "", char letter = 'M', int mode = kDocking) {
    platform::PrivateTempFolder folder;
    const std::string path = folder.FilePath("data.qdt");
    jex_test::WriteDataQdt(path, "Memo", qdtCategory, jex_test::MemoSection(3, letter));
    qdt::CQdtFile file(path);
    EXPECT_TRUE(file.Read());
    SimPort s({"--personality", personality, "--categories", categories}, mode, script);
    EXPECT_TRUE(s.Connect());
    Outcome out;
    // The destination and category are passed with a leading blank; a personality that starts with
    // "gx" selects the GX path.
    out.ok = ResolveCategory(s.port, file, s.shell.Ui(), {personality.starts_with("gx"), " MEMO", " " + qdtCategory},
                             &out.index);
    out.payload = std::string(file.Payload());
    // The flag field sits 9 bytes after the application line's start, as in FindApplicationLine.
    out.flagByte = std::string(file.DataBuffer().substr(file.DataBuffer().find("\"C\"") + 9, 1));
    // The organizer is reset before the simulator stops, so every test also checks for protocol
    // violations over the whole session.
    EXPECT_TRUE(s.port.Reset());
    out.record = s.sim.Stop();
    EXPECT_EQ(out.record["violations"].size(), 0u);
    out.transcript = s.shell.Transcript();
    return out;
}

std::string Line(const std::vector<std::string>& transcript, const std::string& event) {
    // Returns the first transcript line that contains event, or an empty string when none does.
    for (const std::string& line : transcript)
        if (line.find(event) != std::string::npos) return line;
    return "";
}

TEST(Category, ExistingCategoryIsUsedAsItIs) {
    // "Work" is already at index 2, so no box is written back and only the flag byte is blanked.
    Outcome out = Resolve("dm208", "Business,Personal,Work,~", "Work");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.index, 2);
    EXPECT_EQ(out.record["category_boxes_received"].size(), 0u) << "nothing written";
    std::string expected = jex_test::MemoSection(3) + "\x1A";
    expected[expected.find("\"C\"") + 9] = ' ';
    EXPECT_EQ(out.payload, expected) << "the payload stays the data section, its flag byte blanked";
    EXPECT_EQ(out.flagByte, " ");
}

class CategoryOnBothPaths : public ::testing::TestWithParam<int> {};

TEST_P(CategoryOnBothPaths, NewCategoryGoesIntoTheFirstFreeSlot) {
    // In the string format a leading "~" marks a free entry, so "~Xy" at index 2 is the first free
    // slot; the written box must carry the 0x69 marker and state 0xF0 there.
    Outcome out = Resolve("dm126", "Business,Personal,~Xy,~,OTHERS", "Work", "", 'M', GetParam());
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.index, 2);
    ASSERT_EQ(out.record["category_boxes_received"].size(), 1u);
    const simkit::Json& box = out.record["category_boxes_received"][0];
    EXPECT_EQ(box["name"].AsString(), "S1:MEMOCTG1.BOX");
    EXPECT_EQ(box["marker"].AsString(), "0x69");
    EXPECT_EQ(box["entries"][2]["state"].AsString(), "0xF0");
    EXPECT_EQ(box["entries"][2]["name"].AsString(), "Work");
    EXPECT_EQ(box["problems"].size(), 0u);
}

// Runs the free-slot test over both docking and infrared and names each run after its mode.
INSTANTIATE_TEST_SUITE_P(BothPaths, CategoryOnBothPaths, ::testing::Values(kDocking, kInfrared),
                         [](const auto& info) { return info.param == kDocking ? "Docking" : "Infrared"; });

TEST(Category, FullBoxOnADmModelRewritesTheCategoryColumn) {
    // The chooser opens on the catch-all (index 12) and shows OTHERS as MISC.; the script picks 3,
    // "Home", whose hex 486F6D65 goes into each data line while no box is written.
    Outcome out = Resolve("dm208", kFullBox, "Work2", "category ok 3\n");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.index, 3);
    const std::string chooser = Line(out.transcript, "category-open");
    EXPECT_NE(chooser.find("selected=12"), std::string::npos) << chooser;
    EXPECT_NE(chooser.find("|Games|MISC.\""), std::string::npos) << "OTHERS is shown as MISC.: " << chooser;
    EXPECT_NE(chooser.find("owner=progress"), std::string::npos);
    EXPECT_NE(out.payload.find("\"D\",\"486F6D65\",\"memo line 0\"\r\n"), std::string::npos) << out.payload;
    EXPECT_NE(out.payload.find("\"D\",\"486F6D65\",\"memo line 2\"\r\n\x1A"), std::string::npos);
    EXPECT_EQ(out.record["category_boxes_received"].size(), 0u);
}

TEST(Category, CatchAllChosenIsWrittenAsOthers) {
    // A bare "ok" keeps the preselected index 12, and the column gets the hex of "OTHERS".
    Outcome out = Resolve("dm208", kFullBox, "Work2", "category ok\n");
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.index, 12);
    EXPECT_NE(out.payload.find("\"D\",\"4F5448455253\",\"memo line 0\""), std::string::npos) << out.payload;
}

TEST(Category, UserFileCategoryIsWrittenAsText) {
    // With application letter 'U' the chosen name goes into the column as text, not hex.
    Outcome out = Resolve("dm208", kFullBox, "Work2", "category ok Music\n", 'U');
    EXPECT_TRUE(out.ok);
    EXPECT_NE(out.payload.find("\"D\",\"Music\",\"memo line 1\""), std::string::npos) << out.payload;
}

TEST(Category, CancelInTheChooserStopsTheStep) {
    // A Cancel in the chooser fails the step without a message of its own.
    Outcome out = Resolve("dm208", kFullBox, "Work2", "category cancel\n");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(Line(out.transcript, " message "), "") << "no message of its own";
}

// The file's category names the catch-all: it takes the fixed index without a box entry.
struct CatchAllRow {
    const char* name;
    const char* category;
    const char* why;
};

// Lets gtest print a row by its name in failure output.
void PrintTo(const CatchAllRow& row, std::ostream* out) {
    *out << row.name;
}

class CategoryCatchAll : public ::testing::TestWithParam<CatchAllRow> {};

TEST_P(CategoryCatchAll, NeedsNoBoxEntry) {
    const CatchAllRow& row = GetParam();
    SCOPED_TRACE(row.why);
    // The box holds OTHERS at index 0, yet the catch-all names still resolve to the fixed index
    // 12.
    Outcome out = Resolve("dm208", "OTHERS,Business,~", row.category);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.index, 12) << "the fixed index, even where the box lists OTHERS elsewhere";
    EXPECT_EQ(out.record["category_boxes_received"].size(), 0u);
}

const CatchAllRow kCatchAllRows[] = {
    {"Misc", "MISC.", "the name the chooser shows for the catch-all"},
    {"Others", "OTHERS", "the name the organizer keeps for it"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CategoryCatchAll, ::testing::ValuesIn(kCatchAllRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Category, GxModelsResolveOnlyContactsAndUserFiles) {
    // On GX a memo needs no category box at all and keeps index -1; contacts still go through the
    // chooser, but their data is left unchanged.
    Outcome memo = Resolve("gx1", kFullBox, "Work", "", 'M');
    EXPECT_TRUE(memo.ok);
    EXPECT_EQ(memo.index, -1);
    EXPECT_EQ(memo.record["category_boxes_sent"].size(), 0u) << "no box read";

    Outcome contacts = Resolve("gx2", kFullBox, "Work2", "category ok 4\n", 'A');
    EXPECT_TRUE(contacts.ok);
    EXPECT_EQ(contacts.index, 4);
    EXPECT_EQ(contacts.payload.find("\"D\",\"576F726B\""), std::string::npos) << "GX data is not rewritten";
}

}  // namespace

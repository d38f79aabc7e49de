// The organizer's category box: built from a list, measured, and checked when written back.
#include <gtest/gtest.h>

#include "jex_box.hpp"

using namespace sim;
using namespace sim::jex;

namespace {

TEST(JexBox, BuiltBoxParsesBackAndMeasuresItself) {
    auto categories = ParseCategoryList("Home,~,~Old,OTHERS");
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[1].state, kFreeSlot);
    EXPECT_EQ(categories[2].name, ToBytes("Old"));
    Bytes box = BuildBox("S1:ADDRCTG1.BOX", categories);
    ParsedBox parsed = ParseBox(box);
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.name, "S1:ADDRCTG1.BOX");
    ASSERT_EQ(parsed.categories.size(), 4u);
    EXPECT_EQ(parsed.categories[3].name, ToBytes("OTHERS"));
    EXPECT_EQ(parsed.categories[0].state, 0xF0);

    // Every prefix either asks for more or already knows the full length.
    for (size_t n = 0; n <= box.size(); ++n) {
        bool malformed = true;
        size_t total = BoxLengthSoFar(Bytes(box.begin(), box.begin() + static_cast<long>(n)), malformed);
        EXPECT_FALSE(malformed);
        EXPECT_TRUE(total == 0 || total == box.size()) << n;
    }
}

TEST(JexBox, InconsistentBoxesAreNamed) {
    Bytes box = BuildBox("S1:MEMOCTG1.BOX", ParseCategoryList("A,B"));
    Bytes longer = box;
    longer.push_back(0x00);  // a byte the size fields do not count
    ParsedBox parsed = ParseBox(longer);
    EXPECT_EQ(parsed.problems.size(), 4u);  // A, B, C and the trailing byte
    Bytes cut(box.begin(), box.end() - 3);
    EXPECT_FALSE(ParseBox(cut).problems.empty());
    EXPECT_EQ(ParseBox(ToBytes("no head")).problems.size(), 1u);
    bool malformed = false;
    BoxLengthSoFar(Bytes(100, 'x'), malformed);
    EXPECT_TRUE(malformed);
}

}  // namespace

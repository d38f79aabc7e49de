// The organizer's key: the same organizer gives the same key, another gives another.
#include <gtest/gtest.h>

#include <cstring>

#include "loadstate/organizer_key.hpp"
#include "loadstate/state_folder.hpp"
#include "platform_test/support.hpp"

namespace {

KSCSYSINFO Organizer() {
    KSCSYSINFO info{};
    info.dwSize = KSC_SYSINFO_SIZE;
    info.dwModelCode = 0x9200;
    info.dwInfo72 = 0x1234;
    info.dwInfo84 = 6;
    info.bInfo88 = 5;
    return info;
}

TEST(OrganizerKey, NamesTheModelAndIsSafeAsAFileName) {
    std::string key = loadstate::OrganizerKey(Organizer());
    EXPECT_EQ(key.rfind("rv-9200-", 0), 0u) << key;
    EXPECT_EQ(key.size(), std::strlen("rv-9200-1a2b3c4d")) << key;
    EXPECT_TRUE(loadstate::IsSafeName(key)) << key;
}

TEST(OrganizerKey, OnlyTheLastingPartsOfTheSystemInformationCount) {
    const std::string key = loadstate::OrganizerKey(Organizer());
    // Bytes the link leaves undefined may carry anything from one link to the next (the
    // organizer's clock goes with the system information but is not part of this structure).
    KSCSYSINFO same = Organizer();
    std::memset(same.reserved4, 0x5A, sizeof same.reserved4);
    std::memset(same.reserved76, 0x20, sizeof same.reserved76);
    std::memset(same.reserved89, 0x26, sizeof same.reserved89);
    EXPECT_EQ(loadstate::OrganizerKey(same), key);

    struct Row {
        const char* why;
        void (*change)(KSCSYSINFO&);
    };
    const Row others[] = {
        {"another model", [](KSCSYSINFO& i) { i.dwModelCode = 0x9201; }},
        {"another info word", [](KSCSYSINFO& i) { i.dwInfo72 = 0x1235; }},
        {"another info byte 4", [](KSCSYSINFO& i) { i.bInfo88 = 4; }},
        {"another info byte 5", [](KSCSYSINFO& i) { i.dwInfo84 = 7; }},
    };
    for (const Row& row : others) {
        KSCSYSINFO other = Organizer();
        row.change(other);
        EXPECT_NE(loadstate::OrganizerKey(other), key) << row.why;
    }
}

TEST(StateFolder, FollowsXdgStateHomeAndRefusesNamesThatLeadElsewhere) {
    platform_test::ScopedHome home;
    EXPECT_EQ(loadstate::StateRoot(), home.Path() + "/state/organizer-link");
    EXPECT_EQ(loadstate::MapFolder("rv-9200-00000000"), home.Path() + "/state/organizer-link/maps/rv-9200-00000000");
    for (const char* bad : {"", "..", ".", "a/b", "-rf", ".hidden", "a b", "x\n"})
        EXPECT_FALSE(loadstate::IsSafeName(bad)) << "\"" << bad << "\"";
}

}  // namespace

// GX extension commands against organizer-sim.
#include <cstring>

#include "link_fixture.hpp"

using namespace ksctest;

namespace {

// The organizer's backup image: byte i is (i * 31 + 7) mod 256.
std::string Image(size_t size) {
    // Each byte is (i*31+7) & 0xFF. For example, byte 0 is 7, byte 1 is 38, byte 8 is 255 and byte
    // 9 is 286 & 0xFF = 30.
    std::string image(size, '\0');
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return image;
}

TEST_F(LinkTest, SystemInformationGXNeedsNoTraffic) {
    // The simulator is started with a GX system word and two application entries, each given as
    // code:value.
    ASSERT_NO_FATAL_FAILURE(Connect({"--gx-word", "0xABCD", "--gx-entry", "0x0110:3", "--gx-entry", "0x3800:9"}));
    Heap heap(KSCHeapCreate());
    KSCSYSINFOGX gx{};
    // The entry array is allocated from this test's heap.
    ASSERT_EQ(KSCGetSystemInfoGX(handle_, heap.get(), &gx), 1u) << std::hex << Error();
    EXPECT_EQ(gx.dwSize, KSC_SYSINFOGX_SIZE);
    EXPECT_EQ(gx.dwSystemWord, 0xABCDu);
    ASSERT_EQ(gx.dwEntryCount, 2u);
    EXPECT_EQ(gx.lpEntries[0].dwSize, KSC_SYSINFOGX_ENTRY_SIZE);
    EXPECT_EQ(gx.lpEntries[0].wAppliCode, 0x0110);
    EXPECT_EQ(gx.lpEntries[0].bValue, 3);
    EXPECT_EQ(gx.lpEntries[1].wAppliCode, 0x3800);
    EXPECT_EQ(gx.lpEntries[1].bValue, 9);
    // A null heap is refused with the invalid-parameter error.
    EXPECT_EQ(KSCGetSystemInfoGX(handle_, nullptr, &gx), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    // Nothing is sent between the connection's commands and the close, so the GX view comes from
    // data kept earlier.
    const std::vector<std::string> commands = {"0x01", "0x02", "0x04"};
    EXPECT_EQ(Commands(Finish()), commands);
}

TEST_F(LinkTest, StreamedDownloadsOfNoneAndSeveralRecords) {
    // Each seed is a memo body in the memo slot layout: the one-byte field, a title and its zero
    // byte, then a text and its zero byte.
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", "0x0300:01" + HexText("One") + "00" + HexText("1") + "00", "--seed",
                                     "0x0300:02" + HexText("Two") + "00" + HexText("2") + "00", "--seed",
                                     "0x0300:03" + HexText("Three") + "00" + HexText("3") + "00"}));
    Heap heap(KSCHeapCreate());
    // records and count start with values that cannot come back, so the checks show that an empty
    // download sets them to null and 0.
    KSCDBREC* records = reinterpret_cast<KSCDBREC*>(1);
    uint32_t count = 99;
    ASSERT_EQ(KSCGetRecordDataGX(handle_, KSC_APP_SCHEDULE, heap.get(), &records, &count), 1u) << std::hex << Error();
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(records, nullptr);

    ASSERT_EQ(KSCGetRecordDataGX(handle_, KSC_APP_MEMO, heap.get(), &records, &count), 1u) << std::hex << Error();
    ASSERT_EQ(count, 3u);
    const char* titles[] = {"One", "Two", "Three"};
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(records[i].dwSize, KSC_DBREC_SIZE);
        EXPECT_EQ(records[i].wRecordId, i + 1);
        ASSERT_EQ(records[i].dwFieldCount, 3u);
        EXPECT_EQ(FieldText(records[i].lpFields[1]), titles[i]);
    }

    // After the memo sync state is cleared, a sync download finds no changed records.
    ASSERT_EQ(KSCCleanUpAllSyncState(handle_, KSC_APP_MEMO), 1u);
    ASSERT_EQ(KSCGetSyncRecordDataGX(handle_, KSC_APP_MEMO, heap.get(), &records, &count), 1u);
    EXPECT_EQ(count, 0u) << "nothing changed since the clean-up";
    // 0x0400 has no slot table. The call is refused, and the journal shows it sent no command.
    EXPECT_EQ(KSCGetRecordDataGX(handle_, 0x0400, heap.get(), &records, &count), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    // There is one 0x21 for each of the two full downloads, then 0x34 for the clean-up and 0x25
    // for the sync download.
    const std::vector<std::string> commands = {"0x01", "0x02", "0x21", "0x21", "0x34", "0x25", "0x04"};
    EXPECT_EQ(Commands(Finish()), commands);
}

TEST_F(LinkTest, MultiRecordPutGX) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The fields follow the anniversary layout: a one-byte field, a two-byte field, then a text.
    // owners keeps the field data alive.
    std::vector<TestRecord> owners(2, TestRecord({"\x01", "\x0C\x1F", "Birthday"}));
    KSCDBREC records[2] = {*owners[0], *owners[1]};
    ASSERT_EQ(KSCPutRecordDataGX(handle_, KSC_APP_ANNIVERSARY, records, 2), 1u) << std::hex << Error();
    // The ids the organizer assigns are written back into the records in array order.
    EXPECT_EQ(records[0].wRecordId, 1);
    EXPECT_EQ(records[1].wRecordId, 2);
    EXPECT_EQ(Finish()["records_put"].size(), 2u);
}

TEST_F(LinkTest, BackupOfThreeBlocksThenRestore) {
    // The sizes add up to 4194 bytes, which the organizer delivers in three blocks.
    const size_t size = 2046 + 2048 + 100;  // three blocks of the organizer
    ASSERT_NO_FATAL_FAILURE(Connect({"--backup-size", std::to_string(size)}));
    Heap heap(KSCHeapCreate());
    KSCBACKUP backup{};
    std::vector<std::string> blocks;
    int calls = 0;
    do {
        ASSERT_EQ(KSCBackUpAllDataGX(handle_, heap.get(), &backup), 1u) << std::hex << Error();
        blocks.emplace_back(static_cast<const char*>(backup.lpBlockData), backup.dwBlockLength);
        ++calls;
    } while (backup.dwState == KSC_BACKUP_MORE && calls < 10);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(backup.dwSize, KSC_BACKUP_SIZE);
    EXPECT_EQ(backup.dwBlocksDone, 3u);
    EXPECT_EQ(backup.dwState, KSC_BACKUP_DONE);
    EXPECT_EQ(backup.dwBlockCode, KSC_BACKUP_DONE);
    EXPECT_EQ(backup.dwFirstWord, 3u) << "the organizer's first word: its block count";
    std::string image;
    for (const std::string& block : blocks) image += block;
    EXPECT_EQ(image, Image(size));

    // A copy of the finished state with dwState set to 5 is refused with the invalid-parameter
    // error.
    KSCBACKUP stale = backup;
    stale.dwState = 5;
    EXPECT_EQ(KSCBackUpAllDataGX(handle_, heap.get(), &stale), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);

    KSCBACKUP restore{};
    // A restore is given its total block count up front. Each call sends one block, and
    // dwBlocksDone counts them.
    restore.dwTotalBlocks = static_cast<uint32_t>(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        restore.dwBlockLength = static_cast<uint32_t>(blocks[i].size());
        restore.lpBlockData = blocks[i].data();
        ASSERT_EQ(KSCRestoreAllDataGX(handle_, nullptr, &restore), 1u) << std::hex << Error();
        EXPECT_EQ(restore.dwBlocksDone, i + 1);
    }
    EXPECT_EQ(restore.dwState, KSC_BACKUP_DONE);
    EXPECT_EQ(restore.dwBlockCode, KSC_BACKUP_DONE);

    // A restore of one block is complete after a single call.
    KSCBACKUP single{};
    std::string small = "restore in one block";
    single.dwTotalBlocks = 1;
    single.dwBlockLength = static_cast<uint32_t>(small.size());
    single.lpBlockData = small.data();
    ASSERT_EQ(KSCRestoreAllDataGX(handle_, nullptr, &single), 1u) << std::hex << Error();
    EXPECT_EQ(single.dwState, KSC_BACKUP_DONE);
    EXPECT_EQ(single.dwBlocksDone, 1u);

    const simkit::Json journal = Finish();
    // The backup takes one 0x0E, and each of the two restore runs takes one 0x0F.
    const std::vector<std::string> commands = {"0x01", "0x02", "0x0E", "0x0F", "0x0F", "0x04"};
    EXPECT_EQ(Commands(journal), commands) << "later backup blocks need no command";
    ASSERT_EQ(journal["restores"].size(), 2u);
    EXPECT_EQ(journal["restores"][0]["blocks"].AsInt(), 3);
    // The simulator stores the three restored blocks joined together, and they must equal the
    // image the backup produced.
    EXPECT_EQ(journal["restores"][0]["hex"].AsString(), HexText(image));
    EXPECT_EQ(journal["restores"][1]["blocks"].AsInt(), 1);
    EXPECT_EQ(journal["restores"][1]["hex"].AsString(), HexText(small));
}

}  // namespace

// Record and synchronisation commands against organizer-sim.
#include <cstring>

#include "ksrv.h"
#include "link_fixture.hpp"

using namespace ksctest;

namespace {

// For example, Seed(0x0300, slots) gives "0x0300:" followed by HexText of the slot bytes; "0x%04X"
// fits the 8-byte buffer with its terminator.
std::string Seed(uint16_t app, const std::string& slots) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%04X", app);
    return std::string(code) + ":" + HexText(slots);
}

// One record of each application with the slot bytes it must produce on the line.
struct AppliCase {
    // Application code passed to the put.
    uint16_t appli;
    // Fields as the caller gives them; the first is a single raw byte.
    std::vector<std::string> fields;
    // Expected bytes on the line: the first field raw, then each later field followed by a zero
    // byte.
    std::string slots;
};

// Lengths follow that rule. For the first case that is 1 + (8 + 1) + (7 + 1) = 18, and empty
// fields become lone zero bytes, as 0x0202 gives 1 + 4 = 5.
const std::vector<AppliCase> kEveryApplication = {
    {0x0110,
     {"\x02", "20011231", "Meeting"},
     std::string("\x02"
                 "20011231\0Meeting\0",
                 18)},
    {0x0200,
     {"\x01", "Smith", "John", "0123", "x@y"},
     std::string("\x01Smith\0John\0"
                 "0123\0x@y\0",
                 21)},
    {0x0201,
     {"\x01", "A", "B", "C", "D"},
     std::string("\x01"
                 "A\0B\0C\0D\0",
                 9)},
    {0x0202, {"\x01", "", "", "", ""}, std::string("\x01\0\0\0\0", 5)},
    {0x0300, {"\x01", "Title", "Body"}, std::string("\x01Title\0Body\0", 12)},
    {0x3100, {"\x01", "\x07", "Text"}, std::string("\x01\x07\0Text\0", 8)},
    {0x3500,
     {"\x01", "ABCD", "20020101", "Note"},
     std::string("\x01"
                 "ABCD\0"
                 "20020101\0Note\0",
                 20)},
    {0x3800,
     {"\x01", "\x0C\x1F", "Birthday"},
     std::string("\x01\x0C\x1F\0"
                 "Birthday\0",
                 13)},
    {0x3900, {"\x01", "\x01\x02", "Other"}, std::string("\x01\x01\x02\0Other\0", 10)},
};

// Each single put is stored with block 0xFFFF and body "FFFF" plus the slots. Ids are counted up
// from --first-id 100.
TEST_F(LinkTest, PutsOneRecordOfEveryApplication) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--first-id", "100"}));
    std::vector<uint16_t> ids;
    for (const AppliCase& c : kEveryApplication) {
        TestRecord record(c.fields);
        ASSERT_EQ(KSCPutRecordData(handle_, c.appli, record.get()), 1u) << std::hex << c.appli << " " << Error();
        // The put writes the organizer's id back into the caller's record.
        ids.push_back((*record).wRecordId);
    }
    const simkit::Json journal = Finish();
    const simkit::Json& put = journal["records_put"];
    ASSERT_EQ(put.size(), kEveryApplication.size());
    for (size_t i = 0; i < kEveryApplication.size(); ++i) {
        EXPECT_EQ(put[i]["body"].AsString(), "FFFF" + HexText(kEveryApplication[i].slots)) << i;
        EXPECT_EQ(put[i]["block"].AsString(), "0xFFFF");
        EXPECT_EQ(put[i]["id"].AsInt(), ids[i]) << "the id the organizer gave is written back";
        EXPECT_EQ(ids[i], 100 + i);
    }
}

// Three records go out in one 0x11 command. Block codes run 0xF101, 0xF201, and the last record
// ends with 0xFFFF as a single put does.
TEST_F(LinkTest, PutOfThreeRecordsUsesFollowingBlockCodes) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--first-id", "7"}));
    std::vector<TestRecord> owners(3, TestRecord({"\x01", "T", "B"}));
    // These are copies of the records; the put writes ids into these copies, not into owners.
    KSCDBREC records[3] = {*owners[0], *owners[1], *owners[2]};
    uint32_t put = 0;
    uint32_t progressCalls = 0;
    KSCCONF config{};
    ASSERT_EQ(KSCGetConfig(handle_, &config), 1u);
    // A captureless lambda is needed to convert to the progress function pointer, so the counter
    // is reached through a static.
    static uint32_t* calls = nullptr;
    calls = &progressCalls;
    config.lpfnProgress = [](void* handle, uint32_t, uint32_t, uint32_t state) {
        EXPECT_NE(handle, nullptr);
        // Every progress call during the put reports state 1.
        EXPECT_EQ(state, 1u);
        ++*calls;
    };
    ASSERT_EQ(KSCSetConfig(handle_, &config), 1u);
    ASSERT_EQ(KSCPutRecordDataEx(handle_, KSC_APP_MEMO, records, 3, &put), 1u) << std::hex << Error();
    EXPECT_EQ(put, 3u);
    EXPECT_GT(progressCalls, 0u);
    // Ids follow on from --first-id 7: 7, 8, 9.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(records[i].wRecordId, 7 + i);

    const simkit::Json journal = Finish();
    const std::vector<std::string> commands = {"0x01", "0x02", "0x11", "0x04"};
    EXPECT_EQ(Commands(journal), commands);
    EXPECT_EQ(journal["commands"][2]["data"].AsString(), "03000300");
    const char* blocks[] = {"0xF101", "0xF201", "0xFFFF"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(journal["records_put"][i]["block"].AsString(), blocks[i]);
}

// Each refusal here gives KSC_ERR_INVALID_PARAM and sends nothing: a null record, an unknown
// application, a contact with too few fields, a null field array, a count of zero and an oversized
// count.
TEST_F(LinkTest, PutRefusesBadRecordsBeforeAnyTraffic) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    TestRecord shortContact({"\x01", "Smith", "John"});
    TestRecord memo({"\x01", "T", "B"});
    // This is a copy; memo's own record keeps its fields.
    KSCDBREC noFields = *memo;
    noFields.lpFields = nullptr;
    const struct {
        uint16_t appli;
        KSCDBREC* record;
    } cases[] = {{KSC_APP_MEMO, nullptr},
                 {0x1234, memo.get()},
                 {KSC_APP_CONTACTS, shortContact.get()},
                 {KSC_APP_MEMO, &noFields}};
    for (const auto& c : cases) {
        EXPECT_EQ(KSCPutRecordData(handle_, c.appli, c.record), 0u);
        EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    }
    uint32_t put = 99;
    EXPECT_EQ(KSCPutRecordDataEx(handle_, KSC_APP_MEMO, memo.get(), 0, &put), 0u);
    // A zero count also resets the put count to 0.
    EXPECT_EQ(put, 0u);
    std::vector<KSCDBREC> tooMany(0x10000, *memo);  // more than the command can announce
    EXPECT_EQ(KSCPutRecordDataEx(handle_, KSC_APP_MEMO, tooMany.data(), 0x10000, &put), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    const std::vector<std::string> commands = {"0x01", "0x02", "0x04"};
    EXPECT_EQ(Commands(Finish()), commands);
}

// "refuse-record:2" makes the organizer reject the second record: one record is stored and the put
// stops there with KSC_ERR_REFUSED.
TEST_F(LinkTest, PutStopsAtTheFirstRefusal) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--fault", "refuse-record:2"}));
    std::vector<TestRecord> owners(3, TestRecord({"\x01", "T", "B"}));
    KSCDBREC records[3] = {*owners[0], *owners[1], *owners[2]};
    uint32_t put = 0;
    EXPECT_EQ(KSCPutRecordDataEx(handle_, KSC_APP_MEMO, records, 3, &put), 0u);
    EXPECT_EQ(Error(), KSC_ERR_REFUSED) << "the organizer's memory is full";
    EXPECT_EQ(put, 1u) << "only the first record was stored";
    EXPECT_EQ(records[0].wRecordId, 1u);
    // The refused record keeps its new-record id, and the third is never sent.
    EXPECT_EQ(records[1].wRecordId, KSC_NEW_RECORD_ID);
    KSCSYSINFO info{};
    EXPECT_EQ(KSCGetSystemInfo(handle_, &info), 1u) << "the connection stays usable";
    Finish();
}

// A put that fails part way says how many records the organizer holds, and those carry ids.
TEST_F(LinkTest, PutCountsOnlyAcknowledgedRecordsWhenTheLineDrops) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--fault", "hangup-put:4", "--first-id", "20"}));
    std::vector<TestRecord> owners(6, TestRecord({"\x01", "T", "B"}));
    std::vector<KSCDBREC> records;
    for (TestRecord& owner : owners) records.push_back(*owner);
    uint32_t put = 99;
    EXPECT_EQ(KSCPutRecordDataEx(handle_, KSC_APP_MEMO, records.data(), 6, &put), 0u);
    EXPECT_EQ(put, 3u) << "the fourth record was on its way when the line dropped";
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(records[i].wRecordId, i < 3 ? 20 + i : KSC_NEW_RECORD_ID) << "record " << i;
    EXPECT_EQ(sim_->WaitExit(5000), 0);
    EXPECT_EQ(sim_->Record()["records"].size(), 3u);
}

// Records are fetched by the id set in wRecordId, and their fields are allocated from the caller's
// heap.
TEST_F(LinkTest, GetsRecordsIntoTheCallersHeap) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--seed", Seed(0x0300, std::string("\x01Hello\0World\0", 13)), "--seed",
                                     Seed(0x0300, std::string("\x02Second\0Memo\0", 13))}));
    Heap heap(KSCHeapCreate());
    KSCDBREC record{};
    record.wRecordId = 1;
    ASSERT_EQ(KSCGetRecordData(handle_, KSC_APP_MEMO, &record, heap.get()), 1u) << std::hex << Error();
    EXPECT_EQ(record.dwSize, KSC_DBREC_SIZE);
    EXPECT_EQ(record.wRecordId, 1);
    ASSERT_EQ(record.dwFieldCount, 3u);
    EXPECT_EQ(FieldText(record.lpFields[0]), "\x01");
    EXPECT_EQ(FieldText(record.lpFields[1]), "Hello");
    EXPECT_EQ(FieldText(record.lpFields[2]), "World");

    // The pair asks for ids 2 then 1, and the results come back in request order.
    KSCDBREC pair[2] = {};
    pair[0].wRecordId = 2;
    pair[1].wRecordId = 1;
    uint32_t read = 0;
    ASSERT_EQ(KSCGetRecordDataEx(handle_, KSC_APP_MEMO, pair, 2, heap.get(), &read), 1u);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(FieldText(pair[0].lpFields[1]), "Second") << "each record is asked for by its own id";
    EXPECT_EQ(FieldText(pair[1].lpFields[1]), "Hello");

    KSCDBREC missing{};
    missing.wRecordId = 55;
    ASSERT_EQ(KSCGetRecordData(handle_, KSC_APP_MEMO, &missing, heap.get()), 1u);
    // An id that is not stored still succeeds, with a first field length of 0xFFFFFFFF.
    EXPECT_EQ(missing.lpFields[0].dwLength, 0xFFFFFFFFu);

    // A null heap is refused before any traffic.
    EXPECT_EQ(KSCGetRecordData(handle_, KSC_APP_MEMO, &record, nullptr), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    const simkit::Json journal = Finish();
    // Commands 2 and 3 are the gets for id 1 and id 2, one command per record.
    EXPECT_EQ(journal["commands"][2]["data"].AsString(), "03000100");
    EXPECT_EQ(journal["commands"][3]["data"].AsString(), "03000200");
}

// Six memos are seeded with ids 1 to 6, plus one anniversary. The deletes remove 2, then 3 and 4,
// then all anniversaries, then 6, leaving memos 1 and 5.
TEST_F(LinkTest, DeletesListedAndAllRecords) {
    std::vector<std::string> options;
    for (int i = 0; i < 6; ++i) {
        options.push_back("--seed");
        options.push_back(Seed(0x0300, std::string("\x01T\0B\0", 5)));
    }
    options.push_back("--seed");
    options.push_back(Seed(0x3800, std::string("\x01\x0C\x1F\0X\0", 6)));
    ASSERT_NO_FATAL_FAILURE(Connect(options));

    ASSERT_EQ(KSCDeleteRecordData(handle_, KSC_APP_MEMO, 2), 1u) << std::hex << Error();
    const uint32_t ids[] = {0x10003, 4};  // only the low 16 bits are an id
    ASSERT_EQ(KSCDeleteRecordDataEx(handle_, KSC_APP_MEMO, ids, 2), 1u) << std::hex << Error();
    ASSERT_EQ(KSCDeleteAllRecordData(handle_, KSC_APP_ANNIVERSARY), 1u) << std::hex << Error();
    // A null list with a count of zero is refused, as is an unknown application below.
    EXPECT_EQ(KSCDeleteRecordDataGX(handle_, KSC_APP_MEMO, nullptr, 0), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    EXPECT_EQ(KSCDeleteAllRecordData(handle_, 0x4444), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    const uint32_t last[] = {6};
    ASSERT_EQ(KSCDeleteRecordDataGX(handle_, KSC_APP_MEMO, last, 1), 1u);

    const simkit::Json journal = Finish();
    std::vector<long long> left;
    for (const simkit::Json& record : journal["records"].Items()) left.push_back(record["id"].AsInt());
    const std::vector<long long> expected = {1, 5};
    EXPECT_EQ(left, expected);
}

// 1100 ids go out as two commands of 1038 and 62.
TEST_F(LinkTest, ListedDeleteSplitsLongListsIntoPackets) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    std::vector<uint32_t> ids(1100);
    for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = 1000 + i;
    ASSERT_EQ(KSCDeleteRecordDataEx(handle_, KSC_APP_MEMO, ids.data(), 1100), 1u) << std::hex << Error();
    const simkit::Json journal = Finish();
    std::vector<size_t> perPacket;
    for (const simkit::Json& command : journal["commands"].Items())
        if (command.Has("ids")) perPacket.push_back(command["ids"].size());
    const std::vector<size_t> expected = {1038, 62};
    EXPECT_EQ(perPacket, expected);
}

// Memo, contact, memo seeds give the memos ids 1 and 3, and 1100 deleted ids from 500 to 1599 are
// registered.
TEST_F(LinkTest, SyncListsAndCleanUp) {
    std::vector<std::string> options = {"--seed",
                                        Seed(0x0300, std::string("\x01T\0B\0", 5)),
                                        "--seed",
                                        Seed(0x0200, std::string("\x01"
                                                                 "A\0B\0C\0D\0",
                                                                 9)),
                                        "--seed",
                                        Seed(0x0300, std::string("\x01U\0V\0", 5))};
    for (int id = 500; id < 1600; ++id) {
        options.push_back("--deleted-id");
        options.push_back(std::to_string(id));
    }
    ASSERT_NO_FATAL_FAILURE(Connect(options));
    Heap heap(KSCHeapCreate());

    uint32_t* ids = nullptr;
    uint32_t count = 0;
    // The placeholders 1 and 9 show that the call overwrites the outputs it does not fill with
    // null and 0.
    uint32_t* others[2] = {reinterpret_cast<uint32_t*>(1), reinterpret_cast<uint32_t*>(1)};
    uint32_t otherCounts[2] = {9, 9};
    ASSERT_EQ(KSCGetAllSyncRecordList(handle_, KSC_APP_MEMO, heap.get(), &ids, &count, &others[0], &otherCounts[0],
                                      &others[1], &otherCounts[1]),
              1u)
        << std::hex << Error();
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 3u);
    EXPECT_EQ(others[0], nullptr);
    EXPECT_EQ(others[1], nullptr);
    EXPECT_EQ(otherCounts[0], 0u);
    EXPECT_EQ(otherCounts[1], 0u);

    uint32_t* deleted = nullptr;
    uint32_t deletedCount = 0;
    ASSERT_EQ(KSCGetDeletedSyncRecordList(handle_, KSC_APP_MEMO, heap.get(), &deleted, &deletedCount), 1u)
        << std::hex << Error();
    ASSERT_EQ(deletedCount, 1100u) << "two packets of ids";
    for (uint32_t i = 0; i < deletedCount; ++i) ASSERT_EQ(deleted[i], 500 + i);

    // A null heap fails, and the journal confirms it sends nothing.
    EXPECT_EQ(KSCGetDeletedSyncRecordList(handle_, KSC_APP_MEMO, nullptr, &deleted, &deletedCount), 0u);

    // Through the worker: the deleted list goes to the last two of the six outputs.
    uint32_t* outs[3] = {};
    // The preset 7s show that each count is written.
    uint32_t counts[3] = {7, 7, 7};
    ASSERT_EQ(KSCGetSyncRecordListEx(handle_, KSC_APP_MEMO, 4, heap.get(), &outs[0], &counts[0], &outs[1], &counts[1],
                                     &outs[2], &counts[2]),
              1u);
    EXPECT_EQ(outs[0], nullptr);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 0u);
    ASSERT_EQ(counts[2], 1100u);
    EXPECT_EQ(outs[2][1099], 1599u);

    // After the memo clean-up and the clean-up of all contacts, the memo sync list comes back
    // empty.
    ASSERT_EQ(KSCCleanUpSyncState(handle_, KSC_APP_MEMO, 1), 1u) << std::hex << Error();
    ASSERT_EQ(KSCCleanUpAllSyncState(handle_, KSC_APP_CONTACTS), 1u) << std::hex << Error();
    ASSERT_EQ(
        KSCGetAllSyncRecordList(handle_, KSC_APP_MEMO, heap.get(), &ids, &count, nullptr, nullptr, nullptr, nullptr),
        1u);
    EXPECT_EQ(count, 0u) << "nothing left to synchronise";
    // This clears the deleted list, so the next read returns none.
    ASSERT_EQ(KSCCleanUpDeleteRecordListGX(handle_), 1u);
    ASSERT_EQ(KSCGetDeletedSyncRecordList(handle_, KSC_APP_MEMO, heap.get(), &deleted, &deletedCount), 1u);
    EXPECT_EQ(deletedCount, 0u);

    const simkit::Json journal = Finish();
    // One 0x23 command returns all 1100 deleted ids. The two clean-ups are the two 0x34 commands.
    const std::vector<std::string> commands = {"0x01", "0x02", "0x22", "0x23", "0x23", "0x34",
                                               "0x34", "0x22", "0x33", "0x23", "0x04"};
    EXPECT_EQ(Commands(journal), commands) << "the null heap sends nothing";
    EXPECT_EQ(journal["commands"][5]["data"].AsString(), journal["commands"][6]["data"].AsString())
        << "both clean-ups put the same packet on the line";
}

// The sync time is read from the system information without a command; setting it sends 0x14 with
// the 14 digits.
TEST_F(LinkTest, SyncTimeComesFromTheSystemInformationAndCanBeSet) {
    ASSERT_NO_FATAL_FAILURE(Connect({"--clock", "20011231235958"}));
    char text[16] = {};
    ASSERT_EQ(KSCGetSyncTime(handle_, text, sizeof text), 1u) << std::hex << Error();
    EXPECT_STREQ(text, "20011231235958");
    // A buffer must hold at least 16 bytes: 16 works, 15 gives KSC_ERR_BUFFER_TOO_SMALL.
    EXPECT_EQ(KSCGetSyncTime(handle_, text, 15), 0u);
    EXPECT_EQ(Error(), KSC_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(KSCGetSyncTime(handle_, nullptr, 16), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);
    // Four digits are refused before any traffic; 14 are accepted.
    EXPECT_EQ(KSCSetSyncTime(handle_, "2002"), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_PARAM);

    ASSERT_EQ(KSCSetSyncTime(handle_, "20020304050607"), 1u) << std::hex << Error();
    ASSERT_EQ(KSCGetSyncTimeEx(handle_, text, sizeof text), 1u);
    // The time just set is returned, still without traffic.
    EXPECT_STREQ(text, "20020304050607");
    const simkit::Json journal = Finish();
    const std::vector<std::string> commands = {"0x01", "0x02", "0x14", "0x04"};
    EXPECT_EQ(Commands(journal), commands) << "getting the time sends nothing";
    EXPECT_EQ(journal["commands"][2]["data"].AsString(), "20020304050607");
    EXPECT_EQ(journal["sync_time"].AsString(), "20020304050607");
}

// The valid flag is cleared and the port is opened without Link, so no system information exists
// for this process.
TEST_F(LinkTest, SyncTimeNeedsTheSystemInformation) {
    KSRVINFO* shared = nullptr;
    KSRVGetStructHandle(&shared);
    shared->dwSysInfoValid = 0;  // as in a process that never read it
    StartSim();
    ASSERT_NO_FATAL_FAILURE(Open());
    char text[16] = {};
    EXPECT_EQ(KSCGetSyncTime(handle_, text, sizeof text), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_HANDLE);
    Heap heap(KSCHeapCreate());
    KSCSYSINFOGX gx;
    // The 0xEE fill shows that the failed call still zeroes the record: size 0 and no entries.
    std::memset(&gx, 0xEE, sizeof gx);
    EXPECT_EQ(KSCGetSystemInfoGX(handle_, heap.get(), &gx), 0u);
    EXPECT_EQ(Error(), KSC_ERR_INVALID_HANDLE);
    EXPECT_EQ(gx.dwSize, 0u);
    EXPECT_EQ(gx.lpEntries, nullptr);
    // No connection was made, so only the port is closed.
    Finish(false);
}

}  // namespace

#pragma once
// The organizer's command-line options: personality, framing, records, faults.
#include <cstdint>
#include <string>
#include <vector>

#include "faults.hpp"
#include "organizer_timings.hpp"

namespace sim {

enum class Personality { Rv, Dm208, Dm126, Gx1, Gx2 };
enum class JexPath { Docking, Infrared };

struct SeedRecord {
    uint16_t app;
    std::string hex;  // slot bytes, without the id
};

struct GxEntry {
    uint16_t app;
    uint8_t byte;
};

struct Options {
    Personality personality = Personality::Rv;
    JexPath path = JexPath::Docking;
    std::string linkFile;
    std::string recordFile;
    std::string replayFile;  // a session recording to play back instead of a personality
    long announceMs = 0;     // 0: the personality's default
    long byteTimeoutMs = kOrganizerTimings.byteTimeoutMs;
    bool pace = false;
    unsigned paceRate = 0;  // 0: follow the rate the PC set
    FaultPlan faults;
    std::vector<Fault> faultList;

    // RV organizer
    uint16_t model = 0x9200;
    uint16_t infoWord = 0;
    uint8_t infoByte4 = 0;
    uint8_t infoByte5 = 0;
    std::string clock = "20000101000000";
    uint16_t gxWord = 0;
    std::vector<GxEntry> gxEntries;
    uint16_t firstId = 1;
    std::vector<SeedRecord> seeds;
    std::vector<uint16_t> deletedIds;
    std::string unlockCode;
    bool unlockChecked = false;
    size_t backupSize = 5000;
    bool backupOfRecords = false;  // the backup image carries the records; a restore brings them back
    long busyMs = kOrganizerTimings.busyMs;
    long sessionIdleMs = kOrganizerTimings.sessionIdleMs;  // 0: a link never lapses

    // JEX organizer
    std::string systemInfo;  // empty: the personality's default for systemInfoKind
    std::string systemInfoKind = "accepted";
    std::string categories = "Business,Personal,Family,~,~,~,~,~,~,~,~,~,OTHERS";
    bool memoryOk = true;
    bool downloadOk = true;
    std::string errorReply = "NG XPROT 00";
    bool sameFileAll = false;
    std::vector<std::string> sameFiles;
    std::string startBlock = "JEX START";

    bool showVersion = false;  // --version: print the version and end
};

// Parses the command line; on failure prints the reason and the usage to standard error and
// returns false. Sets showHelp for --help.
bool ParseOptions(int argc, char** argv, Options& out, bool& showHelp);
void PrintUsage();
const char* PersonalityName(Personality personality);
bool IsJex(Personality personality);
// 0 for the DM models, 1 and 2 for the GX classes.
int JexClass(Personality personality);

}  // namespace sim

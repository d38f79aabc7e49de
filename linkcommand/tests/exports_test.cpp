// The dynamic symbol table of KSRvCmnd.so holds exactly the library's entry points.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// This is every name the library may export. The test fails on a missing name and on any extra
// defined, visible symbol, so a new entry point must be added here. Names such as "Commad" are
// spelled as the library exports them.
const std::set<std::string> kEntryPoints = {
    // Port and connection commands
    "KSCOpenPort",
    "KSCClosePort",
    "KSCGetConfig",
    "KSCSetConfig",
    "KSCSetBaudRate",
    "KSCWaitConnection",
    "KSCCloseConnection",
    "KSCBreak",
    "KSCGetLastError",
    "KSCSetLastError",
    "KSCGetVersion",
    "KSCGetDriverCount",
    "KSCGetSystemInfo",
    "KSCUnlockTerm",
    // Record and sync commands
    "KSCPutRecordData",
    "KSCGetRecordData",
    "KSCDeleteRecordData",
    "KSCDeleteAllRecordData",
    "KSCGetAllSyncRecordList",
    "KSCGetDeletedSyncRecordList",
    "KSCCleanUpSyncState",
    "KSCCleanUpAllSyncState",
    "KSCGetSyncTime",
    "KSCSetSyncTime",
    "KSCPutRecordDataEx",
    "KSCGetRecordDataEx",
    "KSCDeleteRecordDataEx",
    "KSCGetSyncRecordListEx",
    "KSCGetDeletedSyncRecordListEx",
    "KSCCleanUpSyncStateEx",
    "KSCGetSyncTimeEx",
    "KSCSetSyncTimeEx",
    "KSRVCheckAppliName",
    "KSRVGetRecordTypeListCommad",
    "KSRVSetRecordTypeListCommad",
    "KSRVCheckProcClass",
    "KSRVExecCommand",
    "KSRVExecReplyCommand",
    "KSRVExecReplyPacket",
    "KSRVClearRecvInfo",
    // GX extension commands and their workers
    "KSCGetSystemInfoGX",
    "KSCGetRecordDataGX",
    "KSCGetSyncRecordDataGX",
    "KSCPutRecordDataGX",
    "KSCDeleteRecordDataGX",
    "KSCCleanUpDeleteRecordListGX",
    "KSCBackUpAllDataGX",
    "KSCRestoreAllDataGX",
    "KSRVGetSystemInfoGX",
    "KSRVGetRecordDataGX",
    "KSRVGetSyncRecordDataGX",
    "KSRVCleanUpDeleteRecordListGX",
    "KSRVBackUpAllDataGX",
    "KSRVRestoreAllDataGX",
    // Driver loading and the forwarding entries
    "LoadDrivers",
    "LoadAllDrivers",
    "AddDriver",
    "CreateDriver",
    "RemoveDriver",
    "FreeDrivers",
    "KSPGetDriverCount",
    "KSPOpenPort",
    "KSPClosePort",
    "KSPSetBaudRate",
    "KSPPortInitialize",
    "KSPBreakComm",
    "KSPSetConfig",
    "KSPGetConfig",
};

// Names of the defined, visible symbols in an ELF64 file's dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    // Reads the whole file into memory. The ELF header, section and symbol structures below are
    // read in place from this buffer.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> image{std::istreambuf_iterator<char>(in), {}};
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
    // Checks that the file holds at least a full ELF64 header, starts with the ELF magic and is of
    // the 64-bit class.
    EXPECT_GE(image.size(), sizeof(Elf64_Ehdr));
    EXPECT_EQ(std::memcmp(header->e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(header->e_ident[EI_CLASS], ELFCLASS64);
    // The section header table starts e_shoff bytes into the file and holds e_shnum entries.
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
    std::set<std::string> names;
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // A dynamic symbol section's sh_link gives the index of its string table, and each st_name
        // is a byte offset into that table.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
        const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        // Index 0 of an ELF symbol table is the reserved null symbol, so the scan starts at 1.
        for (size_t s = 1; s < count; ++s) {
            const Elf64_Sym& symbol = symbols[s];
            const int binding = ELF64_ST_BIND(symbol.st_info);
            // A symbol counts as exported only if it is defined in this file, has default
            // visibility, and has global, weak or GNU-unique binding. Imports and local or hidden
            // symbols are skipped.
            if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_VISIBILITY(symbol.st_other) != STV_DEFAULT ||
                (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE))
                continue;
            // The name is read as a zero-terminated string starting at its offset in the string
            // table.
            names.insert(image.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

TEST(Exports, DynamicSymbolTableHoldsExactlyTheEntryPoints) {
    // COMMAND_LIBRARY_PATH is a macro that must be defined when this test is compiled.
    const std::set<std::string> exported = DefinedDynamicSymbols(COMMAND_LIBRARY_PATH);
    // The two passes report separately: "missing" for a listed name that is not exported, and
    // "leaked" for an export that is not listed.
    for (const std::string& name : kEntryPoints) EXPECT_TRUE(exported.count(name)) << "missing " << name;
    for (const std::string& name : exported) EXPECT_TRUE(kEntryPoints.count(name)) << "leaked " << name;
}

}  // namespace

// The protocol log: switched on by "LogOutput.INI", one dated file, one line per packet.
// Logging never fails an operation; a line that cannot be written is lost.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "internal.hpp"
#include "log_format.hpp"
#include "platform/ini.hpp"
#include "platform/paths.hpp"

namespace {

constexpr const char* kSettingsFile = "LogOutput.INI";

// The column header goes into the first log block of the process only.
std::atomic<bool> g_headerWritten{false};

// tm counts years from 1900 and months from 0, hence the +1900 and +1. The millisecond is the
// epoch count modulo 1000, so an epoch count ending in 123 ms gives 123.
ksrv::LogTime LocalNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,       local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(ms)};
}

// The copy includes the terminating NUL and comes from KSRVMalloc, so its owner frees it with
// KSRVFree; the result is nullptr if the allocation fails.
char* CopyText(const std::string& text) {
    auto* copy = static_cast<char*>(KSRVMalloc(static_cast<uint32_t>(text.size() + 1)));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Appends to a log file; `create` is false for lines, which go only into an existing file.
void Append(const char* path, const std::string& text, bool create) {
    if (path == nullptr || text.empty()) return;
    // "r+b" fails on a missing file, so only CreateLogFile creates one. That mode also opens at
    // offset 0, so without the seek the line would overwrite the start of the file.
    std::FILE* file = std::fopen(path, create ? "ab" : "r+b");
    if (file == nullptr) return;
    if (std::fseek(file, 0, SEEK_END) == 0) std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

}  // namespace

namespace ksrv {

// A null pszLogPath means logging is off for the port. dwWritten bounds LogLine's dump of bytes
// that are not a packet.
void WriteLogLine(KSP_COMM* port, const uint8_t* packet, uint32_t length, uint32_t type, uint32_t code) {
    if (port == nullptr || port->pszLogPath == nullptr || packet == nullptr) return;
    Append(port->pszLogPath, LogLine(LocalNow(), packet, length, type, code, Info().link.dwWritten), false);
}

}  // namespace ksrv

extern "C" {

// A '/' is added only when it is missing, so "dir" and "dir/" both give "dir/LogOutput.INI". The
// path is returned only if the file opens, as a KSRVMalloc copy.
SUITE_EXPORT char* KSRVFindLogConfigFile(const char* directory) {
    return ksrv::Guard([&]() -> char* {
        std::string path;
        if (directory != nullptr) {
            path = directory;
            if (!path.empty() && path.back() != '/') path += '/';
            path += kSettingsFile;
        } else {
            path = platform::SettingsFilePath(kSettingsFile);
        }
        if (!std::ifstream(path).is_open()) return nullptr;
        return CopyText(path);
    });
}

SUITE_EXPORT uint32_t KSRVGetOutputLogLevel(const char* directory) {
    return ksrv::Guard([&]() -> uint32_t {
        char* file = KSRVFindLogConfigFile(directory);
        if (file == nullptr) return 0;
        // The default is 0, so a missing file or a missing key both mean logging is off.
        int level = platform::ReadProfileInt("Output Log", "Level", 0, file);
        KSRVFree(file);
        return static_cast<uint32_t>(level);
    });
}

SUITE_EXPORT uint32_t GetLogFilePath(char* buffer, uint32_t size) {
    return ksrv::Guard([&]() -> uint32_t {
        if (KSRVGetOutputLogLevel(nullptr) == 0) return 0;
        std::string folder = platform::LogFolder() + "/";
        // The copy includes the NUL, so size must exceed the text length: a 10-character folder
        // needs 11 bytes.
        if (buffer == nullptr || size <= folder.size()) return 0;
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        return 1;
    });
}

SUITE_EXPORT void CreateLogFile(KSP_COMM* port) {
    ksrv::Guard(port, [&] {
        if (port == nullptr) return;
        // The old path is freed first so a repeated call does not leak. With logging off the path
        // stays null, and later log writes for this port do nothing.
        KSRVFree(port->pszLogPath);
        port->pszLogPath = nullptr;
        if (KSRVGetOutputLogLevel(nullptr) == 0) return;
        std::string folder = platform::LogFolder();
        platform::MakeFolders(folder);
        port->pszLogPath = CopyText(folder + "/" + ksrv::LogFileName(LocalNow()));
        // exchange returns false to exactly one caller in the process, so only that port's file
        // gets the column header.
        bool first = !g_headerWritten.exchange(true);
        Append(port->pszLogPath, ksrv::LogOpeningBlock(first), true);
    });
}

SUITE_EXPORT void WriteLogFile(KSP_COMM* port, const uint8_t* packet, uint32_t type, uint32_t code) {
    ksrv::Guard(port, [&] {
        if (packet == nullptr) return;
        uint32_t length = ksrv::Info().link.dwWritten;
        // SOH and STX packets take their length from the data length field at offset 3 plus the
        // overhead; other bytes use the last write count.
        if (packet[0] == KSRV_SOH || packet[0] == KSRV_STX) length = ksrv::ReadLE16(packet + 3) + KSRV_PACKET_OVERHEAD;
        ksrv::WriteLogLine(port, packet, length, type, code);
    });
}

SUITE_EXPORT void KSRVPacketLog(KSP_COMM* port, const uint8_t* packet, uint32_t length, uint32_t result) {
    ksrv::Guard(port, [&] {
        if (port == nullptr) return;
        ksrv::WriteLogLine(port, packet, length, KSRV_LOG_RECV, result == 1 ? 0 : port->dwError);
    });
}

SUITE_EXPORT void PacketLog(const uint8_t* packet, uint32_t length) {
    ksrv::Guard([&] {
        KSC_COMM* current = ksrv::Info().pCurrent;
        if (packet == nullptr || current == nullptr || current->pPort == nullptr) return;
        // Writes a bare hex dump, with no time or type columns, into the file of the current
        // record's port.
        Append(current->pPort->pszLogPath, ksrv::PacketDumpLine(packet, length), false);
    });
}

}  // extern "C"

#pragma once
// rvtool's command line: a subcommand, its operands and the options, in any order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rvtool {

struct Invocation {
    std::string command;                 // info, list, export, backup, restore, time, delete, snapshot, snapshots, undo
    std::vector<std::string> operands;   // what follows the command
    std::optional<std::string> port;     // --port
    uint32_t waitSeconds = 30;           // --wait
    std::optional<std::string> output;   // -o / --output
    std::optional<std::string> setTime;  // --set
    std::optional<int> keep;             // --keep: snapshots kept per organizer
    std::optional<std::string> record;   // --record: the serial session's recording
    bool json = false;
    bool yes = false;
    bool all = false;
    bool help = false;
    bool version = false;
};

// Nothing, with the reason, for a command line rvtool cannot use (the --ui option has been
// taken out before).
std::optional<Invocation> ParseCommandLine(const std::vector<std::string>& args, std::string* error);

}  // namespace rvtool

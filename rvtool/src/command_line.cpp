// Parsing rvtool's command line.
#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace rvtool {

namespace {

// `ParseCommandLine` accepts only these ten subcommands, except when --help or --version was
// given.
constexpr std::array<std::string_view, 10> kCommands = {"info", "list",   "export",   "backup",    "restore",
                                                        "time", "delete", "snapshot", "snapshots", "undo"};
// The longest wait a person would ask for: a day.
constexpr unsigned long kLongestWaitSeconds = 86400;
// As many snapshots as the downloader's setting allows.
constexpr unsigned long kMostSnapshotsKept = 1000;

// A whole number from 1 to `most`, or nothing.
std::optional<unsigned long> Count(const std::string& text, unsigned long most) {
    // The six-digit limit keeps `std::stoul` from throwing out_of_range. Empty text, a sign or a
    // blank is refused before `stoul` ever sees it.
    if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), ::isdigit)) return std::nullopt;
    unsigned long value = std::stoul(text);
    // With most = 86400, "86400" passes, while "86401" and "0" give nothing.
    if (value == 0 || value > most) return std::nullopt;
    return value;
}

// "--name=value" or "--name value" (and "-o value"): the value, or nothing when the argument
// is another option. Advances i past a separate value.
std::optional<std::string> ValueOf(const std::vector<std::string>& args, size_t& i, std::string_view name,
                                   std::string_view shortName, bool* missing) {
    const std::string& arg = args[i];
    // "--port=COM3" yields "COM3" and "--port=" yields an empty string. The '=' must follow the
    // name directly, so "--portx" does not match.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    if (arg == name || (!shortName.empty() && arg == shortName)) {
        // When the name is the last argument, *missing is set so that the caller reports a missing
        // value instead of an unknown option.
        if (i + 1 >= args.size()) {
            *missing = true;
            return std::nullopt;
        }
        // The next argument is taken as the value even when it starts with '-'. i moves past it so
        // it is not read again as the command or an operand.
        return args[++i];
    }
    return std::nullopt;
}

}  // namespace

// Makes one pass over args. Any argument that starts with '-' and is longer than one character is
// an option until "--" is seen. The first other argument is the command and the rest are operands,
// so options may come before or after the command. A lone "-" is an operand.
std::optional<Invocation> ParseCommandLine(const std::vector<std::string>& args, std::string* error) {
    Invocation inv;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            // Reset for each argument. A `ValueOf` call that does not match leaves it alone, so
            // only the option whose name matched can set it.
            bool missing = false;
            if (auto value = ValueOf(args, i, "--port", "", &missing)) {
                inv.port = *value;
            } else if (auto wait = ValueOf(args, i, "--wait", "", &missing)) {
                // --wait accepts 1 to 86400 seconds, so the cast to uint32_t below cannot
                // overflow.
                std::optional<unsigned long> seconds = Count(*wait, kLongestWaitSeconds);
                if (!seconds) {
                    *error = "--wait takes a number of seconds from 1 to " + std::to_string(kLongestWaitSeconds);
                    return std::nullopt;
                }
                inv.waitSeconds = static_cast<uint32_t>(*seconds);
            } else if (auto keep = ValueOf(args, i, "--keep", "", &missing)) {
                std::optional<unsigned long> count = Count(*keep, kMostSnapshotsKept);
                if (!count) {
                    *error = "--keep takes a number of snapshots from 1 to " + std::to_string(kMostSnapshotsKept);
                    return std::nullopt;
                }
                // `Count` caps the value at 1000, so it fits in an int.
                inv.keep = static_cast<int>(*count);
            } else if (auto output = ValueOf(args, i, "--output", "-o", &missing)) {
                inv.output = *output;
            } else if (auto record = ValueOf(args, i, "--record", "", &missing)) {
                // "--record=" yields an empty value and is refused here. The other valued options
                // accept an empty value and leave it to the subcommands.
                if (record->empty()) {
                    *error = "--record needs a file name";
                    return std::nullopt;
                }
                inv.record = *record;
            } else if (auto set = ValueOf(args, i, "--set", "", &missing)) {
                inv.setTime = *set;
            } else if (missing) {
                *error = "option " + arg + " needs a value";
                return std::nullopt;
            } else if (arg == "--json") {
                inv.json = true;
            } else if (arg == "--yes" || arg == "-y") {
                inv.yes = true;
            } else if (arg == "--all") {
                inv.all = true;
            } else if (arg == "--help" || arg == "-h") {
                inv.help = true;
            } else if (arg == "--version") {
                inv.version = true;
            } else if (arg.rfind("--ui=", 0) == 0) {
                *error = "unknown user interface \"" + arg.substr(5) + "\" (batch or terminal)";
                return std::nullopt;
            } else {
                *error = "unknown option " + arg;
                return std::nullopt;
            }
            continue;
        }
        if (inv.command.empty())
            inv.command = arg;
        else
            inv.operands.push_back(arg);
    }
    // Help and version skip the command checks, so they succeed with no command or with an unknown
    // one.
    if (inv.help || inv.version) return inv;
    if (inv.command.empty()) {
        *error = "no command given";
        return std::nullopt;
    }
    if (std::find(kCommands.begin(), kCommands.end(), inv.command) == kCommands.end()) {
        *error = "unknown command \"" + inv.command + "\"";
        return std::nullopt;
    }
    return inv;
}

}  // namespace rvtool

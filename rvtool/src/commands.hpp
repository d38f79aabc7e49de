#pragma once
// The subcommands of rvtool. Each returns the exit status: 0 done, 1 failed (the reason on
// standard error), 2 bad usage.
#include "command_line.hpp"
#include "port_choice.hpp"

namespace ui {
class Ui;
}

namespace rvtool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct CommandContext {
    const Invocation& invocation;
    ui::Ui& ui;
};

int RunInfo(const CommandContext& context);
int RunTime(const CommandContext& context);
int RunList(const CommandContext& context);
int RunExport(const CommandContext& context);
int RunDelete(const CommandContext& context);
int RunBackup(const CommandContext& context);
int RunRestore(const CommandContext& context);
int RunSnapshot(const CommandContext& context);
int RunSnapshots(const CommandContext& context);
int RunUndo(const CommandContext& context);
// restore of a snapshot folder or a snapshot's name; nothing when the operand names neither.
std::optional<int> RunSnapshotRestore(const CommandContext& context, const std::string& operand);

// Shared by the subcommands: the reason of a failure on standard error.
int Fail(const std::string& reason);
int Usage(const std::string& reason);
// A JSON string literal; control bytes as \u00XX, every other byte as it is.
std::string JsonString(const std::string& text);
// The port of the invocation, or a failure reported.
std::optional<PortChoice> PortOf(const Invocation& invocation);

}  // namespace rvtool

// snapshot, snapshots, undo and the restore of a snapshot: the organizer's backups kept in
// the state folder, with the load map of their time.
#include <algorithm>
#include <iomanip>
#include <sstream>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "commands.hpp"
#include "file_io.hpp"
#include "link_session.hpp"
#include "loadstate/applications.hpp"
#include "loadstate/organizer_key.hpp"
#include "loadstate/snapshots.hpp"
#include "loadstate/state_folder.hpp"
#include "platform/ini.hpp"
#include "platform/paths.hpp"

namespace rvtool {

using namespace loadstate;

namespace {

// The downloader's setting when --keep is not given: [Load] SnapshotsKept of Porter.ini.
int KeptByDefault() {
    // The value read, with 10 passed to the reader as its default, is clamped to 1..1000. A
    // setting of 0 or below becomes 1, and 5000 becomes 1000.
    int kept = platform::ReadProfileInt("Load", "SnapshotsKept", 10, platform::SettingsFilePath("Porter.ini"));
    return std::clamp(kept, 1, 1000);
}

// "20261217-230501-2" as "2026-12-17 23:05:01".
std::string ShownTime(const std::string& stamp) {
    // Stamps shorter than 15 characters are returned unchanged, so the substrings below never
    // start past the end. The dash at index 8 is skipped, and anything after index 14, such as the
    // "-2", is dropped.
    if (stamp.size() < 15) return stamp;
    return stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) + " " + stamp.substr(9, 2) + ":" +
           stamp.substr(11, 2) + ":" + stamp.substr(13, 2);
}

// The applications a Load wrote to; a snapshot taken by hand is of the whole organizer.
std::string ApplicationsText(const std::vector<uint16_t>& applications) {
    if (applications.empty()) return "all";
    std::string text;
    // Names are joined by commas with no blank. The first name gets no comma because text is still
    // empty when it is added.
    for (uint16_t code : applications) text += (text.empty() ? "" : ",") + ApplicationName(code);
    return text;
}

// One array, newest first, for programs: the table's columns by name, and a damaged
// snapshot's reason.
std::string SnapshotsJson(const std::vector<SnapshotInfo>& snapshots) {
    std::ostringstream out;
    out << "[";
    for (size_t i = 0; i < snapshots.size(); ++i) {
        const SnapshotInfo& s = snapshots[i];
        // Objects after the first are preceded by ",\n " so that each starts on its own line.
        // Every string value goes through JsonString.
        out << (i ? ",\n " : "") << "{\"name\": " << JsonString(s.name)
            << ", \"organizer\": " << JsonString(s.organizer) << ", \"damaged\": " << (s.damaged ? "true" : "false");
        // A damaged snapshot carries only name, organizer, damaged and reason. Time, model,
        // applications, a bare numeric size and the Load outcome under "counts" are written only
        // for readable ones.
        if (s.damaged)
            out << ", \"reason\": " << JsonString(s.reason);
        else
            out << ", \"time\": " << JsonString(ShownTime(s.time)) << ", \"model\": " << JsonString(ModelText(s.model))
                << ", \"applications\": " << JsonString(ApplicationsText(s.applications))
                << ", \"size\": " << s.imageSize << ", \"counts\": " << JsonString(s.outcome);
        out << "}";
    }
    // An empty list still prints "[]" and a newline.
    out << "]\n";
    return out.str();
}

// False both when stat fails, as for a missing path or no permission, and when the path exists but
// is not a directory.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The snapshot an operand of restore names: a snapshot folder, or a name as listed. Nothing
// when it names neither (it is then an image file).
std::optional<std::string> SnapshotFolderOf(const std::string& operand) {
    // An existing folder wins over any snapshot name and is returned as a full path.
    if (IsFolder(operand)) return platform::FullPath(operand);
    struct stat info {};
    // Any other existing path, such as an image file, is not treated as a snapshot even if a
    // snapshot of the same name exists.
    if (stat(operand.c_str(), &info) == 0) return std::nullopt;
    // Only an operand that exists nowhere as a path is looked up as a listed name. An empty
    // result, or one that is not a folder, gives nothing.
    std::string named = SnapshotPathOf(operand);
    if (!named.empty() && IsFolder(named)) return named;
    return std::nullopt;
}

// Asks (unless --yes), then restores the snapshot over a link of its own, onto the organizer
// it was taken of.
int RestoreFromSnapshot(const CommandContext& context, const PortChoice& port, const SnapshotInfo& snapshot) {
    const Invocation& inv = context.invocation;
    // Checked here as well because RunUndo reaches this function without RunSnapshotRestore's own
    // check.
    if (snapshot.damaged) return Fail(snapshot.name + " is damaged (" + snapshot.reason + "); nothing was sent");
    // The last Load's counts are quoted in the question only when the snapshot recorded them.
    std::string after = snapshot.outcome.empty() ? "" : "; the Load after it: " + snapshot.outcome;
    // Without --yes, any answer other than yes fails here, before any port is opened.
    if (!inv.yes && !Confirm("Restore snapshot " + snapshot.name + " (model " + ModelText(snapshot.model) + ", taken " +
                             ShownTime(snapshot.time) + after + ")? Everything on the organizer is replaced."))
        return Fail("nothing restored");
    // The wait is given in seconds and passed in milliseconds, so 30 becomes 30000. The restore
    // runs with a progress view titled "rvtool restore".
    Outcome outcome =
        RunOnLink(context.ui, port, inv.waitSeconds * 1000, {true, "rvtool restore"}, [&](LinkSession& session) {
            // The live organizer's key is compared with the one stored in the snapshot before a
            // single block is sent.
            std::string organizer = OrganizerKey(session.SystemInfo());
            // Its map belongs to the organizer it was taken of; another one takes the image alone.
            if (organizer != snapshot.organizer)
                return Outcome{false, "the snapshot is of organizer " + snapshot.organizer + ", this one is " +
                                          organizer + "; nothing was sent (restore " + snapshot.path +
                                          "/backup.img to put the image alone on it)"};
            // BlockWork gives the restore the session's cancel check and a progress line of the
            // form "Restoring: block N of M".
            LinkOutcome restored = RestoreSnapshot(session.Handle(), snapshot, BlockWork(session, "Restoring: block "));
            return Outcome{restored.ok, restored.reason};
        });
    // Carries either the link's error or the organizer-mismatch message built above.
    if (!outcome.ok) return Fail(outcome.message);
    std::cerr << "rvtool: restored snapshot " << snapshot.name << "\n";
    return kExitOk;
}

}  // namespace

int RunSnapshot(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    // Rejects operands before a port is chosen or opened.
    if (!inv.operands.empty()) return Usage("snapshot takes no operands");
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;
    SnapshotResult result;
    Outcome outcome =
        RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {true, "rvtool snapshot"}, [&](LinkSession& session) {
            SnapshotRequest request;
            request.organizer = OrganizerKey(session.SystemInfo());
            request.model = session.SystemInfo().dwModelCode;
            // When --keep is given, it overrides the Porter.ini setting.
            request.keep = inv.keep.value_or(KeptByDefault());
            request.work = BlockWork(session, "Backing up: block ");
            // The result is filled on RunOnLink's worker thread. RunOnLink joins that thread
            // before it returns, so reading the result afterwards is ordered.
            result = TakeSnapshot(session.Handle(), request);
            return Outcome{result.ok, result.reason};
        });
    if (!outcome.ok) return Fail(outcome.message);
    // The name shown is read back from the folder just written, not taken from the result.
    std::cerr << "rvtool: snapshot " << ReadSnapshot(result.path).name << " taken (" << result.path << ")\n";
    return kExitOk;
}

int RunSnapshots(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    if (inv.operands.size() > 1) return Usage("snapshots takes at most one organizer");
    std::string organizer = inv.operands.empty() ? "" : inv.operands[0];
    // The operand is checked with IsSafeName before it is used to look up snapshots. With no
    // operand, an empty name is passed on.
    if (!organizer.empty() && !IsSafeName(organizer)) return Usage("\"" + organizer + "\" is not an organizer's name");
    std::vector<SnapshotInfo> snapshots = ListSnapshots(organizer);
    // JSON output is written even for an empty list. The table path instead reports the empty
    // folder on standard error, and both exit successfully.
    if (inv.json) {
        std::cout << SnapshotsJson(snapshots) << std::flush;
        return kExitOk;
    }
    if (snapshots.empty()) {
        std::cerr << "rvtool: no snapshots in " << SnapshotsRoot() << (organizer.empty() ? "" : "/" + organizer)
                  << "\n";
        return kExitOk;
    }
    // The name column is at least 4 wide so the "NAME" header fits, and it widens to the longest
    // name. Names of up to 17 characters give a width of 17.
    size_t nameWidth = 4;
    for (const SnapshotInfo& s : snapshots) nameWidth = std::max(nameWidth, s.name.size());
    // The header's gaps match the widths 19, 6, 13 and 8 used below, each followed by two blanks.
    std::cout << std::left << std::setw(static_cast<int>(nameWidth)) << "NAME"
              << "  TIME                 MODEL   APPLICATIONS   SIZE      LOAD\n";
    for (const SnapshotInfo& s : snapshots) {
        // std::left stays set on the stream, so every later setw field is padded on the right.
        std::cout << std::left << std::setw(static_cast<int>(nameWidth)) << s.name << "  ";
        if (s.damaged) {
            // A damaged row shows its reason in place of all the other columns.
            std::cout << "damaged: " << s.reason << "\n";
            continue;
        }
        // setw pads but never truncates. An applications list longer than 13 characters pushes the
        // later columns right.
        std::cout << std::setw(19) << ShownTime(s.time) << "  " << std::setw(6) << ModelText(s.model) << "  "
                  << std::setw(13) << ApplicationsText(s.applications) << "  " << std::setw(8) << s.imageSize << "  "
                  << (s.outcome.empty() ? "-" : s.outcome) << "\n";
    }
    return kExitOk;
}

int RunUndo(const CommandContext& context) {
    const Invocation& inv = context.invocation;
    if (!inv.operands.empty()) return Usage("undo takes no operands (rvtool restore SNAPSHOT restores another one)");
    // Nobody to ask: a script must say so with --yes.
    if (!inv.yes && !isatty(STDIN_FILENO))
        return Fail(
            "undo replaces everything on the organizer and there is no terminal to ask on; give --yes to "
            "undo without a question; nothing was changed");
    std::optional<PortChoice> port = PortOf(inv);
    if (!port) return kExitFailed;
    std::string organizer;
    // The first link has no progress view and only learns the organizer's key. It is closed, and
    // RestoreFromSnapshot then waits for a second link of its own.
    Outcome identified = RunOnLink(context.ui, *port, inv.waitSeconds * 1000, {}, [&](LinkSession& session) {
        organizer = OrganizerKey(session.SystemInfo());
        return Outcome{};
    });
    if (!identified.ok) return Fail(identified.message);
    // Only this organizer's snapshots are considered. front() is the first one listed, the newest
    // in the listing order.
    std::vector<SnapshotInfo> snapshots = ListSnapshots(organizer);
    if (snapshots.empty())
        return Fail("no snapshot of organizer " + organizer + " to undo with (in " + SnapshotsRoot() +
                    "); nothing "
                    "was changed");
    return RestoreFromSnapshot(context, *port, snapshots.front());
}

// Returns nothing when the operand is not a snapshot, so the caller can treat it as an image.
// Otherwise it returns an exit code.
std::optional<int> RunSnapshotRestore(const CommandContext& context, const std::string& operand) {
    std::optional<std::string> folder = SnapshotFolderOf(operand);
    if (!folder) return std::nullopt;
    SnapshotInfo snapshot = ReadSnapshot(*folder);
    // A damaged snapshot fails before a port is chosen.
    if (snapshot.damaged) return Fail(snapshot.name + " is damaged (" + snapshot.reason + "); nothing was sent");
    std::optional<PortChoice> port = PortOf(context.invocation);
    if (!port) return kExitFailed;
    return RestoreFromSnapshot(context, *port, snapshot);
}

}  // namespace rvtool

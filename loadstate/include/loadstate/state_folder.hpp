#pragma once
// Where the suite keeps what it knows about each organizer between runs.
#include <string>
#include <string_view>

namespace loadstate {

// ${XDG_STATE_HOME:-~/.local/state}/organizer-link. Not created here.
std::string StateRoot();
// StateRoot()/maps/<organizer>: the load map's files of one organizer.
std::string MapFolder(const std::string& organizer);
// StateRoot()/snapshots: one folder per organizer, one folder per snapshot in it.
std::string SnapshotsRoot();

// Whether a name can be one component of a path in the state folder: letters, digits, '-'
// and '_', not starting with '-' or '.'; so an organizer key or snapshot name taken from a
// command line never leads anywhere else.
bool IsSafeName(std::string_view name);

}  // namespace loadstate

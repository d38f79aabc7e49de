// The state folder and the names allowed in it.
#include "loadstate/state_folder.hpp"

#include "platform/paths.hpp"

namespace loadstate {

std::string StateRoot() {
    return platform::StateHome() + "/organizer-link";
}

std::string MapFolder(const std::string& organizer) {
    return StateRoot() + "/maps/" + organizer;
}

std::string SnapshotsRoot() {
    return StateRoot() + "/snapshots";
}

// Allows 1 to 128 ASCII letters, digits, '-' and '_', with no leading '-'. Thus "rv-9200-0"
// passes, while ".unfinished-x", "..", "a/b" and "-x" fail.
bool IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name[0] == '-') return false;
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter && c != '-' && c != '_') return false;
    }
    return true;
}

}  // namespace loadstate

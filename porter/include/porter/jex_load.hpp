#pragma once
// The JEX branch of Load: from the organizer's start block to the payload, on the port that
// identification left open for JEX. Part of the JEX link (porter/jex).
#include "porter/load_command.hpp"

namespace porter {

// kLoadDone, kLoadRefused or kLoadFailed (every failure already reported).
int RunJexLoad(LoadContext& context);

}  // namespace porter

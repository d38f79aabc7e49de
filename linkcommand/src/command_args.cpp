// The one set of arguments of the running command.
#include "command_args.hpp"

namespace ksc {
namespace {

CommandArgs g_running;

}  // namespace

CommandArgs& RunningArgs() {
    return g_running;
}

}  // namespace ksc

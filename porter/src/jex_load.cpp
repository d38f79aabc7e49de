// Stands in for the JEX branch of Load until the JEX link joins the program: identification
// never reports a JEX organizer yet, so reaching this means no organizer was found.
#include "porter/jex_load.hpp"

#include "porter/view.hpp"

namespace porter {

int RunJexLoad(LoadContext& context) {
    context.view.Ui().Report(kIdsCouldNotConnect);
    return kLoadFailed;
}

}  // namespace porter

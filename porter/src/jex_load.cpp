// The JEX branch of Load: the JEX link's steps on the port identification left open, then the
// port is closed.
#include "porter/jex_load.hpp"

#include "jex/jex_load.hpp"
#include "jex/jex_port.hpp"
#include "porter/view.hpp"

namespace porter {

int RunJexLoad(LoadContext& context) {
    CSENDADINView& view = context.view;
    jex::JexLoadRequest request{context.programDownload, context.userFile, view.Display().destination,
                                view.Display().category};
    const int result = jex::RunJexLoad(context.jexPort, *view.QdtFile(), view.Ui(), request, &view.Shared().sameFile);
    context.jexPort.Close();
    return result;
}

}  // namespace porter

// Takes the protocol library's shared area when this library is loaded and installs the hooks into it.
#include "shared_area.hpp"

#include "hooks.hpp"

namespace ksc {
namespace {

KSRVINFO* g_info = nullptr;

__attribute__((constructor)) void TakeSharedArea() {
    KSRVGetStructHandle(&g_info);
    InstallHooks(*g_info);
}

}  // namespace

KSRVINFO& Info() {
    return *g_info;
}

}  // namespace ksc

// Proof at build time that the link error table is consistent: unique names, ordered codes, one
// mapping per code, every target a public code, every row a text. A broken rule stops the build.
#include "linkerrors/table.hpp"

namespace linkerrors {
namespace {

// The table's own rules (indexes throughout; see IndexOf).
constexpr int kRows = static_cast<int>(std::size(kLinkErrors));

constexpr bool NamesUnique() {
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kRows; ++j) {
            if (i == j) continue;
            const LinkError& a = kLinkErrors[i];
            const LinkError& b = kLinkErrors[j];
            if (a.name == b.name || (!a.alias.empty() && (a.alias == b.name || a.alias == b.alias))) return false;
        }
    return true;
}

constexpr bool CodesUniqueAndOrderedPerLayer() {
    for (int i = 1; i < kRows; ++i)
        if (kLinkErrors[i - 1].layer == kLinkErrors[i].layer && kLinkErrors[i - 1].code >= kLinkErrors[i].code)
            return false;
    return true;
}

// The mapping looks a code up without knowing its layer, so a code that is both a driver and
// a protocol code must map the same way from both, and every target must be a public code.
constexpr bool MappingConsistent() {
    for (const LinkError& row : kLinkErrors) {
        if (row.layer == Public) continue;
        if (IndexOf(Public, static_cast<uint32_t>(row.link)) == kNoRow) return false;
        const int twin = IndexOf(row.layer == Driver ? Protocol : Driver, row.code);
        if (twin != kNoRow && kLinkErrors[twin].link != row.link) return false;
    }
    return true;
}

constexpr bool StatusBytesUnique() {
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kRows; ++j) {
            const LinkError& a = kLinkErrors[i];
            const LinkError& b = kLinkErrors[j];
            if (i != j && a.layer == Public && b.layer == Public && a.link != kNoStatus && a.link == b.link)
                return false;
        }
    return true;
}

constexpr bool EveryRowHasAText() {
    for (const LinkError& row : kLinkErrors)
        if (row.text.empty()) return false;
    return true;
}

constexpr bool FallbacksArePublicCodes() {
    return IndexOf(Public, kUnknownLowerCode) != kNoRow && IndexOf(Public, kUnknownStatus) != kNoRow;
}

static_assert(NamesUnique(), "a name or alias appears twice in the link error table");
static_assert(CodesUniqueAndOrderedPerLayer(), "the rows of a layer must be unique and in ascending order");
static_assert(MappingConsistent(), "the public mapping of a driver or protocol code is inconsistent");
static_assert(StatusBytesUnique(), "an organizer status byte maps to two public codes");
static_assert(EveryRowHasAText(), "every link error code needs its text");
static_assert(FallbacksArePublicCodes(), "the mapping's fallbacks must be public codes");

}  // namespace
}  // namespace linkerrors

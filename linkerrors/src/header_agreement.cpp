// Proof at build time that the C headers spell the link codes as the table does, and that the
// table itself is consistent. A code changed in one place and not the other stops the build.
#include "ksc.h"
#include "ksd.h"
#include "ksrv.h"
#include "linkerrors/table.hpp"

namespace linkerrors {
namespace {

// True only when a row is found by that name or alias and its code equals the header's value.
// IndexOfName returns the first match, and NamesUnique below makes sure it is the only one. For
// example, KSD_ERR_TIMEOUT and KSRV_DRIVER_TIMEOUT both resolve to the same driver row.
constexpr bool Agrees(std::string_view name, uint32_t value) {
    const int i = IndexOfName(name);
    return i != kNoRow && kLinkErrors[i].code == value;
}

// #NAME gives the macro's spelling for the lookup, and NAME gives its value from the C header. A
// wrong value or an unknown name fails the static_assert, and the message names it.
#define LINK_CODE_AGREES(NAME) static_assert(Agrees(#NAME, NAME), #NAME " disagrees with the table")

// ksd.h
LINK_CODE_AGREES(KSD_ERR_BREAK);
LINK_CODE_AGREES(KSD_ERR_TIMEOUT);
LINK_CODE_AGREES(KSD_ERR_NO_RESOURCES);
LINK_CODE_AGREES(KSD_ERR_OPEN);
LINK_CODE_AGREES(KSD_ERR_SETTINGS);
LINK_CODE_AGREES(KSD_ERR_RELEASE);
LINK_CODE_AGREES(KSD_ERR_READ);
LINK_CODE_AGREES(KSD_ERR_WRITE);
LINK_CODE_AGREES(KSD_ERR_NO_INFORMATION);
LINK_CODE_AGREES(KSD_ERR_WAIT);
LINK_CODE_AGREES(KSD_ERR_LINE_ERROR);
LINK_CODE_AGREES(KSD_ERR_DEAD_HANDLE);
LINK_CODE_AGREES(KSD_ERR_NO_DEVICE);
LINK_CODE_AGREES(KSD_ERR_ACCESS);

// ksrv.h
LINK_CODE_AGREES(KSRV_ERROR_NONE);
// KSRV_ERROR_CANCELLED is the alias on the protocol row KSP_ERROR_CANCELLED, so both spellings are
// checked against the same code.
LINK_CODE_AGREES(KSRV_ERROR_CANCELLED);
LINK_CODE_AGREES(KSRV_DRIVER_TIMEOUT);
LINK_CODE_AGREES(KSRV_DRIVER_NO_RESOURCES);
LINK_CODE_AGREES(KSRV_DRIVER_OPEN_FAILED);
LINK_CODE_AGREES(KSRV_DRIVER_SETTINGS);
LINK_CODE_AGREES(KSRV_DRIVER_HANDLE_FAILED);
LINK_CODE_AGREES(KSRV_DRIVER_READ_FAILED);
LINK_CODE_AGREES(KSRV_DRIVER_WRITE_FAILED);
LINK_CODE_AGREES(KSRV_DRIVER_NO_INFORMATION);
LINK_CODE_AGREES(KSRV_DRIVER_WAIT_FAILED);
LINK_CODE_AGREES(KSRV_DRIVER_LINE_ERROR);
LINK_CODE_AGREES(KSRV_DRIVER_BAD_HANDLE);
LINK_CODE_AGREES(KSRV_DRIVER_NO_DEVICE);
LINK_CODE_AGREES(KSRV_DRIVER_ACCESS_DENIED);
// The KSRV_OTHER_* names are row names of their own, not aliases, so they resolve to their own
// rows.
LINK_CODE_AGREES(KSRV_OTHER_LINK_FAILED);
LINK_CODE_AGREES(KSRV_OTHER_NO_MEMORY);
LINK_CODE_AGREES(KSRV_OTHER_PROTOCOL_206);
LINK_CODE_AGREES(KSRV_OTHER_PROTOCOL_207);
LINK_CODE_AGREES(KSP_ERROR_CANCELLED);
LINK_CODE_AGREES(KSP_ERROR_TIMEOUT);
LINK_CODE_AGREES(KSP_ERROR_NO_MEMORY);
LINK_CODE_AGREES(KSP_ERROR_NO_DRIVER);
LINK_CODE_AGREES(KSP_ERROR_PARAMETER);
LINK_CODE_AGREES(KSP_ERROR_PACKET);
LINK_CODE_AGREES(KSP_ERROR_CHECKSUM);
LINK_CODE_AGREES(KSP_ERROR_BUSY);
LINK_CODE_AGREES(KSP_ERROR_WRITE_CONDITION);
LINK_CODE_AGREES(KSP_ERROR_READ_CONDITION);
LINK_CODE_AGREES(KSP_ERROR_UNKNOWN_COMMAND);
LINK_CODE_AGREES(KSP_ERROR_INTERNAL);
// The KSRV_PUBLIC_* spellings resolve through the aliases on the public rows.
LINK_CODE_AGREES(KSRV_PUBLIC_CANCELLED);
LINK_CODE_AGREES(KSRV_PUBLIC_LINE_ERROR);
LINK_CODE_AGREES(KSRV_PUBLIC_TIMEOUT);
LINK_CODE_AGREES(KSRV_PUBLIC_NO_MEMORY);
LINK_CODE_AGREES(KSRV_PUBLIC_GENERAL_ERROR);
LINK_CODE_AGREES(KSRV_PUBLIC_COMMAND_ERROR);
LINK_CODE_AGREES(KSRV_PUBLIC_PORT_FAILURE);
LINK_CODE_AGREES(KSRV_PUBLIC_PARAMETER);
LINK_CODE_AGREES(KSRV_PUBLIC_REFUSED);
LINK_CODE_AGREES(KSRV_PUBLIC_OTHER);
LINK_CODE_AGREES(KSRV_PUBLIC_PORT_BUSY);
LINK_CODE_AGREES(KSRV_PUBLIC_NO_PORT);
LINK_CODE_AGREES(KSRV_PUBLIC_NOT_POSSIBLE);
LINK_CODE_AGREES(KSRV_PUBLIC_BUFFER_SMALL);
LINK_CODE_AGREES(KSRV_PUBLIC_NO_DRIVER);
LINK_CODE_AGREES(KSRV_PUBLIC_PROTOCOL_LINK);
LINK_CODE_AGREES(KSRV_PUBLIC_PROTOCOL);
LINK_CODE_AGREES(KSRV_PUBLIC_PACKET);
LINK_CODE_AGREES(KSRV_PUBLIC_CHECKSUM);

// ksc.h
LINK_CODE_AGREES(KSC_ERR_NONE);
LINK_CODE_AGREES(KSC_ERR_CANCELLED);
LINK_CODE_AGREES(KSC_ERR_LINE);
LINK_CODE_AGREES(KSC_ERR_TIMEOUT);
LINK_CODE_AGREES(KSC_ERR_NO_MEMORY);
LINK_CODE_AGREES(KSC_ERR_REFUSED_GENERAL);
LINK_CODE_AGREES(KSC_ERR_REFUSED_ERROR);
LINK_CODE_AGREES(KSC_ERR_INVALID_HANDLE);
LINK_CODE_AGREES(KSC_ERR_INVALID_PARAM);
LINK_CODE_AGREES(KSC_ERR_REFUSED);
LINK_CODE_AGREES(KSC_ERR_FAILED);
LINK_CODE_AGREES(KSC_ERR_STATUS_A2);
LINK_CODE_AGREES(KSC_ERR_STATUS_A3);
LINK_CODE_AGREES(KSC_ERR_STATUS_A1);
LINK_CODE_AGREES(KSC_ERR_STATUS_A7);
LINK_CODE_AGREES(KSC_ERR_STATUS_B4);
LINK_CODE_AGREES(KSC_ERR_STATUS_B5);
LINK_CODE_AGREES(KSC_ERR_PORT_BUSY);
LINK_CODE_AGREES(KSC_ERR_NO_PORT);
LINK_CODE_AGREES(KSC_ERR_STATUS_90);
LINK_CODE_AGREES(KSC_ERR_NOT_POSSIBLE);
LINK_CODE_AGREES(KSC_ERR_BUFFER_TOO_SMALL);
LINK_CODE_AGREES(KSC_ERR_NO_DRIVER);
LINK_CODE_AGREES(KSC_ERR_PROTOCOL_DRIVER);
LINK_CODE_AGREES(KSC_ERR_PROTOCOL);
LINK_CODE_AGREES(KSC_ERR_STATUS_81);
LINK_CODE_AGREES(KSC_ERR_STATUS_82);
LINK_CODE_AGREES(KSC_ERR_STATUS_83);
LINK_CODE_AGREES(KSC_ERR_STATUS_84);
LINK_CODE_AGREES(KSC_ERR_STATUS_86);
LINK_CODE_AGREES(KSC_ERR_STATUS_A0);
LINK_CODE_AGREES(KSC_ERR_STATUS_A5);
LINK_CODE_AGREES(KSC_ERR_STATUS_A6);
LINK_CODE_AGREES(KSC_ERR_STATUS_B0);
LINK_CODE_AGREES(KSC_ERR_STATUS_B1);
LINK_CODE_AGREES(KSC_ERR_STATUS_B2);
LINK_CODE_AGREES(KSC_ERR_STATUS_B3);
LINK_CODE_AGREES(KSC_ERR_MALFORMED_PACKET);
LINK_CODE_AGREES(KSC_ERR_CHECKSUM);
// KSC_ERR_DEAD_HANDLE is 0xFFFFFFFF, the last public row, which keeps that layer in ascending
// order.
LINK_CODE_AGREES(KSC_ERR_DEAD_HANDLE);

#undef LINK_CODE_AGREES

// The table's own rules (indexes throughout; see IndexOf).
constexpr int kRows = static_cast<int>(std::size(kLinkErrors));

// Visits every ordered pair, so a name equal to another row's alias is caught when the pair is
// seen the other way round. Empty aliases are skipped because many rows share the empty alias.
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

// Compares adjacent rows only. Within a layer each code must be strictly greater than the one
// before, which also rules out duplicates. A change of layer resets the check, so driver
// 0x1000010D followed by protocol 0x10000001 passes.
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
        // A lower code's link must be the code of a public row. For example, KSD_ERR_TIMEOUT links
        // to 0x10000003, which is KSC_ERR_TIMEOUT.
        if (IndexOf(Public, static_cast<uint32_t>(row.link)) == kNoRow) return false;
        // Driver and protocol rows share codes such as 0x10000001, 0x10000002 and 0x10000101.
        // PublicCode tries the protocol row first, so both rows must link alike. For example,
        // 0x10000002 gives 0x10000003 from either layer.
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
            // Any number of public rows may hold kNoStatus, but each real status byte must appear
            // once, because PublicCodeForStatus returns the first public row whose link matches.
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

// PublicCode and PublicCodeForStatus return these constants when nothing matches, so each must
// name a public row: 0x1000000A is KSC_ERR_FAILED and 0x10000005 is KSC_ERR_REFUSED_GENERAL.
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

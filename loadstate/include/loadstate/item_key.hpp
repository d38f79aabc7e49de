#pragma once
// Names for the items of a Load that stay the same from one Load to the next, and the hash of
// a record as it was sent, so that a later Load can tell an unchanged item from a changed one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ksc.h"

namespace loadstate {

// A 64-bit FNV-1a hash: quick, stable across builds and machines, and good enough to tell
// two records (or a line and its damaged copy) apart.
uint64_t ContentHash(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ULL);

// The hash of a record as the organizer gets it: its field count and every field's bytes.
uint64_t RecordHash(const KSCDBREC& record);

// The key of a converted record when its source gave none: contacts by name and first number,
// schedule entries by start and text, anniversaries by their text, anything else by its texts.
std::string KeyFromRecord(uint16_t application, const KSCDBREC& record);

// Keys that occur more than once get the next free number: the second "k" becomes "k#2", the
// third "k#3", so each record of a Load has a key of its own and the same file numbers them
// alike.
void NumberRepeatedKeys(std::vector<std::string>& keys);

// A key as one word of a line: '%', blanks, control bytes and DEL as %XX. Back again; nothing for a
// line with a broken escape.
std::string EscapeKey(std::string_view key);
std::optional<std::string> UnescapeKey(std::string_view line);

// The item-key file a front end hands over: one escaped key per data line of the QDT file.
struct ItemKeys {
    std::vector<std::string> keys;  // empty when problem is set
    std::string problem;            // why the file is not used, one line
};
ItemKeys ReadItemKeys(const std::string& path, size_t dataLines);

}  // namespace loadstate

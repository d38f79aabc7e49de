// Item keys, record hashes and the item-key file.
#include "loadstate/item_key.hpp"

#include "loadstate/applications.hpp"
#include "loadstate/files.hpp"

#include <map>
#include <set>

namespace loadstate {
namespace {

// The 64-bit FNV prime; `ContentHash` below is FNV-1a.
constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// Hashes the word as four little-endian bytes, so the result does not depend on the host's byte
// order.
uint64_t HashWord(uint32_t word, uint64_t hash) {
    const char bytes[4] = {static_cast<char>(word), static_cast<char>(word >> 8), static_cast<char>(word >> 16),
                           static_cast<char>(word >> 24)};
    return ContentHash(std::string_view(bytes, sizeof bytes), hash);
}

// Gives an empty view for an index past the count, no field array, null data or a length of all
// ones, so a missing field reads like an empty one.
std::string_view FieldText(const KSCDBREC& record, uint32_t index) {
    if (index >= record.dwFieldCount || record.lpFields == nullptr) return {};
    const KSCFIELD& field = record.lpFields[index];
    if (field.lpData == nullptr || field.dwLength == 0xFFFFFFFFu) return {};
    return {static_cast<const char*>(field.lpData), field.dwLength};
}

// The texts from field `first` on, a TAB between them.
std::string TextsFrom(const KSCDBREC& record, uint32_t first) {
    std::string out;
    // A `first` at or past the count gives an empty string. Empty fields still get their TAB, so
    // three empty fields give two TABs.
    for (uint32_t i = first; i < record.dwFieldCount; ++i) {
        if (i > first) out += '\t';
        out += FieldText(record, i);
    }
    return out;
}

// The first number of a contact's phone field ("H:0123\tB:0456"): the first item without
// its "H:"-style prefix.
std::string_view FirstNumber(std::string_view phones) {
    // "H:0123\tB:0456" gives the item "H:0123", whose colon at index 1 leaves "0123". A colon past
    // index 2 is kept as part of the number.
    std::string_view item = phones.substr(0, phones.find('\t'));
    if (const size_t colon = item.find(':'); colon != std::string_view::npos && colon <= 2)
        item.remove_prefix(colon + 1);
    return item;
}

// Two upper-case hex digits per byte, the high nibble first.
std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// FNV-1a starting from `hash`, so hashing a and then passing the result while hashing b equals
// hashing a followed by b.
uint64_t ContentHash(std::string_view bytes, uint64_t hash) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kFnvPrime;
    }
    return hash;
}

// Mixes in the field count, then each field's length before its text. ("ab", "") and ("a", "b")
// therefore hash differently.
uint64_t RecordHash(const KSCDBREC& record) {
    uint64_t hash = HashWord(record.dwFieldCount, ContentHash({}));
    for (uint32_t i = 0; i < record.dwFieldCount; ++i) {
        const std::string_view text = FieldText(record, i);
        hash = ContentHash(text, HashWord(static_cast<uint32_t>(text.size()), hash));
    }
    return hash;
}

// Contacts keyed by field 1 and the first number in field 2; schedule by the hex of field 1 and
// the text of field 2. Anniversaries use the texts from field 2 on, and every other kind the texts
// from field 1 on.
std::string KeyFromRecord(uint16_t application, const KSCDBREC& record) {
    switch (KindOfCode(application)) {
        case AppKind::Contacts:
            return "contact:" + std::string(FieldText(record, 1)) + '\t' +
                   std::string(FirstNumber(FieldText(record, 2)));
        case AppKind::Schedule:
            return "event:" + Hex(FieldText(record, 1)) + '\t' + std::string(FieldText(record, 2));
        case AppKind::Anniversaries:
            return "text:" + TextsFrom(record, 2);
        default:
            return "text:" + TextsFrom(record, 1);
    }
}

// The first occurrence keeps its key; later ones get "#2", "#3" and so on, skipping names already
// taken. a, a, a becomes a, a#2, a#3. The outcome depends on the order of `keys`.
void NumberRepeatedKeys(std::vector<std::string>& keys) {
    std::set<std::string, std::less<>> taken;
    std::map<std::string, size_t, std::less<>> lastNumber;
    for (std::string& key : keys) {
        if (taken.insert(key).second) continue;
        size_t& number = lastNumber[key];
        std::string numbered;
        do {
            // The first repeat of a key starts at 2, and each further repeat counts up from the
            // last number used.
            numbered = key + '#' + std::to_string(number < 2 ? (number = 2) : ++number);
        } while (!taken.insert(numbered).second);
        key = std::move(numbered);
    }
}

// Writes %, space, control bytes and DEL as %XX, so "a b" becomes "a%20b". An escaped key thus
// holds no blank or newline; bytes from 0x80 up pass through unchanged.
std::string EscapeKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte <= ' ' || byte == 0x7F)
            out += '%' + Hex(std::string_view(&c, 1));
        else
            out += c;
    }
    return out;
}

// Reverses `EscapeKey` and accepts hex digits in either case. A % without two hex digits after it
// gives nullopt.
std::optional<std::string> UnescapeKey(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%') {
            out += line[i];
            continue;
        }
        if (i + 2 >= line.size()) return std::nullopt;
        const int high = HexDigit(line[i + 1]);
        const int low = HexDigit(line[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Reads one escaped key per line and requires exactly `dataLines` of them. On any problem `keys`
// stays empty and `problem` says why; an empty file holds zero keys.
ItemKeys ReadItemKeys(const std::string& path, size_t dataLines) {
    ItemKeys result;
    const std::optional<std::string> read = ReadWholeFile(path, &result.problem);
    if (!read) return result;
    const std::string& text = *read;
    // A file whose last line lacks its newline is refused rather than read as complete.
    if (!text.empty() && text.back() != '\n') {
        result.problem = path + ": the last line is cut short";
        return result;
    }
    std::vector<std::string> keys;
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        ++lineNumber;
        std::optional<std::string> key = UnescapeKey(std::string_view(text).substr(at, end - at));
        if (!key) {
            result.problem = path + ": line " + std::to_string(lineNumber) + " has a broken %-escape";
            return result;
        }
        keys.push_back(std::move(*key));
        at = end + 1;
    }
    if (keys.size() != dataLines) {
        result.problem =
            path + ": " + std::to_string(keys.size()) + " keys for " + std::to_string(dataLines) + " data lines";
        return result;
    }
    result.keys = std::move(keys);
    return result;
}

}  // namespace loadstate

// Category lists and box files of the JEX organizer, built and checked.
#include "jex_box.hpp"

#include "json_text.hpp"

namespace sim::jex {

namespace {

// Layout after the text head, H being its end: H+1 marker, H+5 offset k (big-endian) of the
// category record R counted from H+9; R+4 size A, R+14 size B, R+20 size C, R+22 count.
constexpr uint32_t kRecordOffset = 4;
constexpr uint8_t kFreshMarker = 0x49;  // 'I'; a box written back carries 0x69

// Finds the first CR that has a byte after it and returns the index past both, taking the next
// byte for LF without checking it. "AB\r\n" gives 4; a CR as the last byte counts as not found.
size_t HeadEnd(const Bytes& box, bool& found) {
    for (size_t i = 0; i + 1 < box.size(); ++i) {
        if (box[i] == '\r') {
            found = true;
            return i + 2;
        }
    }
    found = false;
    return 0;
}

}  // namespace

// Built once on first use and shared by every caller.
const std::vector<std::string>& BoxNames() {
    static const std::vector<std::string> names = {"S1:ADDRCTG1.BOX", "S1:ACTCTG1.BOX",  "S1:MEMOCTG1.BOX",
                                                   "S1:EXPECTG1.BOX", "S1:USRFCTG1.BOX", "S1:CLBKCTG1.BOX"};
    return names;
}

// "Business,~,~Old" gives Business with the default state 0xF0, a free slot with no name, and a
// free slot named Old. An empty list or a trailing comma yields an entry with an empty name.
std::vector<Category> ParseCategoryList(const std::string& list) {
    std::vector<Category> out;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Category category;
        if (!item.empty() && item[0] == '~') {
            category.state = kFreeSlot;
            item.erase(0, 1);
        }
        category.name = ToBytes(item);
        out.push_back(std::move(category));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The header runs 0x00, the marker, three zero bytes and the offset (4); four filler bytes then
// put the record at r = h + 13. After "CTG1" come A, six zeros, B, two zeros, C and a one-byte
// count, so entries start at r + 23. Each entry is its state, a one-byte length, the name and a
// NUL; the count and length keep only their low eight bits.
Bytes BuildBox(const std::string& name, const std::vector<Category>& categories) {
    Bytes box = ToBytes(name);
    box.push_back('\r');
    box.push_back('\n');
    size_t h = box.size();
    box.insert(box.end(), {0x00, kFreshMarker, 0x00, 0x00, 0x00});
    PutBe32(box, kRecordOffset);
    box.insert(box.end(), {0x00, 0x01, 0x02, 0x03});  // what lies between header and record
    size_t r = h + 9 + kRecordOffset;
    box.insert(box.end(), {'C', 'T', 'G', '1'});
    PutBe32(box, 0);  // A, set below
    box.insert(box.end(), 6, 0x00);
    PutBe32(box, 0);  // B
    box.insert(box.end(), 2, 0x00);
    PutBe16(box, 0);  // C
    box.push_back(static_cast<uint8_t>(categories.size()));
    for (const Category& category : categories) {
        box.push_back(category.state);
        box.push_back(static_cast<uint8_t>(category.name.size()));
        box.insert(box.end(), category.name.begin(), category.name.end());
        box.push_back(0x00);
    }
    // Each size field counts the bytes from just after itself to the end of the box, so
    // adding the growth of the box to all three keeps them true.
    SetBe32(box, r + 4, static_cast<uint32_t>(box.size() - (r + 8)));
    SetBe32(box, r + 14, static_cast<uint32_t>(box.size() - (r + 18)));
    SetBe16(box, r + 20, static_cast<uint16_t>(box.size() - (r + 22)));
    return box;
}

// Used on a box still arriving: it returns 0 until the head, the offset and then A are all
// present, and then returns r + 8 + A, which for a box from BuildBox is its whole length.
size_t BoxLengthSoFar(const Bytes& prefix, bool& malformed) {
    malformed = false;
    bool found = false;
    size_t h = HeadEnd(prefix, found);
    if (!found) {
        // Over 64 bytes without a CR can no longer be a head, so waiting is pointless.
        malformed = prefix.size() > 64;  // no box name is this long
        return 0;
    }
    if (prefix.size() < h + 9) return 0;
    size_t r = h + 9 + Be32(prefix.data() + h + 5);
    // An offset putting the record beyond 4096 is taken as malformed rather than as a reason to
    // wait for more bytes.
    if (r > 4096) {
        malformed = true;
        return 0;
    }
    if (prefix.size() < r + 8) return 0;
    return r + 8 + Be32(prefix.data() + r + 4);
}

// It stops at the first structural break (no head, a short header, a short record or an entry that
// overruns), but it only notes size-field mismatches and goes on, so the categories can still be
// read from a box with a wrong size.
ParsedBox ParseBox(const Bytes& box) {
    ParsedBox parsed;
    bool found = false;
    size_t h = HeadEnd(box, found);
    if (!found) {
        parsed.problems.push_back("no text head ending in CR");
        return parsed;
    }
    // The name leaves out the CR and the byte after it.
    parsed.name.assign(box.begin(), box.begin() + static_cast<long>(h - 2));
    if (box.size() < h + 9) {
        parsed.problems.push_back("box ends inside its header");
        return parsed;
    }
    parsed.marker = box[h + 1];
    size_t r = h + 9 + Be32(box.data() + h + 5);
    // r + 23 covers the record header up to and including the count byte.
    if (box.size() < r + 23) {
        parsed.problems.push_back("box ends before its category record");
        return parsed;
    }
    if (Be32(box.data() + r + 4) != box.size() - (r + 8))
        parsed.problems.push_back("size field A disagrees with the length");
    if (Be32(box.data() + r + 14) != box.size() - (r + 18))
        parsed.problems.push_back("size field B disagrees with the length");
    // C is 16 bits wide, so it is compared with the length modulo 65536.
    if (Be16(box.data() + r + 20) != ((box.size() - (r + 22)) & 0xFFFF))
        parsed.problems.push_back("size field C disagrees with the length");
    size_t count = box[r + 22];
    size_t pos = r + 23;
    for (size_t i = 0; i < count; ++i) {
        // The first test covers the state and length bytes; the second covers the name and its
        // NUL.
        if (pos + 2 > box.size() || pos + 3 + box[pos + 1] > box.size()) {
            parsed.problems.push_back("entry " + std::to_string(i) + " runs past the end");
            return parsed;
        }
        Category category;
        category.state = box[pos];
        size_t length = box[pos + 1];
        category.name.assign(box.begin() + static_cast<long>(pos + 2),
                             box.begin() + static_cast<long>(pos + 2 + length));
        if (box[pos + 2 + length] != 0x00) parsed.problems.push_back("entry " + std::to_string(i) + " lacks its NUL");
        parsed.categories.push_back(std::move(category));
        pos += length + 3;
    }
    // Reports trailing bytes beyond the entries the count claims.
    if (pos != box.size()) parsed.problems.push_back(std::to_string(box.size() - pos) + " bytes after the last entry");
    return parsed;
}

// Works on a partial parse too: whatever entries and problems ParseBox gathered are listed, and
// the full hex keeps every byte visible.
std::string BoxJson(const Bytes& box, const ParsedBox& parsed) {
    std::vector<std::string> entries;
    for (const Category& category : parsed.categories)
        entries.push_back(JsonObject().Str("state", Hex8(category.state)).Text("name", category.name).Done());
    std::vector<std::string> problems;
    for (const auto& problem : parsed.problems) problems.push_back(JsonString(problem));
    return JsonObject()
        .Str("name", parsed.name)
        .Num("length", static_cast<long long>(box.size()))
        .Str("marker", Hex8(parsed.marker))
        .Raw("entries", JsonArray(entries))
        .Raw("problems", JsonArray(problems))
        .Str("hex", ToHex(box))
        .Done();
}

}  // namespace sim::jex

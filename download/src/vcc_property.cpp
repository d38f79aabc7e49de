// Parses a content line: name and group, parameters, the decoded value split by its type.
#include "vcc_property.hpp"

#include <algorithm>
#include <utility>

#include "codec.hpp"
#include "platform/text.hpp"

namespace download {

namespace {

// Matches the name exactly, so it must already be upper case, as Parse passes it after
// ToUpperAnsi. N, ADR and ORG split at semicolons and CATEGORIES at commas. The listed Single
// entries give the same result as the fallback.
eVType ValueTypeOf(std::string_view name) {
    // Looked up for every line; a handful of names, so a plain search beats hashing the name.
    static constexpr std::pair<std::string_view, eVType> kTypes[]{
        {"N", eVType::Semicolon},      {"ADR", eVType::Semicolon}, {"ORG", eVType::Semicolon},
        {"CATEGORIES", eVType::Comma}, {"BDAY", eVType::Single},   {"TEL", eVType::Single},
        {"URL", eVType::Single},       {"EMAIL", eVType::Single},  {"TITLE", eVType::Single},
        {"NOTE", eVType::Single},      {"VERSION", eVType::Single}};
    for (const auto& [known, type] : kTypes) {
        if (known == name) return type;
    }
    // Any name not in the table, such as FN or DTSTART, keeps its whole value as one unescaped
    // piece.
    return eVType::Single;
}

// Properties whose value is a picture, a sound or a key: nothing the organizer holds.
bool IsBinaryName(std::string_view upperName) {
    // Compared exactly, so the name must be upper case. Parse consults this only in current mode.
    return upperName == "PHOTO" || upperName == "LOGO" || upperName == "SOUND" || upperName == "KEY";
}

}  // namespace

// Every field is reset first, so an object parsed again keeps nothing of its previous line.
// Without a colon it returns false with ok false. A broken quoted-printable value throws
// MalformedText before ok is set.
bool vCCProperty::Parse(std::string_view text, ReadMode mode) {
    const bool current = mode == ReadMode::Current;
    ok = false;
    binary = false;
    name.clear();
    group.clear();
    value.clear();
    values.clear();
    parameters = vCCParams();
    encoding = 0;

    // In current mode a colon inside a quoted parameter value, as in TZID="a:b", does not end the
    // name part; classic mode takes the first colon.
    const size_t colon = current ? FindOutsideQuotes(text, ':') : text.find(':');
    if (colon == std::string_view::npos) return false;
    // Blanks right after the colon are not part of the value, in either mode.
    size_t start = colon + 1;
    while (start < text.size() && platform::IsBlank(text[start])) ++start;

    const std::string_view before = text.substr(0, colon);
    // For item1.TEL;TYPE=CELL:2 the text before the colon is item1.TEL;TYPE=CELL. The name with
    // its group ends at the first semicolon, and the rest, TYPE=CELL, is the parameter list.
    const size_t semicolon = before.find(';');
    std::string_view nameWithGroup = before.substr(0, semicolon);
    if (semicolon != std::string_view::npos) {
        // The result of SetList is not checked. When the classic rules stop at an unknown
        // parameter, those read before it still count, and the line is parsed on.
        parameters.SetList(before.substr(semicolon + 1), mode);
        encoding = parameters.GetEncoding();
    }
    // The last dot splits group from name, so a.b.TEL gives group a.b and name TEL. The group
    // keeps its case.
    const size_t dot = nameWithGroup.rfind('.');
    if (dot != std::string_view::npos) {
        group.assign(nameWithGroup.substr(0, dot));
        nameWithGroup = nameWithGroup.substr(dot + 1);
    }
    name = platform::ToUpperAnsi(nameWithGroup);
    // Only current mode skips these; classic mode decodes Base64 like any value. A skipped line
    // has ok true with value and values empty.
    if (current && (encoding == 2 || IsBinaryName(name))) {
        // Pictures and keys can be large; nothing of them reaches the organizer.
        binary = true;
        ok = true;
        return true;
    }
    const std::string_view written = text.substr(start);
    if (encoding == 1) {
        bool decoded = false;
        value = DecodeQuotedPrintable(written, decoded);
        if (!decoded) throw MalformedText("with a quoted-printable escape cut short or broken");
    } else if (encoding == 2) {
        TBASE64 codec;
        codec.Decode(written.data(), static_cast<int>(written.size()));
        value.assign(codec.GetData());
    } else {
        value.assign(written);
    }

    // For N:Doe\;Jr;John, current mode gives Doe;Jr and John. The classic split keeps escapes as
    // written and gives Doe\, Jr and John. A Single name yields one unescaped piece in both modes.
    switch (ValueTypeOf(name)) {
        case eVType::Semicolon:
            if (current)
                SplitEscaped(value, ';', values);
            else
                SplitInto(value, ';', values);
            break;
        case eVType::Comma:
            if (current)
                SplitEscaped(value, ',', values);
            else
                SplitInto(value, ',', values);
            break;
        case eVType::Single:
            values.push_back(Unescape(value));
            break;
    }
    ok = true;
    return true;
}

}  // namespace download

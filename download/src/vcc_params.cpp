// Parses the parameters of a content line under the classic and the current rules.
#include "vcc_params.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "platform/text.hpp"
#include "platform/trace.hpp"

namespace download {

namespace {

const std::unordered_set<std::string_view>& ParameterTypeWords() {
    static const std::unordered_set<std::string_view> words{
        "DOM",  "INTL",      "POSTAL", "PARCEL", "HOME",    "WORK",    "PREF",       "MSG",     "VOICE",    "FAX",
        "CELL", "VIDEO",     "PAGER",  "BBS",    "MODEM",   "CAR",     "ISDN",       "PCS",     "INTERNET", "X400",
        "AOL",  "APPLELINK", "CIS",    "EWORLD", "IBMMAIL", "MCIMAIL", "POWERSHARE", "PRODIGY", "TLX"};
    return words;
}

const std::unordered_set<std::string_view>& EncodingWords() {
    static const std::unordered_set<std::string_view> words{"BASE64", "B", "QUOTED-PRINTABLE"};
    return words;
}

// Room for the upper case of the longest word looked up here ("QUOTED-PRINTABLE").
using WordBuffer = std::array<char, 16>;

// The upper case of text in buffer, for looking it up among the known words without building a
// string; empty when text is longer than any of them or holds a byte past ASCII, as none does.
std::string_view UpperWord(std::string_view text, WordBuffer& buffer) {
    if (text.size() > buffer.size()) return {};
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) return {};
        buffer[i] = static_cast<char>(platform::UpperAnsi(byte));
    }
    return std::string_view(buffer.data(), text.size());
}

bool IsTypeWord(std::string_view text) {
    WordBuffer buffer;
    const std::string_view upper = UpperWord(text, buffer);
    return !upper.empty() && ParameterTypeWords().count(upper) != 0;
}

bool IsEncodingWord(std::string_view text) {
    WordBuffer buffer;
    const std::string_view upper = UpperWord(text, buffer);
    return !upper.empty() && EncodingWords().count(upper) != 0;
}

// An encoding is told by its first letter: B (BASE64, B) 2, Q (QUOTED-PRINTABLE) 1, else 0.
int EncodingOfWord(std::string_view word) {
    if (word.empty()) return 0;
    const unsigned char first = platform::UpperAnsi(static_cast<unsigned char>(word.front()));
    return first == 'B' ? 2 : first == 'Q' ? 1 : 0;
}

// Calls add with each comma-separated piece of a parameter value, empty ones included.
template <typename Add>
void ForEachPiece(std::string_view value, Add add) {
    for (size_t start = 0;;) {
        const size_t comma = std::min(value.find(',', start), value.size());
        add(value.substr(start, comma - start));
        if (comma == value.size()) return;
        start = comma + 1;
    }
}

// Calls add with each parameter of a list in turn while it returns true; a semicolon inside
// double quotes separates nothing under the current rules.
template <typename Add>
void ForEachParameter(std::string_view list, ReadMode mode, Add add) {
    const bool current = mode == ReadMode::Current;
    for (size_t start = 0;;) {
        const size_t end = std::min(current ? FindOutsideQuotes(list, ';', start) : list.find(';', start), list.size());
        if (!add(list.substr(start, end - start))) return;
        if (end == list.size()) return;
        start = end + 1;
    }
}

}  // namespace

int EncodingOfParameters(std::string_view parameters, ReadMode mode) {
    const bool current = mode == ReadMode::Current;
    bool anyEncoding = false;
    int found = 0;
    ForEachParameter(parameters, mode, [&](std::string_view piece) {
        const size_t equals = piece.find('=');
        std::string_view encoding;
        if (equals == std::string_view::npos) {
            if (IsEncodingWord(piece)) {
                encoding = piece;
            } else {
                return current || IsTypeWord(piece);
            }
        } else {
            const std::string_view name = piece.substr(0, equals);
            if (!platform::EqualsNoCaseAnsi(name, "ENCODING"))
                return current || platform::EqualsNoCaseAnsi(name, "TYPE") || platform::EqualsNoCaseAnsi(name, "VALUE");
            encoding = current ? WithoutQuotes(piece.substr(equals + 1)) : piece.substr(equals + 1);
        }
        anyEncoding = true;
        found = EncodingOfWord(encoding);
        return found == 0;
    });
    if (found == 0 && anyEncoding) platform::Trace("Unknown Encoding!\n");
    return found;
}

void vCCParams::Clear() {
    types_.clear();
    encoding_ = 0;
    anyEncoding_ = false;
    valueTypes_.clear();
    others_.clear();
}

void vCCParams::AddType(std::string_view word) {
    // Most lines with types have two or three: room for them at once.
    if (types_.empty()) types_.reserve(4);
    types_.push_back(platform::ToUpperAnsi(word));
}

void vCCParams::AddEncoding(std::string_view word) {
    anyEncoding_ = true;
    if (encoding_ == 0) encoding_ = EncodingOfWord(word);
}

bool vCCParams::Set(const std::vector<std::string>& strings, ReadMode mode) {
    Clear();
    for (const std::string& s : strings) {
        if (mode == ReadMode::Current)
            AddCurrent(s);
        else if (!AddClassic(s))
            return false;
    }
    return true;
}

bool vCCParams::SetList(std::string_view list, ReadMode mode) {
    Clear();
    bool known = true;
    ForEachParameter(list, mode, [&](std::string_view parameter) {
        if (mode == ReadMode::Current) {
            AddCurrent(parameter);
            return true;
        }
        known = AddClassic(parameter);
        return known;
    });
    return known;
}

// The classic rules end the examination at the first parameter they do not know.
bool vCCParams::AddClassic(std::string_view parameter) {
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) {
        if (IsTypeWord(parameter))
            AddType(parameter);
        else if (IsEncodingWord(parameter))
            AddEncoding(parameter);
        else
            return false;
        return true;
    }
    const std::string_view name = parameter.substr(0, equals);
    const std::string_view value = parameter.substr(equals + 1);
    if (platform::EqualsNoCaseAnsi(name, "TYPE")) {
        ForEachPiece(value, [this](std::string_view type) { AddType(type); });
    } else if (platform::EqualsNoCaseAnsi(name, "ENCODING")) {
        AddEncoding(value);
    } else if (platform::EqualsNoCaseAnsi(name, "VALUE")) {
        valueTypes_.push_back(platform::ToUpperAnsi(value));
    } else {
        return false;
    }
    return true;
}

// Every parameter counts, in any order; quoted values lose their quotes, and unknown words are
// passed over instead of ending the examination.
void vCCParams::AddCurrent(std::string_view parameter) {
    const size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) {
        const std::string_view word = platform::TrimBlanks(parameter);
        if (IsTypeWord(word))
            AddType(word);
        else if (IsEncodingWord(word))
            AddEncoding(word);
        return;
    }
    const std::string_view name = platform::TrimBlanks(parameter.substr(0, equals));
    const std::string_view value = WithoutQuotes(platform::TrimBlanks(parameter.substr(equals + 1)));
    if (platform::EqualsNoCaseAnsi(name, "TYPE")) {
        // TYPE=a,b and TYPE="a,b" alike.
        ForEachPiece(value, [this](std::string_view type) { AddType(WithoutQuotes(platform::TrimBlanks(type))); });
    } else if (platform::EqualsNoCaseAnsi(name, "ENCODING")) {
        AddEncoding(value);
    } else if (platform::EqualsNoCaseAnsi(name, "VALUE")) {
        valueTypes_.push_back(platform::ToUpperAnsi(value));
    } else {
        std::string upperName = platform::ToUpperAnsi(name);
        // PREF=1 of vCard 4.0 is the PREF type of earlier versions.
        if (upperName == "PREF") types_.emplace_back("PREF");
        others_.emplace_back(std::move(upperName), value);
    }
}

const std::string* vCCParams::Other(std::string_view upperName) const {
    for (const auto& [name, value] : others_) {
        if (name == upperName) return &value;
    }
    return nullptr;
}

int vCCParams::GetEncoding() const {
    if (encoding_ == 0 && anyEncoding_) platform::Trace("Unknown Encoding!\n");
    return encoding_;
}

bool vCCParams::HasType(std::string_view word) const {
    return std::find(types_.begin(), types_.end(), word) != types_.end();
}

}  // namespace download

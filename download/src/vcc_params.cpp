// Parses the parameters of a content line under the classic and the current rules.
#include "vcc_params.hpp"

#include <algorithm>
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

bool EqualsUpper(std::string_view text, std::string_view upper) {
    return platform::EqualsNoCaseAnsi(text, upper);
}

}  // namespace

int EncodingOfParameters(std::string_view parameters, ReadMode mode) {
    const bool current = mode == ReadMode::Current;
    bool anyEncoding = false;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(current ? FindOutsideQuotes(parameters, ';', start) : parameters.find(';', start),
                                    parameters.size());
        const std::string_view piece = parameters.substr(start, end - start);
        const size_t equals = piece.find('=');
        std::string_view encoding;
        bool isEncoding = false;
        if (equals == std::string_view::npos) {
            const std::string word = platform::ToUpperAnsi(piece);
            if (EncodingWords().count(word)) {
                isEncoding = true;
                encoding = piece;
            } else if (!ParameterTypeWords().count(word) && !current) {
                break;
            }
        } else {
            const std::string_view name = piece.substr(0, equals);
            if (EqualsUpper(name, "ENCODING")) {
                isEncoding = true;
                encoding = current ? WithoutQuotes(piece.substr(equals + 1)) : piece.substr(equals + 1);
            } else if (!EqualsUpper(name, "TYPE") && !EqualsUpper(name, "VALUE") && !current) {
                break;
            }
        }
        if (isEncoding) {
            anyEncoding = true;
            if (!encoding.empty()) {
                const unsigned char first = platform::UpperAnsi(static_cast<unsigned char>(encoding.front()));
                if (first == 'B') return 2;
                if (first == 'Q') return 1;
            }
        }
        if (end == parameters.size()) break;
        start = end + 1;
    }
    if (anyEncoding) platform::Trace("Unknown Encoding!\n");
    return 0;
}

bool vCCParams::Set(const std::vector<std::string>& strings, ReadMode mode) {
    types_.clear();
    encodings_.clear();
    valueTypes_.clear();
    others_.clear();
    if (mode == ReadMode::Current) {
        SetCurrent(strings);
        return true;
    }
    for (const std::string& s : strings) {
        std::string upper = platform::ToUpperAnsi(s);
        const size_t equals = upper.find('=');
        if (equals == std::string::npos) {
            if (ParameterTypeWords().count(upper))
                types_.push_back(std::move(upper));
            else if (EncodingWords().count(upper))
                encodings_.push_back(std::move(upper));
            else
                return false;
            continue;
        }
        const std::string_view name = std::string_view(upper).substr(0, equals);
        const std::string_view value = std::string_view(upper).substr(equals + 1);
        if (name == "TYPE")
            SplitInto(value, ',', types_);
        else if (name == "ENCODING")
            encodings_.emplace_back(value);
        else if (name == "VALUE")
            valueTypes_.emplace_back(value);
        else
            return false;
    }
    return true;
}

// Every parameter counts, in any order; quoted values lose their quotes, and unknown words are
// passed over instead of ending the examination.
void vCCParams::SetCurrent(const std::vector<std::string>& strings) {
    for (const std::string& s : strings) {
        const size_t equals = s.find('=');
        if (equals == std::string::npos) {
            std::string upper = platform::ToUpperAnsi(platform::TrimBlanks(s));
            if (ParameterTypeWords().count(upper))
                types_.push_back(std::move(upper));
            else if (EncodingWords().count(upper))
                encodings_.push_back(std::move(upper));
            continue;
        }
        const std::string name = platform::ToUpperAnsi(platform::TrimBlanks(std::string_view(s).substr(0, equals)));
        const std::string_view value = WithoutQuotes(platform::TrimBlanks(std::string_view(s).substr(equals + 1)));
        if (name == "TYPE") {
            // TYPE=a,b and TYPE="a,b" alike.
            std::vector<std::string> pieces;
            SplitInto(value, ',', pieces);
            for (const std::string& piece : pieces) {
                types_.push_back(platform::ToUpperAnsi(WithoutQuotes(platform::TrimBlanks(piece))));
            }
        } else if (name == "ENCODING") {
            encodings_.push_back(platform::ToUpperAnsi(value));
        } else if (name == "VALUE") {
            valueTypes_.push_back(platform::ToUpperAnsi(value));
        } else {
            // PREF=1 of vCard 4.0 is the PREF type of earlier versions.
            if (name == "PREF") types_.emplace_back("PREF");
            others_.emplace_back(name, value);
        }
    }
}

const std::string* vCCParams::Other(std::string_view upperName) const {
    for (const auto& [name, value] : others_) {
        if (name == upperName) return &value;
    }
    return nullptr;
}

int vCCParams::GetEncoding() const {
    for (const std::string& e : encodings_) {
        if (e.empty()) continue;
        const unsigned char first = platform::UpperAnsi(static_cast<unsigned char>(e.front()));
        if (first == 'B') return 2;
        if (first == 'Q') return 1;
    }
    if (!encodings_.empty()) platform::Trace("Unknown Encoding!\n");
    return 0;
}

bool vCCParams::HasType(std::string_view word) const {
    return std::find(types_.begin(), types_.end(), word) != types_.end();
}

}  // namespace download

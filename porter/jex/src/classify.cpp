// The model table of the JEX organizers.
#include "jex/classify.hpp"

#include <cctype>
#include <string>

namespace jex {
namespace {

bool BeginsNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// The DM rows: characters 20-22 the version "1.0", then the system level at 25 and 27. A text
// too short to hold them cannot be judged and counts as not compatible.
ModelClass DmModel(std::string_view text, bool (*needsUpdate)(char a, char b)) {
    if (text.size() < 28 || !BeginsNoCase(text.substr(20), "1.0")) return ModelClass::NotCompatible;
    return needsUpdate(text[25], text[27]) ? ModelClass::NeedsUpdate : ModelClass::Dm;
}

}  // namespace

int ClassNumber(ModelClass model) {
    switch (model) {
        case ModelClass::Dm:
            return 0;
        case ModelClass::Gx:
            return 1;
        case ModelClass::GxWithPrograms:
            return 2;
        default:
            return -1;
    }
}

ModelClass ClassifyModel(std::string_view text) {
    if (BeginsNoCase(text, "DM-208 Version 1.0"))
        return DmModel(text, [](char a, char b) { return a < '8' || (a == '8' && b <= '7'); });
    if (BeginsNoCase(text, "DM-126 Version 1.0"))
        return DmModel(text, [](char a, char b) { return a == '0' || (a == '1' && b == '0'); });
    for (std::string_view name : {"NT-403", "MK-403M", "NT-362", "MK-362M"})
        if (BeginsNoCase(text, name)) return ModelClass::Gx;
    for (std::string_view name : {"NT-440", "NT-481", "MK-440M", "MK-481M"})
        if (BeginsNoCase(text, name)) return ModelClass::GxWithPrograms;
    return ModelClass::NotCompatible;
}

}  // namespace jex

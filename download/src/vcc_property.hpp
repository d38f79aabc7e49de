#pragma once
// One content line of a vCard or vCalendar object: group, name, parameters and values.
#include <string>
#include <string_view>
#include <vector>

#include "vcc_params.hpp"

namespace download {

enum class eVType { Single, Semicolon, Comma };

class vCCProperty {
public:
    vCCProperty() = default;
    vCCProperty(const vCCProperty&) = default;
    vCCProperty(vCCProperty&&) noexcept = default;
    vCCProperty& operator=(const vCCProperty&) = default;
    vCCProperty& operator=(vCCProperty&&) noexcept = default;
    virtual ~vCCProperty() = default;
    bool Parse(std::string_view line, ReadMode mode = ReadMode::Classic);

    bool ok = false;
    // Current mode: a binary value (PHOTO, LOGO, SOUND, KEY or Base64), left unread and empty.
    bool binary = false;
    std::string name;
    std::string group;
    std::string value;
    std::vector<std::string> values;
    vCCParams parameters;
    int encoding = 0;
};

// Predicates for picking properties.
struct equal_name_key {
    std::string_view name;
    bool operator()(const vCCProperty& p) const { return p.name == name; }
};

struct include_type_key {
    std::string_view word;
    bool operator()(const vCCProperty& p) const { return p.parameters.HasType(word); }
};

}  // namespace download

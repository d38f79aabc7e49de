#pragma once
// The parameters of a vCard or vCalendar content line: types, encodings, value types, others.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcc_text.hpp"

namespace download {

class vCCParams {
public:
    vCCParams() = default;
    vCCParams(const vCCParams&) = default;
    vCCParams(vCCParams&&) noexcept = default;
    vCCParams& operator=(const vCCParams&) = default;
    vCCParams& operator=(vCCParams&&) noexcept = default;
    virtual ~vCCParams() = default;
    bool Set(const std::vector<std::string>& strings, ReadMode mode = ReadMode::Classic);
    // 0 none, 1 quoted-printable, 2 Base64.
    int GetEncoding() const;
    bool HasType(std::string_view word) const;

    const std::vector<std::string>& Types() const { return types_; }
    const std::vector<std::string>& Encodings() const { return encodings_; }
    const std::vector<std::string>& ValueTypes() const { return valueTypes_; }
    // Current mode: the value of another parameter (name upper case, e.g. CHARSET, TZID), as
    // written without its quotes; null when the property has none.
    const std::string* Other(std::string_view upperName) const;

private:
    void SetCurrent(const std::vector<std::string>& strings);

    std::vector<std::pair<std::string, std::string>> others_;
    std::vector<std::string> types_;
    std::vector<std::string> encodings_;
    std::vector<std::string> valueTypes_;
};

// The encoding that vCCParams::Set and GetEncoding give the parameter list of a line (the text
// between the name and the colon), found without building the parameter strings: 0 none,
// 1 quoted-printable, 2 Base64.
int EncodingOfParameters(std::string_view parameters, ReadMode mode);

}  // namespace download

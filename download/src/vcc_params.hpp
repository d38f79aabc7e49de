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
    // The parameters one by one; false when the classic rules stopped at one they do not know.
    bool Set(const std::vector<std::string>& strings, ReadMode mode = ReadMode::Classic);
    // The same from the parameter list of a line (the text between the name and the colon),
    // without building the parameter strings.
    bool SetList(std::string_view list, ReadMode mode);
    // 0 none, 1 quoted-printable, 2 Base64.
    int GetEncoding() const;
    bool HasType(std::string_view word) const;

    const std::vector<std::string>& Types() const { return types_; }
    const std::vector<std::string>& ValueTypes() const { return valueTypes_; }
    // Current mode: the value of another parameter (name upper case, e.g. CHARSET, TZID), as
    // written without its quotes; null when the property has none.
    const std::string* Other(std::string_view upperName) const;

private:
    void Clear();
    bool AddClassic(std::string_view parameter);
    void AddCurrent(std::string_view parameter);
    void AddType(std::string_view word);
    void AddEncoding(std::string_view word);

    std::vector<std::pair<std::string, std::string>> others_;
    std::vector<std::string> types_;
    // The first encoding named that is known (0 none, 1 quoted-printable, 2 Base64), and
    // whether any was named.
    int encoding_ = 0;
    bool anyEncoding_ = false;
    std::vector<std::string> valueTypes_;
};

// The encoding that vCCParams::Set and GetEncoding give the parameter list of a line (the text
// between the name and the colon), found without building the parameter strings: 0 none,
// 1 quoted-printable, 2 Base64.
int EncodingOfParameters(std::string_view parameters, ReadMode mode);

}  // namespace download

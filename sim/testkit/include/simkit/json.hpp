#pragma once
// A small JSON reader for the organizer's record in tests.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace simkit {

// A small JSON reader for the organizer's record. Strings come back as single-byte text:
// characters U+0000-U+00FF become the bytes they stand for.
class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    static Json Parse(std::string_view text);  // throws std::runtime_error on bad input

    Type type() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }
    bool AsBool() const;
    double AsNumber() const;
    long long AsInt() const { return static_cast<long long>(AsNumber()); }
    const std::string& AsString() const;
    const std::vector<Json>& Items() const;
    const std::map<std::string, Json>& Members() const;
    size_t size() const;
    bool Has(const std::string& key) const;
    // Member or item access; a missing key or index throws.
    const Json& operator[](const std::string& key) const;
    const Json& operator[](size_t index) const;

private:
    friend class JsonParser;
    Type type_ = Type::Null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::map<std::string, Json> members_;
};

Json ReadJsonFile(const std::string& path);

}  // namespace simkit

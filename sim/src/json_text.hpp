#pragma once
// Writing JSON text: string literals of single-byte text and objects member by member.
#include <string>
#include <string_view>

#include "bytes.hpp"

namespace sim {

// A JSON string literal of single-byte text: bytes 0x80-0xFF are taken as Latin-1, so any
// byte sequence becomes valid JSON and can be read back byte for byte.
std::string JsonString(std::string_view text);
inline std::string JsonString(const Bytes& bytes) {
    return JsonString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Builds one JSON object, member by member, in the order they are added.
class JsonObject {
public:
    JsonObject& Str(std::string_view key, std::string_view value);
    JsonObject& Text(std::string_view key, const Bytes& value) { return Raw(key, JsonString(value)); }
    JsonObject& Num(std::string_view key, long long value);
    JsonObject& Bool(std::string_view key, bool value);
    JsonObject& Raw(std::string_view key, std::string_view json);
    std::string Done() const { return body_ + "}"; }

private:
    void Key(std::string_view key);
    std::string body_ = "{";
};

// "[a,b,c]" from already rendered JSON values.
template <typename Container>
std::string JsonArray(const Container& items) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ",";
        out += item;
        first = false;
    }
    return out + "]";
}

}  // namespace sim

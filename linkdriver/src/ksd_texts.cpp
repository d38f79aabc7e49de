// KSDInformation and KSDDescriptor, and the library's string table.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "entry.hpp"

namespace {

constexpr std::string_view kDescriptor = "COM";

struct StringResource {
    unsigned id;
    const char* text;
};

// The library's strings, by id; a language build replaces the texts.
constexpr StringResource kStrings[] = {
    {1, "Communication port connection"},
};

// Reads string `id` into a buffer of `room` bytes the way a resource string is loaded: cut to
// room - 1 characters and terminated. The length, or 0 when there is no such string.
size_t LoadLibraryString(unsigned id, char* buffer, size_t room) {
    for (const StringResource& entry : kStrings) {
        if (entry.id != id) continue;
        const size_t length = std::min(std::strlen(entry.text), room - 1);
        std::memcpy(buffer, entry.text, length);
        buffer[length] = '\0';
        return length;
    }
    return 0;
}

uint32_t CopyText(std::string_view text, char* buffer, uint32_t maxChars) {
    if (!buffer) return static_cast<uint32_t>(text.size());
    const size_t length = std::min<size_t>(text.size(), maxChars);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

}  // namespace

uint32_t KSDInformation(char* buffer, uint32_t maxChars) {
    char text[256];
    const size_t length = LoadLibraryString(1, text, sizeof text);
    if (length == 0) return ksd::Fail(KSD_ERR_NO_INFORMATION);
    return CopyText(std::string_view(text, length), buffer, maxChars);
}

uint32_t KSDDescriptor(char* buffer, uint32_t maxChars) {
    return CopyText(kDescriptor, buffer, maxChars);
}

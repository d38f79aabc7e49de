// Windows-1252 to UTF-8 through iconv, one conversion descriptor per call.
#include "charset.hpp"

#include <cerrno>
#include <iconv.h>

namespace rvtool {

namespace {

class Converter {
public:
    Converter() : cd_(iconv_open("UTF-8", "WINDOWS-1252")) {}
    ~Converter() {
        if (Valid()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    Converter converter;
    if (!converter.Valid()) {
        // Without the converter ASCII still passes; anything else is marked as unknown.
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80)
                out.push_back(c);
            else
                out += kReplacement;
        }
        return out;
    }
    out.reserve(bytes.size() + bytes.size() / 4);
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        char* next = buffer;
        size_t room = sizeof buffer;
        size_t result = iconv(converter.Get(), &in, &left, &next, &room);
        out.append(buffer, static_cast<size_t>(next - buffer));
        if (result == static_cast<size_t>(-1) && errno == EILSEQ) {
            out += kReplacement;  // 0x81, 0x8D, 0x8F, 0x90, 0x9D have no character
            ++in;
            --left;
        } else if (result == static_cast<size_t>(-1) && errno != E2BIG) {
            break;
        }
    }
    return out;
}

}  // namespace rvtool

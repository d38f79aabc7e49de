// The vCard/vCalendar reader, its codecs and both converters: bytes in, a QDT file out that
// the downloader must accept.
#include <string>
#include <string_view>

#include "codec.hpp"
#include "qdt_checks.hpp"
#include "targets.hpp"
#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"
#include "vcc.hpp"

namespace fuzz {

using namespace download;

namespace {

// A converter's answer; text the reader cannot make sense of ends the conversion, which the
// front end reports, and counts as a refusal here.
template <class Convert>
bool Converted(Convert convert) {
    try {
        return convert();
    } catch (const MalformedText&) {
        return false;
    }
}

}  // namespace

void VCard(const std::uint8_t* data, std::size_t size) {
    const std::string input = WriteScratch("input.vcf", data, size);
    const std::string output = ScratchFolder() + "/contacts.qdt";
    if (Converted([&] { return vCard2QDT(input, output, "FUZZ"); }))
        Check(ReadsAsValidQdt(output, 1), "a contacts file the converter wrote is one the downloader reads");
}

void VCalendar(const std::uint8_t* data, std::size_t size) {
    const std::string input = WriteScratch("input.vcs", data, size);
    const std::string output = ScratchFolder() + "/schedule.qdt";
    if (Converted([&] { return vCalendar2QDT(input, output, "FUZZ", [](const std::string&) {}); }))
        Check(ReadsAsValidQdt(output, 0), "a schedule file the converter wrote is one the downloader reads");
}

// Quoted-printable decodes any input or refuses it; what it encodes decodes back unchanged.
// Base64 runs both ways over the same bytes.
void Codec(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    const int count = static_cast<int>(size);
    TQP qp;
    if (qp.Decode(bytes, count)) Check(qp.GetLength() <= count, "decoding never grows the text");
    Check(qp.Encode(bytes, count), "quoted-printable encodes any bytes");
    const std::string encoded(qp.GetData() != nullptr ? qp.GetData() : "", static_cast<std::size_t>(qp.GetLength()));
    TQP back;
    Check(back.Decode(encoded.data(), static_cast<int>(encoded.size())), "encoded text decodes");
    Check(std::string_view(back.GetData() != nullptr ? back.GetData() : "",
                           static_cast<std::size_t>(back.GetLength())) == std::string_view(bytes, size),
          "quoted-printable decodes what it encoded");
    TBASE64 base64;
    base64.Encode(bytes, count);
    base64.Decode(bytes, count);
}

}  // namespace fuzz

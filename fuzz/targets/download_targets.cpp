// The vCard/vCalendar reader, its codecs and both converters: bytes in, a QDT file out that
// the downloader must accept.
#include <array>
#include <string>
#include <string_view>

#include "codec.hpp"
#include "conversion_report.hpp"
#include "convert_options.hpp"
#include "qdt_checks.hpp"
#include "targets.hpp"
#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"
#include "vcc.hpp"

namespace fuzz {

using namespace download;

namespace {

// Both rules of conversion; the code page is the program's default.
std::array<ConvertOptions, 2> BothRules() {
    return {ConvertOptions::Classic(), ConvertOptions::Current("Windows-1252")};
}

// A converter's answer. No input may make it throw: an unfinished or broken object is counted
// with its line and reason, which the front end shows instead of "Unhandled exception!".
template <class Convert>
bool Converted(Convert convert) {
    try {
        return convert();
    } catch (...) {
        Check(false, "no input makes the conversion throw");
    }
    return false;
}

// Every object a conversion passed over as broken is named by a line of the file.
void CheckUnfinished(const ConversionReport& report) {
    for (const auto* groups : {&report.unfinished, &report.unendedCalendars}) {
        for (const auto& group : *groups) {
            Check(!group.reason.empty(), "a broken object has a reason");
            for (size_t line : group.lines) Check(line > 0, "a broken object has its line");
        }
    }
}

// Every finding a dry run would list names its object and says what happened.
void CheckFindings(const ConversionReport& report) {
    for (const Finding& finding : report.findings)
        Check(!finding.object.empty() && !finding.detail.empty(), "a finding names its object and says what happened");
}

}  // namespace

void VCard(const std::uint8_t* data, std::size_t size) {
    const std::string input = WriteScratch("input.vcf", data, size);
    const std::string output = ScratchFolder() + "/contacts.qdt";
    for (const ConvertOptions& rules : BothRules()) {
        ConversionReport report;
        report.keepFindings = !rules.classic;  // as in a dry run: every finding is made
        if (Converted([&] { return vCard2QDT(input, output, "FUZZ", rules, &report); }))
            Check(ReadsAsValidQdt(output, 1), "a contacts file the converter wrote is one the downloader reads");
        CheckUnfinished(report);
        CheckFindings(report);
    }
}

void VCalendar(const std::uint8_t* data, std::size_t size) {
    const std::string input = WriteScratch("input.vcs", data, size);
    const std::string output = ScratchFolder() + "/schedule.qdt";
    for (const ConvertOptions& rules : BothRules()) {
        ConversionReport report;
        report.keepFindings = !rules.classic;  // as in a dry run: every finding is made
        if (Converted([&] {
                return vCalendar2QDT(
                    input, output, "FUZZ", [](const std::string&) {}, rules, &report);
            }))
            Check(ReadsAsValidQdt(output, 0), "a schedule file the converter wrote is one the downloader reads");
        CheckUnfinished(report);
        CheckFindings(report);
    }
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

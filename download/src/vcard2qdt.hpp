#pragma once
// vCard contacts to a QDT file of data type CONTACTS.
#include <array>
#include <string>
#include <string_view>

#include "conversion_report.hpp"
#include "convert_options.hpp"

namespace download {

class vCC;
class vCCProperty;
class TextRecoder;

// What the current rules need while a contact is filled: where text is recoded and counted.
struct ContactRules {
    TextRecoder& recoder;
    ConversionReport& report;
    // The character set of values that declare none: UTF-8 from vCard 3.0 on, else none.
    std::string defaultCharset;
    // The card's first line in the file, for its findings; 0 when not known.
    size_t line = 0;
};

// One contact in conversion: the 28 contact fields, reached by field name.
class vCTel {
public:
    vCTel();
    // Current rules: the mends for names and numbers, values recoded into the code page.
    explicit vCTel(const ContactRules& rules);
    virtual ~vCTel() = default;

    // Fills the fields from a parsed VCARD; false when the object is no parsed VCARD or has
    // no N property.
    bool SetData(const vCC& object);
    std::string GetField(std::string_view name) const;
    // Names other than the 28 field names are ignored.
    void SetField(std::string_view name, std::string value);
    // The data line of this contact, CR LF included.
    std::string DataLine() const;
    // How findings name this card: its name as read, else what names it, else "VCARD".
    std::string Label() const;

private:
    void FillPhones(const vCC& object);
    void FillEmails(const vCC& object);
    void FillAddresses(const vCC& object);
    void CleanAndLimit();
    bool FillName(const vCC& object);
    // A value of property p as the organizer gets it: recoded under the current rules.
    std::string Text(const vCCProperty& p, const std::string& value) const;
    // A finding about this contact, when the current rules keep findings.
    void Note(Finding::Kind kind, std::string_view field, std::string detail) const;
    bool KeepsFindings() const { return rules_ != nullptr && rules_->report.keepFindings; }

    const ContactRules* rules_ = nullptr;
    const vCC* card_ = nullptr;  // the card being filled

    static constexpr size_t kFieldCount = 28;
    // In column order; every field always exists.
    std::array<std::string, kFieldCount> fields_;
};

// Converts every VCARD of the input file; false when the file holds no contact to write or
// something other than VCARD objects.
// Classic options unless told otherwise; report, when given, receives the counts.
bool vCard2QDT(const std::string& inputPath, const std::string& outputPath, std::string_view title,
               const ConvertOptions& options = ConvertOptions::Classic(), ConversionReport* report = nullptr,
               const ConversionProgress& progress = {});

}  // namespace download

#pragma once
// vCard contacts to a QDT file of data type CONTACTS.
#include <array>
#include <string>
#include <string_view>

class vCC;

// One contact in conversion: the 28 contact fields, reached by field name.
class vCTel {
public:
    vCTel();
    virtual ~vCTel() = default;

    // Fills the fields from a parsed VCARD; false when the object is no parsed VCARD or has
    // no N property.
    bool SetData(const vCC& object);
    std::string GetField(std::string_view name) const;
    // Names other than the 28 field names are ignored.
    void SetField(std::string_view name, std::string value);
    // The data line of this contact, CR LF included.
    std::string DataLine() const;

private:
    void FillPhones(const vCC& object);
    void FillEmails(const vCC& object);
    void FillAddresses(const vCC& object);
    void CleanAndLimit();

    static constexpr size_t kFieldCount = 28;
    // In column order; every field always exists.
    std::array<std::string, kFieldCount> fields_;
};

// Converts every VCARD of the input file; false when the file holds no contact to write or
// something other than VCARD objects.
bool vCard2QDT(const std::string& inputPath, const std::string& outputPath,
               std::string_view title);

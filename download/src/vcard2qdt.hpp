#pragma once
// vCard contacts to a QDT file of data type CONTACTS.
#include <map>
#include <string>
#include <string_view>

class vCC;

// One contact in conversion: the 28 contact fields by field name.
class vCTel {
public:
    vCTel();
    virtual ~vCTel() = default;

    // Fills the fields from a parsed VCARD; false when the object is no parsed VCARD or has
    // no N property.
    bool SetData(const vCC& object);
    std::string GetField(std::string_view name) const;
    void SetField(std::string_view name, std::string value);
    // The data line of this contact, CR LF included.
    std::string DataLine() const;

private:
    void FillPhones(const vCC& object);
    void FillEmails(const vCC& object);
    void FillAddresses(const vCC& object);
    void CleanAndLimit();

    std::map<std::string, std::string, std::less<>> fields_;
};

// Converts every VCARD of the input file; false when the file holds no contact to write or
// something other than VCARD objects.
bool vCard2QDT(const std::string& inputPath, const std::string& outputPath,
               std::string_view title);

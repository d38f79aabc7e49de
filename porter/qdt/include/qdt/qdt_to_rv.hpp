#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads the data section of a QDT file for an RV organizer: checks its header lines, keeps the
// item line and the data lines that fit it. The record conversion of the same class works on
// what Open keeps; it joins this class as further virtual operations after Open and further
// members after the parsed section.
class CQdtToRv {
public:
    CQdtToRv() = default;
    virtual ~CQdtToRv() = default;
    CQdtToRv(const CQdtToRv&) = delete;
    CQdtToRv& operator=(const CQdtToRv&) = delete;

    // typeCode is the data type of the container (0 schedule, 1 contacts, 2 memo, 3
    // anniversaries); section is its data section, read up to its first NUL byte.
    // True when the section is usable and holds at least one data line.
    virtual bool Open(int typeCode, std::string_view section);

    const std::string& VersionLine() const { return versionLine_; }
    const std::vector<std::string>& ApplicationFields() const { return applicationFields_; }
    const std::vector<std::string>& ItemFields() const { return itemFields_; }
    const std::vector<std::string>& TitleFields() const { return titleFields_; }
    std::size_t DataLineCount() const { return dataLines_.size(); }
    // Raw text of accepted data line i (0-based), without its line end.
    std::string_view DataLine(std::size_t i) const;
    // The fields of accepted data line i, split exactly as Open split it to accept it.
    int DataLineFields(std::size_t i, std::vector<std::string_view>& fields) const;

    // -1 until Open selects the application; contacts may be redirected to 0x201 or 0x202.
    std::int16_t TargetApplicationCode() const { return targetApplicationCode_; }
    void SetTargetApplicationCode(std::int16_t code) { targetApplicationCode_ = code; }

protected:
    bool SelectApplication(int typeCode);

    std::string versionLine_;
    std::vector<std::string> applicationFields_;
    std::vector<std::string> itemFields_;
    std::vector<std::string> titleFields_;
    // Accepted data lines, stored back to back in one text with the span of each.
    std::string dataText_;
    std::vector<std::pair<std::size_t, std::size_t>> dataLines_;
    std::int16_t targetApplicationCode_ = -1;
};

// Checks a QDT data section for an RV organizer and converts its lines to records.
#include "qdt/qdt_to_rv.hpp"

#include "qdt/data_fields.hpp"

namespace qdt {

namespace {

constexpr std::string_view kVersionLine = "Velta Download Data V1.0";

struct Application {
    int typeCode;
    char letter;
    std::int16_t targetCode;
};

// Each file type code pairs with the letter its C line must carry and the code of the target
// application. For example, type code 3 needs the letter 'E'.
constexpr Application kApplications[] = {
    {0, 'D', 0x110},
    {1, 'A', 0x200},
    {2, 'M', 0x300},
    {3, 'E', 0x3800},
};

std::vector<std::string> Strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

}  // namespace

bool CQdtToRv::SelectApplication(int typeCode) {
    targetApplicationCode_ = -1;
    // Open has already checked for three fields, so index 1 exists. Type code 1 with letter 'A'
    // selects 0x200, while type code 0 with letter 'A' selects nothing and Open fails.
    const std::string& letterField = applicationFields_.at(1);
    for (const Application& app : kApplications) {
        if (app.typeCode == typeCode && !letterField.empty() && letterField[0] == app.letter) {
            targetApplicationCode_ = app.targetCode;
            return true;
        }
    }
    return false;
}

bool CQdtToRv::Open(int typeCode, std::string_view section) {
    // Everything from the first NUL on is ignored.
    if (const std::size_t nul = section.find('\0'); nul != std::string_view::npos) section = section.substr(0, nul);
    dataText_.clear();
    dataLines_.clear();

    qdt::DataLine line = NextDataLine(section, 0);
    if (!line.has || line.line != kVersionLine) return false;
    versionLine_ = line.line;

    std::vector<std::string_view> fields;
    line = NextDataLine(section, line.next);
    if (!line.has || SplitDataFields(line.line, fields) != 3 || fields[0] != "C") return false;
    applicationFields_ = Strings(fields);
    if (!SelectApplication(typeCode)) return false;

    line = NextDataLine(section, line.next);
    if (!line.has) return false;
    const int itemCount = SplitDataFields(line.line, fields);
    if (itemCount <= 2 || fields[0] != "I") return false;
    itemFields_ = Strings(fields);

    line = NextDataLine(section, line.next);
    if (!line.has || SplitDataFields(line.line, fields) != itemCount || fields[0] != "T") return false;
    titleFields_ = Strings(fields);

    // The accepted lines never hold more than the section: one allocation for all of them.
    dataText_.reserve(section.size());
    // A line that does not split into exactly the item count, or does not start with D, is left
    // out without any note. Each kept line is stored as an offset and length into dataText_.
    for (line = NextDataLine(section, line.next); line.has; line = NextDataLine(section, line.next)) {
        if (SplitDataRecord(line.line, itemCount, fields) == itemCount && fields[0] == "D") {
            dataLines_.emplace_back(dataText_.size(), line.line.size());
            dataText_ += line.line;
        }
    }
    // Fails when no data line was accepted, even under a valid header.
    return !dataLines_.empty();
}

std::string_view CQdtToRv::DataLine(std::size_t i) const {
    // at throws for an index past the accepted lines.
    const auto& [begin, length] = dataLines_.at(i);
    return std::string_view(dataText_).substr(begin, length);
}

int CQdtToRv::DataLineFields(std::size_t i, std::vector<std::string_view>& fields) const {
    return SplitDataRecord(DataLine(i), static_cast<int>(itemFields_.size()), fields);
}

}  // namespace qdt

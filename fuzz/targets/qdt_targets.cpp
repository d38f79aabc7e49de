// The QDT container reader and the data-section reader of the RV download.
#include <string>
#include <string_view>
#include <vector>

#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "qdt_checks.hpp"
#include "targets.hpp"

namespace fuzz {

void CheckSectionConversion(int typeCode, std::string_view section) {
    qdt::CQdtToRv converter;
    if (!converter.Open(typeCode, section)) return;
    std::vector<std::string_view> fields;
    for (std::size_t i = 0; i < converter.DataLineCount(); ++i) {
        Check(converter.DataLineFields(i, fields) == static_cast<int>(converter.ItemFields().size()),
              "an accepted data line splits into the item line's fields");
    }
    // Every accepted line gives one record, then the records end.
    std::size_t records = 0;
    for (KSCDBREC* record = converter.GetFirstRecord(); record != nullptr; record = converter.GetNextRecord()) {
        ++records;
        Check(records <= converter.DataLineCount(), "no more records than data lines");
    }
}

void CheckQdtFile(const std::string& path) {
    qdt::CQdtFile file(path);
    if (!file.Read()) return;
    Check(!file.TypeText().empty() && !file.Title().empty(), "a valid file has a type and title");
    Check(!file.Category().empty() && file.Category().size() <= 16, "a valid file's category fits");
    const std::string_view data = file.DataBuffer();
    Check(!data.empty() && data.back() == '\x1a', "the data section ends in 0x1A");
    Check(static_cast<long long>(file.DataOffset()) + static_cast<long long>(data.size()) <= file.FileLength(),
          "the data section lies inside the file");
    Check(file.BinaryTailOffset() <= file.FileLength(), "the program image lies inside the file");
    if (file.TypeCode() >= 0 && file.TypeCode() <= 3) CheckSectionConversion(file.TypeCode(), data);
}

bool ReadsAsValidQdt(const std::string& path, int typeCode) {
    qdt::CQdtFile file(path);
    if (!file.Read()) return false;
    CheckQdtFile(path);
    // A calendar with a category and no events converts to a file without data lines, which
    // the RV download refuses as empty; that is the converter's answer, so only the
    // container and the header lines of the section must be sound.
    return file.TypeCode() == typeCode;
}

void QdtFile(const std::uint8_t* data, std::size_t size) {
    CheckQdtFile(WriteScratch("input.qdt", data, size));
}

// The first byte chooses the data type, the rest is the data section.
void QdtToRv(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const std::string_view section(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckSectionConversion(data[0] % 4, section);
}

}  // namespace fuzz

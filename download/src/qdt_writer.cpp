// Writes the QDT file the converters produce: container, item line, data lines.
#include "qdt_writer.hpp"

#include "csv/csv_record.hpp"

namespace download {

namespace {

constexpr char kLineBreak = 0x1F;
constexpr size_t kTitleBytes = 30;
constexpr size_t kCategoryBytes = 16;

void WriteLine(std::ostream& out, std::string_view text) {
    out << text << "\r\n";
}

// A value line shaped like a tag ("<DATA TYPE>", "</CATEGORY>") would end the header for a
// reader, and everything after it would be lost; a leading blank keeps it a value, and
// readers trim blanks off header values.
void WriteValueLine(std::ostream& out, std::string_view line) {
    if (line.size() >= 2 && line.front() == '<' && line.back() == '>') out << ' ';
    WriteLine(out, line);
}

// Bytes that a text value cannot carry as they are into a quoted data-line field.
bool NeedsCare(char c) {
    return c == '\r' || c == '\n' || c == '"';
}

}  // namespace

void WriteQdtElement(std::ostream& out, std::string_view name, std::string_view value) {
    out << '<' << name << ">\r\n";
    std::string line;
    for (const char c : value) {
        if (c == '\r') continue;
        if (c == '\n') {
            WriteValueLine(out, line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    WriteValueLine(out, line);
    out << "</" << name << ">\r\n";
}

void WriteQdtHeader(std::ostream& out, std::string_view dataType, std::string_view title, std::string_view category,
                    std::string_view description, char applicationLetter, const std::vector<std::string_view>& itemTags,
                    const std::vector<std::string_view>& itemTitles, std::string_view quickMemoTitle) {
    WriteLine(out, "<VELTA QDT DATA>");
    WriteQdtElement(out, "DATA TYPE", dataType);
    WriteQdtElement(out, "TITLE", title);
    WriteQdtElement(out, "CATEGORY", category);
    WriteQdtElement(out, "DESCRIPTION", description);
    WriteLine(out, "<DATA>");
    WriteLine(out, "Velta Download Data V1.0");
    out << "\"C\",\"" << applicationLetter << "\",\" \"\r\n";

    csv::CSVRecord items(csv::CSVRecord::AddRule::RefuseQuoteComma);
    items.Add("I", true);
    items.Add("ATTR", true);
    for (auto tag : itemTags) items.Add(tag, true);
    items.Add("QMEM", true);
    items.Write(out);

    csv::CSVRecord titles(csv::CSVRecord::AddRule::RefuseQuoteComma);
    titles.Add("T", true);
    titles.Add("ATTRIBUTE", true);
    for (auto itemTitle : itemTitles) titles.Add(itemTitle, true);
    titles.Add(quickMemoTitle, true);
    titles.Write(out);
}

void WriteQdtTrailer(std::ostream& out) {
    WriteLine(out, "</DATA>");
}

std::string QdtText(std::string_view value) {
    std::string field;
    field.reserve(value.size() + 2);
    field.push_back('"');
    for (size_t i = 0; i < value.size(); ++i) {
        // Bytes that need no change go over in one piece.
        size_t special = i;
        while (special < value.size() && !NeedsCare(value[special])) ++special;
        field.append(value.substr(i, special - i));
        i = special;
        if (i == value.size()) break;
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            // A CR LF pair is one line break; a lone CR or LF is one too, so that the data
            // line stays one line.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            field.push_back(kLineBreak);
            continue;
        }
        field.push_back(c);
        // Readers end a quoted value at a quote followed by a comma.
        if (i + 1 < value.size() && value[i + 1] == ',') field.push_back(' ');
    }
    field.push_back('"');
    return field;
}

std::string QdtHex(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(value.size() * 2);
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(byte < 0x10 ? ' ' : kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 0x0F]);
    }
    return hex;
}

std::string QdtTitle(std::string_view longName) {
    return std::string(longName.substr(0, kTitleBytes));
}

std::string CutCategory(std::string_view category) {
    return std::string(category.substr(0, kCategoryBytes));
}

std::string CleanCategory(std::string_view value) {
    std::string category = CutCategory(value);
    for (char& c : category) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = ' ';
    }
    if (category.find_first_not_of(' ') == std::string::npos) category.clear();
    return category;
}

}  // namespace download

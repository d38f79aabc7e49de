#pragma once
// The QDT container and data-section preamble as the converters write them. Every line ends
// with CR LF; the stream must do no line-end translation of its own.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace download {

// <name>, the value without its CRs, </name>, one per line.
void WriteQdtElement(std::ostream& out, std::string_view name, std::string_view value);

void WriteQdtHeader(std::ostream& out, std::string_view dataType, std::string_view title, std::string_view category,
                    std::string_view description, char applicationLetter, const std::vector<std::string_view>& itemTags,
                    const std::vector<std::string_view>& itemTitles, std::string_view quickMemoTitle);

void WriteQdtTrailer(std::ostream& out);

// A text value as one quoted data-line field: line breaks become 0x1F, a quote followed by a
// comma gets a blank between them. Added to a record without further quoting.
std::string QdtText(std::string_view value);

// The category column: two upper-case hex digits per byte, a blank before a single digit.
std::string QdtHex(std::string_view value);

// The first 30 bytes of the input file's name: the title of the QDT file.
std::string QdtTitle(std::string_view longName);

// The first 16 bytes of a category: the longest the downloader accepts.
std::string CutCategory(std::string_view category);

// The category a CATEGORIES value gives: its first 16 bytes with every control byte (line
// breaks and 0x1A included) made a blank, since the category is a header line of its own.
// Empty when nothing but blanks is left: the downloader trims such a category to nothing
// and refuses the file, so it counts as no category.
std::string CleanCategory(std::string_view value);

}  // namespace download

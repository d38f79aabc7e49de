// The dry run of a Load into an RV organizer: each record converted as a Load converts it,
// and what that conversion cuts, cleans or leaves out, record by record.
#include "qdt/load_check.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <string_view>

#include "qdt/data_fields.hpp"
#include "qdt/qdt_file.hpp"
#include "qdt/qdt_to_rv.hpp"
#include "qdt/record_text.hpp"

namespace qdt {

namespace {

constexpr std::size_t kTypeCount = 4;  // schedule, contacts, memo, anniversaries
constexpr char kLineBreak = 0x1F;

// The fields of one data line by tag, with the titles of the title line.
class RecordFields {
public:
    RecordFields(const CQdtToRv& converter, std::size_t accepted) : converter_(converter) {
        std::vector<std::string_view> fields;
        converter.DataLineFields(accepted, fields);
        const auto& tags = converter.ItemFields();
        for (std::size_t i = 0; i < fields.size() && i < tags.size(); ++i) values_[tags[i]] = fields[i];
    }
    std::string_view Raw(std::string_view tag) const {
        const auto found = values_.find(tag);
        return found == values_.end() ? std::string_view() : found->second;
    }
    // The title line's name of a tag ("COMPANY" for OFCE), else the tag.
    std::string Title(std::string_view tag) const {
        const auto& tags = converter_.ItemFields();
        const auto& titles = converter_.TitleFields();
        for (std::size_t i = 0; i < tags.size() && i < titles.size(); ++i) {
            if (tags[i] == tag) return titles[i];
        }
        return std::string(tag);
    }

private:
    const CQdtToRv& converter_;
    std::map<std::string, std::string_view, std::less<>> values_;
};

struct Layout {
    char letter;
    std::vector<std::string_view> sentTags;    // text the record carries
    std::vector<std::string_view> unsentTags;  // fields an RV record has no place for
    std::vector<std::string_view> textFields;  // the record's text fields by index (1 on)
    std::string_view dateTag;                  // the date a record needs; empty when none
};

const Layout* LayoutOf(char letter) {
    static const std::array<Layout, kTypeCount> kLayouts{{
        {'A',
         {"NAME", "NAM2", "TEL1", "TEL2", "FAX2", "TEL4", "CPS1", "PGR1", "IDN1", "IDN2", "IDN3", "STR1", "CTY1",
          "ADR1", "STR2", "CTY2", "ADR2"},
         {"OFCE", "PSTN", "IDN4", "ZIP2", "CRY2", "ZIPC", "CRY1", "ADF1", "ADF2", "RMRK"},
         {"", "NAME", "TELEPHONES", "E-MAILS", "ADDRESSES"},
         ""},
        {'D', {"MEM1"}, {}, {"", "", "MEM1"}, "TIM1"},
        {'E', {"MEM1"}, {}, {"", "", "MEM1"}, "ANN1"},
        {'M', {"TTL1", "MEM1"}, {}, {"", "TTL1", "MEM1"}, ""},
    }};
    for (const Layout& layout : kLayouts) {
        if (layout.letter == letter) return &layout;
    }
    return nullptr;
}

bool LosesBytesWhenCleaned(std::string_view raw) {
    return std::any_of(raw.begin(), raw.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != kLineBreak) || byte == 0x7F;
    });
}

// The name the organizer shows for a record: a contact's "last, first", else its first line.
std::string RecordName(const RecordFields& fields, char letter) {
    if (letter == 'A') {
        std::string name = CleanText(fields.Raw("NAME"));
        const std::string first = CleanText(fields.Raw("NAM2"));
        if (!first.empty()) name += (name.empty() ? "" : ", ") + first;
        return name;
    }
    const std::string_view text = fields.Raw(letter == 'M' ? "TTL1" : "MEM1");
    return CleanText(text.substr(0, text.find(kLineBreak)));
}

// A schedule's end time that the record leaves out: it ends on a later day or before it
// starts. A record without a start time, or an end without a time, loses nothing.
bool EndTimeDropped(const RecordFields& fields) {
    const std::string begin = DigitsOnly(fields.Raw("TIM1"));
    const std::string end = DigitsOnly(fields.Raw("TIM2"));
    if (begin.size() != 14 || end.size() != 14) return false;
    const std::string_view beginTime = std::string_view(begin).substr(8, 4);
    const std::string_view endTime = std::string_view(end).substr(8, 4);
    if (!IsValidTime(beginTime) || !IsValidTime(endTime)) return false;
    return end.compare(0, 8, begin, 0, 8) != 0 || endTime < beginTime;
}

// File line numbers of the data section's lines, walked in order.
class SectionLines {
public:
    explicit SectionLines(const CQdtFile& file) : section_(file.DataBuffer()), line_(1 + HeaderLines(file)) {}
    // The file line of the section's line that starts at pos (pos never goes back).
    std::size_t LineAt(std::size_t pos) {
        line_ += static_cast<std::size_t>(std::count(section_.begin() + counted_, section_.begin() + pos, '\n'));
        counted_ = pos;
        return line_;
    }

private:
    // Lines before the data section: only the header is read again, not the whole file.
    static std::size_t HeaderLines(const CQdtFile& file) {
        std::ifstream in(file.Path(), std::ios::binary);
        std::size_t lines = 0;
        char c = 0;
        for (std::int32_t i = 0; i < file.DataOffset() && in.get(c); ++i) lines += c == '\n' ? 1 : 0;
        return lines;
    }

    std::string_view section_;
    std::size_t line_;
    std::size_t counted_ = 0;
};

class RecordChecker {
public:
    RecordChecker(const CQdtFile& file, LoadCheck& check) : file_(file), check_(check) {}

    void Run() {
        if (file_.TypeCode() < 0 || file_.TypeCode() >= static_cast<int>(kTypeCount)) return;
        if (!converter_.Open(file_.TypeCode(), file_.DataBuffer())) {
            Add(0, "", "skipped", "", "the data section holds no record an RV organizer can take");
            return;
        }
        layout_ = LayoutOf(converter_.ApplicationFields().at(1).at(0));
        if (layout_ == nullptr) return;
        ListDataLines();
        std::size_t loaded = 0;
        for (KSCDBREC* record = converter_.GetFirstRecord(); record != nullptr; record = converter_.GetNextRecord()) {
            ++loaded;
            CheckRecord();
        }
        if (loaded < converter_.DataLineCount()) {
            // A record with an invalid date ends the Load there.
            const std::size_t at = loaded;
            const RecordFields fields(converter_, at);
            const std::size_t later = converter_.DataLineCount() - at - 1;
            Add(accepted_.at(at), RecordName(fields, layout_->letter), "skipped", fields.Title(layout_->dateTag),
                "invalid date: the Load stops here" +
                    (later == 1  ? std::string(", and the record after it is not loaded")
                     : later > 1 ? ", and the " + std::to_string(later) + " records after it are not loaded"
                                 : std::string()));
        }
        check_.totals.emplace_back("records", dataLines_);
        check_.totals.emplace_back("loaded", loaded);
    }

private:
    void Add(std::size_t line, std::string object, std::string kind, std::string field, std::string detail) {
        check_.entries.push_back({line, std::move(object), std::move(kind), std::move(field), std::move(detail)});
    }

    // Every data line of the section with its file line; those Open refused are noted.
    void ListDataLines() {
        const std::string_view section = file_.DataBuffer();
        const std::size_t itemCount = converter_.ItemFields().size();
        SectionLines lines(file_);
        std::vector<std::string_view> fields;
        std::size_t seen = 0;  // header lines of the section: version, application, items, titles
        for (DataLine line = NextDataLine(section, 0); line.has; line = NextDataLine(section, line.next)) {
            const std::size_t at = static_cast<std::size_t>(line.line.data() - section.data());
            if (++seen <= 4) continue;
            // The data section ends at its end byte, which is no line of data.
            if (line.line.find_first_not_of('\x1A') == std::string_view::npos) continue;
            ++dataLines_;
            const std::size_t fileLine = lines.LineAt(at);
            if (SplitDataRecord(line.line, static_cast<int>(itemCount), fields) == static_cast<int>(itemCount) &&
                fields[0] == "D") {
                accepted_.push_back(fileLine);
            } else {
                Add(fileLine, "", "skipped", "", "its fields do not match the item line, so it is not loaded");
            }
        }
    }

    void CheckRecord() {
        const std::size_t at = converter_.CurrentLine();
        const RecordFields fields(converter_, at);
        const std::size_t line = accepted_.at(at);
        const std::string name = RecordName(fields, layout_->letter);
        for (std::string_view tag : layout_->sentTags) {
            if (LosesBytesWhenCleaned(fields.Raw(tag)))
                Add(line, name, "cleaned", fields.Title(tag), "control characters are left out");
        }
        for (std::string_view tag : layout_->unsentTags) {
            if (!CleanText(fields.Raw(tag)).empty())
                Add(line, name, "skipped", fields.Title(tag), "an RV organizer's record has no such field");
        }
        if (layout_->letter == 'D' && EndTimeDropped(fields))
            Add(line, name, "skipped", fields.Title("TIM2"), "ends on a later day or before its start: no end time");
        if (converter_.DroppedTextBytes() > 0) {
            const std::size_t cut = converter_.FirstCutField();
            const std::string_view field = cut < layout_->textFields.size() ? layout_->textFields[cut] : "";
            const bool isTag = layout_->letter != 'A';
            Add(line, name, "shortened", isTag ? fields.Title(field) : std::string(field),
                std::to_string(converter_.DroppedTextBytes()) + " bytes left out: a record holds at most " +
                    std::to_string(CQdtToRv::kTextLimit) + " characters of text");
        }
    }

    const CQdtFile& file_;
    LoadCheck& check_;
    CQdtToRv converter_;
    const Layout* layout_ = nullptr;
    std::vector<std::size_t> accepted_;  // file line of each accepted data line
    std::size_t dataLines_ = 0;
};

}  // namespace

LoadCheck CheckLoad(const CQdtFile& file) {
    LoadCheck check;
    RecordChecker(file, check).Run();
    AddKindTotals(check);
    check.memoryBytes = file.DataSize();
    check.memoryText = RequiredMemoryText(file.DataSize());
    return check;
}

}  // namespace qdt

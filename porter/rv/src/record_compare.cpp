// Comparing a record read back from the organizer with the record sent.
#include "rv/record_compare.hpp"

#include <array>
#include <string_view>

namespace rv {

namespace {

// A field of this length carries no bytes; as the first field of a reply it means the record is
// missing.
constexpr uint32_t kNoRecord = 0xFFFFFFFFu;  // the first field of an empty reply
constexpr size_t kLabelLimit = 40;

// Codes that share a layout share one entry, and labelField is the index RecordLabel reads. Unused
// places in fields are empty views, which FieldName treats as unnamed.
struct Layout {
    std::array<uint16_t, 3> applications;  // 0 fills unused places
    std::array<std::string_view, 5> fields;
    size_t labelField;
};

// The downloader's four kinds of record (schedule, the three contact lists, memo, anniversaries).
constexpr std::array kLayouts{
    Layout{{KSC_APP_SCHEDULE, 0, 0}, {"attribute", "date and times", "text"}, 2},
    Layout{{KSC_APP_CONTACTS, KSC_APP_CONTACTS_2, KSC_APP_CONTACTS_3},
           {"attribute", "name", "phones", "e-mail", "addresses"},
           1},
    Layout{{KSC_APP_MEMO, 0, 0}, {"attribute", "title", "memo"}, 1},
    Layout{{KSC_APP_ANNIVERSARY, 0, 0}, {"attribute", "month and day", "text"}, 2},
};

// Linear search over every code; 0 never matches, so the zero fillers cannot make application 0
// find a layout, and an unlisted code gets nullptr.
const Layout* LayoutOf(uint16_t application) {
    for (const Layout& layout : kLayouts)
        for (uint16_t code : layout.applications)
            if (code != 0 && code == application) return &layout;
    return nullptr;
}

// Yields an empty view for a null table, an index past dwFieldCount, null data or a kNoRecord
// length, so all of these compare equal to an empty text.
std::string_view FieldBytes(const KSCDBREC& record, size_t index) {
    if (record.lpFields == nullptr || index >= record.dwFieldCount) return {};
    const KSCFIELD& field = record.lpFields[index];
    if (field.lpData == nullptr || field.dwLength == kNoRecord) return {};
    return {static_cast<const char*>(field.lpData), field.dwLength};
}

// Any one of the three marks counts as the whole record being absent, and then no field is
// compared.
bool Missing(const KSCDBREC& stored) {
    return stored.lpFields == nullptr || stored.dwFieldCount == 0 || stored.lpFields[0].dwLength == kNoRecord;
}

}  // namespace

// An unknown application, an index past five, or an empty name slot gives "field N", e.g. memo
// index 5 gives "field 5".
std::string FieldName(uint16_t application, size_t index) {
    const Layout* layout = LayoutOf(application);
    if (layout != nullptr && index < layout->fields.size() && !layout->fields[index].empty())
        return std::string(layout->fields[index]);
    return "field " + std::to_string(index);
}

// Walks only the sent record's fields: fields the reply has beyond them are never reported, while
// a field the reply lacks is always reported, even when its sent text is empty.
std::vector<FieldDifference> CompareRecords(uint16_t application, const KSCDBREC& sent, const KSCDBREC& stored) {
    if (Missing(stored)) return {FieldDifference{FieldDifference::kWholeRecord, "the whole record"}};
    std::vector<FieldDifference> differences;
    const size_t count = sent.lpFields != nullptr ? sent.dwFieldCount : 0;
    for (size_t i = 0; i < count; ++i) {
        const bool there = i < stored.dwFieldCount;
        if (!there || FieldBytes(sent, i) != FieldBytes(stored, i))
            differences.push_back({i, FieldName(application, i)});
    }
    return differences;
}

// An application without a layout reads field 1. The text is cut at its first tab, then longer
// than 40 bytes keeps 40 and adds "...", so 50 bytes give 43 characters.
std::string RecordLabel(uint16_t application, const KSCDBREC& record) {
    const Layout* layout = LayoutOf(application);
    std::string_view text = FieldBytes(record, layout != nullptr ? layout->labelField : 1);
    text = text.substr(0, text.find('\t'));
    if (text.size() <= kLabelLimit) return std::string(text);
    return std::string(text.substr(0, kLabelLimit)) + "...";
}

}  // namespace rv

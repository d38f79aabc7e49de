// CQdtToRv's record conversion: data lines of the four applications into link records.
#include <initializer_list>
#include <new>

#include "qdt/qdt_to_rv.hpp"
#include "qdt/record_text.hpp"

namespace qdt {

namespace {

// The attribute byte of each record's first field: kAlarm for a schedule whose ATTM is "*" or "1",
// kPlain for all others.
constexpr std::uint8_t kPlain = 0x01;
constexpr std::uint8_t kAlarm = 0x41;
constexpr char kTab = '\t';

// "prefix value TAB" when value is non-empty.
void AddItem(std::string& text, std::string_view prefix, const std::string& value, bool tab = true) {
    // An empty value adds nothing, not even the prefix. AddItem(t, "H:", "123") appends "H:123"
    // and a tab.
    if (value.empty()) return;
    text += prefix;
    text += value;
    if (tab) text += kTab;
}

// An address part: "H:" TAB street [blank] city [blank] state TAB, when any of them is set.
void AddAddress(std::string& text, std::string_view prefix, const std::string& street, const std::string& city,
                const std::string& state) {
    // A street S with no city and a state T give "H:", a tab, "S T" and a tab. Blanks go only
    // between parts that are present.
    if (street.empty() && city.empty() && state.empty()) return;
    text += prefix;
    text += kTab;
    text += street;
    if (!city.empty()) {
        if (!street.empty()) text += ' ';
        text += city;
    }
    if (!state.empty()) {
        if (!street.empty() || !city.empty()) text += ' ';
        text += state;
    }
    text += kTab;
}

}  // namespace

KSCDBREC* CQdtToRv::GetFirstRecord() {
    if (!AllocateRecord() || dataLines_.empty()) return nullptr;
    currentLine_ = 0;
    tagMap_.clear();
    for (const std::string& item : itemFields_) tagMap_[item];
    return ConvertCurrent() ? recordHeader_.get() : nullptr;
}

KSCDBREC* CQdtToRv::GetNextRecord() {
    // Null at the last accepted line or when the next line fails to convert. A schedule or
    // anniversary with an invalid date ends the walk, with currentLine_ left on that line.
    if (!recordHeader_ || currentLine_ + 1 >= dataLines_.size()) return nullptr;
    ++currentLine_;
    return ConvertCurrent() ? recordHeader_.get() : nullptr;
}

bool CQdtToRv::AllocateRecord() {
    if (recordHeader_) return true;
    std::unique_ptr<KSCDBREC> header(new (std::nothrow) KSCDBREC{});
    std::unique_ptr<KSCFIELD[]> fields(new (std::nothrow) KSCFIELD[kFieldRoom]{});
    std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[kDataRoom]{});
    if (!header || !fields || !data) return false;  // what was obtained goes with the pointers
    recordHeader_ = std::move(header);
    recordFields_ = std::move(fields);
    recordData_ = std::move(data);
    ResetRecord(kFieldRoom);
    return true;
}

void CQdtToRv::ResetRecord(std::uint32_t fieldCount) {
    if (!recordHeader_) return;
    recordHeader_->dwSize = KSC_DBREC_SIZE;
    recordHeader_->dwFieldCount = fieldCount;
    recordHeader_->wRecordId = KSC_NEW_RECORD_ID;
    recordHeader_->lpFields = recordFields_.get();
    // Every used field starts empty with no data pointer, and a count above kFieldRoom is clamped
    // here.
    for (std::uint32_t i = 0; i < fieldCount && i < kFieldRoom; ++i)
        recordFields_[i] = KSCFIELD{KSC_FIELD_SIZE, 0, nullptr};
}

void CQdtToRv::BeginRecord(std::uint32_t fieldCount) {
    ResetRecord(fieldCount);
    // at_ is the write point, and each record is written from the start of recordData_ again, over
    // the one before.
    at_ = recordData_.get();
    textCount_ = 0;
    nextField_ = 0;
    droppedText_ = 0;
    firstCutField_ = 0;
}

bool CQdtToRv::PutChar(std::uint8_t byte, bool countsAsText) {
    // Only text bytes count toward kTextLimit; byte fields and the zero after each field do not.
    if (countsAsText && textCount_ >= kTextLimit) return false;
    // The layouts stay well inside the buffer; this keeps a wrong layout from overrunning it.
    if (at_ >= recordData_.get() + kDataRoom - 1) return false;
    *at_++ = byte;
    if (countsAsText) ++textCount_;
    return true;
}

void CQdtToRv::AddByteField(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t* start = at_;
    // A byte refused for lack of room is lost without notice, and the field just ends shorter.
    for (std::size_t i = 0; i < count; ++i) PutChar(bytes[i], false);
    EndField(start);
}

bool CQdtToRv::AddTextField(std::string_view text) {
    std::uint8_t* start = at_;
    bool fit = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // At the first refused byte the rest of this text counts as dropped, and the field keeps
        // what fit. Once the limit is reached, each later text field adds its whole length.
        if (!PutChar(static_cast<std::uint8_t>(text[i]), true)) {
            fit = false;
            droppedText_ += text.size() - i;
            // Field 0 is always the attribute byte, so 0 means no cut yet. Only the first cut
            // field of a record is kept.
            if (firstCutField_ == 0) firstCutField_ = nextField_;
            break;
        }
    }
    EndField(start);
    return fit;
}

void CQdtToRv::EndField(std::uint8_t* start) {
    // The length does not count the zero byte written after the field.
    recordFields_[nextField_].dwLength = static_cast<std::uint32_t>(at_ - start);
    recordFields_[nextField_].lpData = start;
    ++nextField_;
    *at_++ = 0;
}

const std::string& CQdtToRv::RawValue(std::string_view tag) const {
    static const std::string kEmpty;
    // A tag that is not in the map reads as an empty string.
    auto found = tagMap_.find(tag);
    return found == tagMap_.end() ? kEmpty : found->second;
}

std::string CQdtToRv::Value(std::string_view tag) const {
    return CleanText(RawValue(tag));
}

bool CQdtToRv::ConvertCurrent() {
    // The split that accepted the line in Open, so every accepted line is the line sent.
    DataLineFields(currentLine_, lineFields_);
    // An accepted line splits into exactly the item count, so each item tag takes this line's
    // value and none keeps the previous record's.
    for (std::size_t i = 0; i < lineFields_.size() && i < itemFields_.size(); ++i)
        tagMap_[itemFields_[i]].assign(lineFields_[i]);
    switch (applicationFields_.at(1).at(0)) {
        case 'A':
            return ConvertContact();
        case 'D':
            return ConvertSchedule();
        case 'E':
            return ConvertAnniversary();
        case 'M':
            return ConvertMemo();
        default:
            return false;
    }
}

bool CQdtToRv::ConvertContact() {
    // Five fields: the attribute byte, then name, phones, e-mails and addresses as text fields 1
    // to 4.
    BeginRecord(5);
    AddByteField(&kPlain, 1);

    std::string name = Value("NAME");
    if (const std::string first = Value("NAM2"); !first.empty()) {
        if (!name.empty()) name += ", ";
        name += first;
    }
    std::string phones;
    AddItem(phones, "H:", Value("TEL1"));
    AddItem(phones, "B:", Value("TEL2"));
    AddItem(phones, "F:", Value("FAX2"));
    AddItem(phones, "O:", Value("TEL4"));
    AddItem(phones, "M:", Value("CPS1"));
    // The last item of each group is written without a trailing tab.
    AddItem(phones, "P:", Value("PGR1"), false);
    std::string mail;
    // E2 takes IDN3 and E3 takes IDN2.
    AddItem(mail, "E1:", Value("IDN1"));
    AddItem(mail, "E2:", Value("IDN3"));
    AddItem(mail, "E3:", Value("IDN2"), false);
    std::string addresses;
    AddAddress(addresses, "H:", Value("STR1"), Value("CTY1"), Value("ADR1"));
    AddAddress(addresses, "B:", Value("STR2"), Value("CTY2"), Value("ADR2"));

    for (const std::string* text : {&name, &phones, &mail, &addresses}) AddTextField(*text);
    return true;
}

bool CQdtToRv::ConvertSchedule() {
    const std::string& alarm = RawValue("ATTM");
    const std::string begin = DigitsOnly(RawValue("TIM1"));
    const std::string end = DigitsOnly(RawValue("TIM2"));
    // Only the eight date digits must be valid. A missing or invalid start date sets kInvalidDate
    // and returns false, so no record is returned for this line.
    if (begin.size() != 14 || !IsValidDate(std::string_view(begin).substr(0, 8))) {
        errorCode_ = kInvalidDate;
        return false;
    }
    // hex gathers 16 digits for the 8-byte date field: the date digits, the start time and the end
    // time, with FFFF for a time left out. A start of 0930 with a same-day end of 1100 adds
    // 09301100, an end on another day gives 0930FFFF, and no valid start time gives FFFFFFFF.
    std::string hex = begin.substr(0, 8);
    const std::string_view beginTime = std::string_view(begin).substr(8, 4);
    if (IsValidTime(beginTime)) {
        hex += beginTime;
        // The end time counts only on the start's day and not before the start.
        std::string_view endTime;
        bool endFits = false;
        if (end.size() == 14) {
            endTime = std::string_view(end).substr(8, 4);
            endFits = end.compare(0, 8, begin, 0, 8) == 0 && IsValidTime(endTime) && endTime >= beginTime;
        }
        hex += endFits ? endTime : std::string_view("FFFF");
    } else {
        hex += "FFFFFFFF";
    }
    std::uint8_t when[8];
    HexToBytes(hex, sizeof when, when);

    // ATTM is compared raw, without cleaning.
    PutDatedRecord(alarm == "*" || alarm == "1" ? kAlarm : kPlain, when, sizeof when);
    return true;
}

bool CQdtToRv::ConvertAnniversary() {
    const std::string day = DigitsOnly(RawValue("ANN1"));
    // Only digits 4 to 7, the month and day, are checked and kept; the year is not stored.
    if (day.size() != 14 || !IsValidMonthDay(std::string_view(day).substr(4, 4), true)) {
        errorCode_ = kInvalidDate;
        return false;
    }
    std::uint8_t monthDay[2];
    HexToBytes(std::string_view(day).substr(4, 4), sizeof monthDay, monthDay);

    PutDatedRecord(kPlain, monthDay, sizeof monthDay);
    return true;
}

void CQdtToRv::PutDatedRecord(std::uint8_t attribute, const std::uint8_t* date, std::size_t dateBytes) {
    // Three fields: the attribute, the date bytes and the memo as text field 2.
    BeginRecord(3);
    AddByteField(&attribute, 1);
    AddByteField(date, dateBytes);
    AddTextField(Value("MEM1"));
}

bool CQdtToRv::ConvertMemo() {
    BeginRecord(3);
    AddByteField(&kPlain, 1);
    // A title cut at the text limit leaves no room for the memo.
    const bool titleFit = AddTextField(Value("TTL1"));
    if (titleFit) {
        AddTextField(Value("MEM1"));
    } else {
        // The memo's whole cleaned length counts as dropped, and the empty field keeps the record
        // at three fields.
        droppedText_ += Value("MEM1").size();
        AddTextField(std::string());
    }
    return true;
}

}  // namespace qdt

// CQdtToRv's record conversion: data lines of the four applications into link records.
#include <new>

#include "qdt/qdt_to_rv.hpp"
#include "qdt/record_text.hpp"

namespace {

constexpr std::uint8_t kPlain = 0x01;
constexpr std::uint8_t kAlarm = 0x41;
constexpr char kTab = '\t';

// "prefix value TAB" when value is non-empty.
void AddItem(std::string& text, std::string_view prefix, const std::string& value, bool tab = true) {
    if (value.empty()) return;
    text += prefix;
    text += value;
    if (tab) text += kTab;
}

// An address part: "H:" TAB street [blank] city [blank] state TAB, when any of them is set.
void AddAddress(std::string& text, std::string_view prefix, const std::string& street, const std::string& city,
                const std::string& state) {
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
    for (std::uint32_t i = 0; i < fieldCount && i < kFieldRoom; ++i)
        recordFields_[i] = KSCFIELD{KSC_FIELD_SIZE, 0, nullptr};
}

bool CQdtToRv::PutChar(std::uint8_t byte, std::uint8_t*& at, std::size_t* textCount) {
    if (textCount != nullptr && *textCount >= kTextLimit) return false;
    // The layouts stay well inside the buffer; this keeps a wrong layout from overrunning it.
    if (at >= recordData_.get() + kDataRoom - 1) return false;
    *at++ = byte;
    if (textCount != nullptr) ++*textCount;
    return true;
}

bool CQdtToRv::PutText(std::string_view text, std::uint8_t*& at, std::size_t& textCount) {
    for (char c : text)
        if (!PutChar(static_cast<std::uint8_t>(c), at, &textCount)) return false;
    return true;
}

void CQdtToRv::EndField(std::size_t index, std::uint8_t* start, std::uint8_t*& at) {
    recordFields_[index].dwLength = static_cast<std::uint32_t>(at - start);
    recordFields_[index].lpData = start;
    *at++ = 0;
}

const std::string& CQdtToRv::RawValue(std::string_view tag) const {
    static const std::string kEmpty;
    auto found = tagMap_.find(tag);
    return found == tagMap_.end() ? kEmpty : found->second;
}

std::string CQdtToRv::Value(std::string_view tag) const {
    return qdt::CleanText(RawValue(tag));
}

bool CQdtToRv::ConvertCurrent() {
    // The split that accepted the line in Open, so every accepted line is the line sent.
    DataLineFields(currentLine_, lineFields_);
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
    ResetRecord(5);
    std::uint8_t* at = recordData_.get();
    std::size_t textCount = 0;

    std::uint8_t* start = at;
    PutChar(kPlain, at);
    EndField(0, start, at);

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
    AddItem(phones, "P:", Value("PGR1"), false);
    std::string mail;
    AddItem(mail, "E1:", Value("IDN1"));
    AddItem(mail, "E2:", Value("IDN3"));
    AddItem(mail, "E3:", Value("IDN2"), false);
    std::string addresses;
    AddAddress(addresses, "H:", Value("STR1"), Value("CTY1"), Value("ADR1"));
    AddAddress(addresses, "B:", Value("STR2"), Value("CTY2"), Value("ADR2"));

    const std::string* texts[] = {&name, &phones, &mail, &addresses};
    for (std::size_t i = 0; i < 4; ++i) {
        start = at;
        PutText(*texts[i], at, textCount);
        EndField(i + 1, start, at);
    }
    return true;
}

bool CQdtToRv::ConvertSchedule() {
    const std::string& alarm = RawValue("ATTM");
    const std::string begin = qdt::DigitsOnly(RawValue("TIM1"));
    const std::string end = qdt::DigitsOnly(RawValue("TIM2"));
    if (begin.size() != 14 || !qdt::IsValidDate(std::string_view(begin).substr(0, 8))) {
        errorCode_ = kInvalidDate;
        return false;
    }
    std::string hex = begin.substr(0, 8);
    const std::string_view beginTime = std::string_view(begin).substr(8, 4);
    if (qdt::IsValidTime(beginTime)) {
        hex += beginTime;
        // The end time counts only on the start's day and not before the start.
        std::string_view endTime;
        bool endFits = false;
        if (end.size() == 14) {
            endTime = std::string_view(end).substr(8, 4);
            endFits = end.compare(0, 8, begin, 0, 8) == 0 && qdt::IsValidTime(endTime) && endTime >= beginTime;
        }
        hex += endFits ? endTime : std::string_view("FFFF");
    } else {
        hex += "FFFFFFFF";
    }
    std::uint8_t when[8];
    qdt::HexToBytes(hex, sizeof when, when);

    PutDatedRecord(alarm == "*" || alarm == "1" ? kAlarm : kPlain, when, sizeof when);
    return true;
}

bool CQdtToRv::ConvertAnniversary() {
    const std::string day = qdt::DigitsOnly(RawValue("ANN1"));
    if (day.size() != 14 || !qdt::IsValidMonthDay(std::string_view(day).substr(4, 4), true)) {
        errorCode_ = kInvalidDate;
        return false;
    }
    std::uint8_t monthDay[2];
    qdt::HexToBytes(std::string_view(day).substr(4, 4), sizeof monthDay, monthDay);

    PutDatedRecord(kPlain, monthDay, sizeof monthDay);
    return true;
}

void CQdtToRv::PutDatedRecord(std::uint8_t attribute, const std::uint8_t* date, std::size_t dateBytes) {
    ResetRecord(3);
    std::uint8_t* at = recordData_.get();
    std::size_t textCount = 0;
    std::uint8_t* start = at;
    PutChar(attribute, at);
    EndField(0, start, at);
    start = at;
    for (std::size_t i = 0; i < dateBytes; ++i) PutChar(date[i], at);
    EndField(1, start, at);
    start = at;
    PutText(Value("MEM1"), at, textCount);
    EndField(2, start, at);
}

bool CQdtToRv::ConvertMemo() {
    ResetRecord(3);
    std::uint8_t* at = recordData_.get();
    std::size_t textCount = 0;
    std::uint8_t* start = at;
    PutChar(kPlain, at);
    EndField(0, start, at);
    start = at;
    const bool titleFit = PutText(Value("TTL1"), at, textCount);
    EndField(1, start, at);
    start = at;
    if (titleFit) PutText(Value("MEM1"), at, textCount);
    EndField(2, start, at);
    return true;
}

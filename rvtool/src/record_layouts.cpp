// Reading back the record layouts of the four organizer applications.
#include "record_layouts.hpp"

namespace rvtool {

namespace {

constexpr std::string_view kNameSeparator = ", ";

// Two BCD digits of one byte; nothing when a nibble is not a decimal digit.
std::optional<int> Bcd(uint8_t byte) {
    // For example, 0x42 gives 4 and 2, so 42, while 0x4A gives nothing.
    int high = byte >> 4;
    int low = byte & 0x0F;
    if (high > 9 || low > 9) return std::nullopt;
    return high * 10 + low;
}

std::optional<ClockTime> BcdTime(uint8_t hours, uint8_t minutes) {
    // Both bytes 0xFF mark a missing time. Any other pair that is not BCD, or is past 23:59, also
    // gives nothing.
    if (hours == 0xFF && minutes == 0xFF) return std::nullopt;
    std::optional<int> h = Bcd(hours);
    std::optional<int> m = Bcd(minutes);
    if (!h || !m || *h > 23 || *m > 59) return std::nullopt;
    return ClockTime{*h, *m};
}

bool ValidMonthDay(int month, int day) {
    // February allows 29 in every case, since no year is checked here and anniversaries carry
    // none.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month >= 1 && month <= 12 && day >= 1 && day <= kDays[month - 1];
}

bool HasFields(const KSCDBREC& record, uint32_t count) {
    // The readers call this first and then dereference FieldBytes for indexes below count.
    if (record.dwFieldCount < count || !record.lpFields) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (record.lpFields[i].dwLength == 0xFFFFFFFFu) return false;  // the organizer had no such record
    return true;
}

}  // namespace

std::optional<std::string_view> FieldBytes(const KSCDBREC& record, uint32_t index) {
    if (index >= record.dwFieldCount || !record.lpFields) return std::nullopt;
    const KSCFIELD& field = record.lpFields[index];
    if (field.dwLength == 0xFFFFFFFFu) return std::nullopt;
    // An empty field gives an empty view, not nothing, even without data. This keeps an empty
    // field apart from one marked absent.
    if (field.dwLength == 0) return std::string_view();
    if (!field.lpData) return std::nullopt;
    return std::string_view(static_cast<const char*>(field.lpData), field.dwLength);
}

std::vector<std::pair<size_t, std::string>> SplitPrefixed(std::string_view field,
                                                          const std::vector<std::string_view>& prefixes) {
    std::vector<std::pair<size_t, std::string>> items;
    // "H:\t555" gives (0, "555"), not (0, "\t555"). The prefix alone opens an empty item, so the
    // next piece is added without a TAB. "H:1\t2" gives (0, "1\t2").
    bool fresh = false;  // the current item has its prefix but no value yet
    size_t pos = 0;
    // Using <= makes an empty field, or one ending in a TAB, still look at its last and empty
    // piece. The loop ends through `last`.
    while (pos <= field.size()) {
        size_t tab = field.find('\t', pos);
        std::string_view piece = field.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos);
        bool last = tab == std::string_view::npos;
        size_t match = prefixes.size();
        for (size_t i = 0; i < prefixes.size(); ++i)
            if (piece.substr(0, prefixes[i].size()) == prefixes[i]) {
                match = i;
                break;
            }
        if (match < prefixes.size()) {
            std::string_view value = piece.substr(prefixes[match].size());
            items.emplace_back(match, std::string(value));
            fresh = value.empty();
        } else if (!items.empty() && !(last && piece.empty())) {
            if (!fresh) items.back().second += '\t';
            items.back().second += piece;
            fresh = false;
        }
        if (last) break;
        pos = tab + 1;
    }
    return items;
}

std::optional<Contact> ReadContact(const KSCDBREC& record) {
    if (!HasFields(record, 5)) return std::nullopt;
    Contact contact;
    contact.id = record.wRecordId;

    // Everything before the first ", " is the family name. "A, B" gives "A" and "B". Without a
    // separator, the whole field is the family name and the given name stays empty.
    std::string_view name = *FieldBytes(record, 1);
    size_t comma = name.find(kNameSeparator);
    contact.familyName = std::string(name.substr(0, comma));
    if (comma != std::string_view::npos) contact.givenName = std::string(name.substr(comma + kNameSeparator.size()));

    static const std::vector<std::string_view> kPhonePrefixes = {"H:", "B:", "F:", "O:", "M:", "P:"};
    // The prefix index is cast to PhoneKind, so this list must keep the enum's order.
    for (auto& [index, number] : SplitPrefixed(*FieldBytes(record, 2), kPhonePrefixes))
        contact.phones.push_back({static_cast<PhoneKind>(index), std::move(number)});

    // The organizer keeps the card's second address in its third slot and the third in its
    // second, so E1, E3, E2 is the card's order.
    static const std::vector<std::string_view> kEmailPrefixes = {"E1:", "E2:", "E3:"};
    std::string emails[3];
    // A repeated prefix replaces the earlier address in its slot. Empty slots are skipped below.
    for (auto& [index, address] : SplitPrefixed(*FieldBytes(record, 3), kEmailPrefixes))
        emails[index] = std::move(address);
    for (int slot : {0, 2, 1})
        if (!emails[slot].empty()) contact.emails.push_back(std::move(emails[slot]));

    static const std::vector<std::string_view> kAddressPrefixes = {"H:", "B:"};
    for (auto& [index, address] : SplitPrefixed(*FieldBytes(record, 4), kAddressPrefixes))
        (index == 0 ? contact.homeAddress : contact.workAddress) = std::move(address);
    return contact;
}

std::optional<Appointment> ReadAppointment(const KSCDBREC& record) {
    if (!HasFields(record, 3)) return std::nullopt;
    std::string_view flag = *FieldBytes(record, 0);
    std::string_view when = *FieldBytes(record, 1);
    // The eight bytes are BCD century, year, month, day, start hour, start minute, end hour and
    // end minute.
    if (flag.size() != 1 || when.size() != 8) return std::nullopt;
    const auto* b = reinterpret_cast<const uint8_t*>(when.data());
    // For example, 0x19 0x99 0x12 0x31 gives 1999-12-31.
    std::optional<int> century = Bcd(b[0]), year = Bcd(b[1]), month = Bcd(b[2]), day = Bcd(b[3]);
    if (!century || !year || !month || !day || !ValidMonthDay(*month, *day)) return std::nullopt;
    Appointment entry;
    entry.id = record.wRecordId;
    // Bit 0x40 of the one flag byte turns the alarm on.
    entry.alarm = (static_cast<uint8_t>(flag[0]) & 0x40) != 0;
    entry.year = *century * 100 + *year;
    entry.month = *month;
    entry.day = *day;
    entry.start = BcdTime(b[4], b[5]);
    // The end is read only after a valid start. A start that is missing or invalid makes the entry
    // all-day, whatever the end bytes hold.
    if (entry.start) entry.end = BcdTime(b[6], b[7]);
    entry.text = std::string(*FieldBytes(record, 2));
    return entry;
}

std::optional<Anniversary> ReadAnniversary(const KSCDBREC& record) {
    if (!HasFields(record, 3)) return std::nullopt;
    std::string_view date = *FieldBytes(record, 1);
    // The date is two BCD bytes, month then day, with no year.
    if (date.size() != 2) return std::nullopt;
    std::optional<int> month = Bcd(static_cast<uint8_t>(date[0]));
    std::optional<int> day = Bcd(static_cast<uint8_t>(date[1]));
    if (!month || !day || !ValidMonthDay(*month, *day)) return std::nullopt;
    return Anniversary{record.wRecordId, *month, *day, std::string(*FieldBytes(record, 2))};
}

std::optional<Memo> ReadMemo(const KSCDBREC& record) {
    if (!HasFields(record, 3)) return std::nullopt;
    // Field 0 is not read for memos: the title is field 1 and the body is field 2.
    return Memo{record.wRecordId, std::string(*FieldBytes(record, 1)), std::string(*FieldBytes(record, 2))};
}

}  // namespace rvtool

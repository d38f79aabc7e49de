// Converts the cards of a vCard file into a QDT contact list.
#include "vcard2qdt.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <new>
#include <utility>

#include "contact_limits.hpp"
#include "csv/csv_record.hpp"
#include "platform/trace.hpp"
#include "platform/text.hpp"
#include "qdt_writer.hpp"
#include "recoder.hpp"
#include "vcc.hpp"

namespace download {

namespace {

// One column of the contact list: tag is the item name that Write passes to WriteQdtHeader, and
// field is the column title, which is also the name that GetField and SetField look up.
struct ContactColumn {
    std::string_view tag;
    std::string_view field;
};

// Column order of the item line, the title line and every data line.
constexpr std::array<ContactColumn, 28> kContactColumns{{
    {"NAME", "LAST NAME"}, {"NAM2", "FIRST NAME"},  {"OFCE", "COMPANY"},     {"PSTN", "TITLE"},
    {"TEL2", "OFFICE#"},   {"FAX2", "FAX#"},        {"TEL1", "HOME#"},       {"CPS1", "MOBILE#"},
    {"PGR1", "PAGER#"},    {"TEL4", "OTHER#"},      {"IDN1", "E-MAIL1"},     {"IDN2", "E-MAIL2"},
    {"IDN3", "E-MAIL3"},   {"IDN4", "WEB SITE"},    {"STR2", "ADDRESS(W)"},  {"CTY2", "CITY(W)"},
    {"ADR2", "STATE(W)"},  {"ZIP2", "ZIP CODE(W)"}, {"CRY2", "COUNTRY(W)"},  {"STR1", "ADDRESS(H)"},
    {"CTY1", "CITY(H)"},   {"ADR1", "STATE(H)"},    {"ZIPC", "ZIP CODE(H)"}, {"CRY1", "COUNTRY(H)"},
    {"ADF1", "CUSTOM1"},   {"ADF2", "CUSTOM2"},     {"RMRK", "NOTES"},       {"CGR1", "CATEGORY"},
}};

constexpr std::string_view kCategoryField = "CATEGORY";
// This is index 27. It holds only because CATEGORY is the last entry of kContactColumns; DataLine
// writes this column as hex, and CleanAndLimit and ContactWriter::Write overwrite it.
constexpr size_t kCategoryColumn = kContactColumns.size() - 1;

// A linear, case-sensitive search by title. An unknown name yields 28, which GetField reads as an
// empty value and SetField ignores.
size_t ColumnOf(std::string_view field) {
    for (size_t i = 0; i < kContactColumns.size(); ++i) {
        if (kContactColumns[i].field == field) return i;
    }
    return kContactColumns.size();
}
// Used when a card gives no category, when its category is empty once cleaned, and when its
// category is reserved.
constexpr std::string_view kDefaultCategory = "MISC.";

// Categories "(...)" and "USER 1" to "USER 12" are names the organizer keeps for itself.
bool IsReservedCategory(const std::string& category) {
    // Even "()" counts as reserved: two bytes are enough.
    if (category.size() >= 2 && category.front() == '(' && category.back() == ')') return true;
    constexpr std::string_view kUser = "USER ";
    // A category shorter than "USER " compares unequal, so it is not reserved.
    if (category.compare(0, kUser.size(), kUser) != 0) return false;
    // strtol skips blanks and stops at the first non-digit: "USER 7B" gives 7 and is reserved,
    // "USER 13" gives 13 and is not, and "USER X" gives 0 and is not.
    const long number = std::strtol(category.c_str() + kUser.size(), nullptr, 10);
    return number >= 1 && number <= 12;
}

// Tabs and the other C0 bytes except CR and LF, and DEL, become spaces. The length stays the same,
// so the byte counts that CleanAndLimit takes before limiting still match. Bytes of 0x80 and above
// are left for the code page.
void BlankControlBytes(std::string& text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\r') || byte == 0x7F) c = ' ';
    }
}

// True when every value of the property is empty.
bool AllEmpty(const vCCProperty& p) {
    // Also true for a property with no values, so an N written as ";;;;" counts as no usable N.
    for (const std::string& v : p.values) {
        if (!platform::TrimBlanks(v).empty()) return false;
    }
    return true;
}

// A vCard 4.0 number may be written as a tel: address.
std::string_view WithoutTelScheme(std::string_view number) {
    // The scheme is matched without regard to case and only the scheme is removed: "TEL:+1 555"
    // becomes "+1 555", and "tel:" alone becomes empty.
    if (number.size() >= 4 && platform::EqualsNoCaseAnsi(number.substr(0, 4), "tel:")) return number.substr(4);
    return number;
}

// No type at all, or only VOICE and PREF: a plain phone number.
bool IsPlainNumber(const vCCParams& params) {
    // Types are compared as written in upper case, so "TEL;TYPE=VOICE,PREF" is plain and
    // "TEL;TYPE=CELL" is not.
    for (const std::string& type : params.Types()) {
        if (type != "VOICE" && type != "PREF") return false;
    }
    return true;
}

// vCard 3.0 and 4.0 are UTF-8 unless a value says otherwise; 2.1 is the PC's code page.
std::string DefaultCharsetOfVersion(std::string_view version) {
    // Only the first character is checked: "3.0" and "4.0" give "UTF-8", while "2.1" or a missing
    // version give an empty charset.
    const std::string_view v = platform::TrimBlanks(version);
    return !v.empty() && v.front() >= '3' && v.front() <= '9' ? "UTF-8" : "";
}

// Where a card with neither N nor FN finds its name, in this order.
struct NameSource {
    std::string_view property;
    // A pointer to the ConversionReport counter that FillName increments, through
    // rules_->report.*source.count, when this source supplies the name.
    size_t ConversionReport::*count;
};
// FillName and Label both walk this list in order and stop at the first source that yields a
// non-empty name.
constexpr std::array<NameSource, 4> kNameSources{{
    {"ORG", &ConversionReport::namesFromOrg},
    {"NICKNAME", &ConversionReport::namesFromNickname},
    {"EMAIL", &ConversionReport::namesFromEmail},
    {"TEL", &ConversionReport::namesFromTel},
}};

// The first property of that name whose first value is not blank.
const vCCProperty* FirstWithValue(const vCC& object, std::string_view name) {
    // Blank candidates are passed over, so an empty ORG followed by a filled ORG yields the second
    // one.
    for (const vCCProperty& p : object.Properties()) {
        if (p.name == name && !p.values.empty() && !platform::TrimBlanks(p.values.front()).empty()) return &p;
    }
    return nullptr;
}

// The name a source gives, as read: the organisation's name (its first part), the first of
// several nicknames, the address, the number without a tel: scheme.
std::string NameOf(const NameSource& source, const vCCProperty& p) {
    // front() always has a value here, because FirstWithValue returns only properties with a
    // non-blank first value. A NICKNAME of "Bo, Bobby" gives "Bo".
    std::string_view value = platform::TrimBlanks(p.values.front());
    if (source.property == "NICKNAME") value = platform::TrimBlanks(value.substr(0, value.find(',')));
    if (source.property == "TEL") value = WithoutTelScheme(value);
    return std::string(value);
}

}  // namespace

// Classic contact: rules_ stays null, so values are copied without recoding, no mends are applied
// and no findings are kept.
vCTel::vCTel() = default;

// Only a pointer is kept, so the rules must outlive the contact; in vCard2QDT both live within one
// call of convert.
vCTel::vCTel(const ContactRules& rules) : rules_(&rules) {}

// The property's own CHARSET parameter wins over the charset that follows from the card's version.
// A finding is noted only when recoding transliterated or replaced at least one character.
std::string vCTel::Text(const vCCProperty& p, const std::string& value) const {
    if (rules_ == nullptr) return value;
    const std::string* charset = p.parameters.Other("CHARSET");
    RecodeChange change;
    std::string text =
        rules_->recoder.ToCodePage(value, charset != nullptr ? *charset : rules_->defaultCharset, &change);
    if (change.transliterated > 0 || change.replaced > 0)
        NoteRecoding(rules_->report, change, rules_->line, Label(), p.name);
    return text;
}

// card_ is null until SetData runs, so a contact that was never filled is labelled "VCARD".
std::string vCTel::Label() const {
    if (card_ == nullptr) return "VCARD";
    if (const vCCProperty* fn = card_->FindProperty("FN"); fn != nullptr && !fn->values.empty()) {
        const std::string_view name = platform::TrimBlanks(fn->values.front());
        if (!name.empty()) return std::string(name);
    }
    if (const vCCProperty* n = card_->FindProperty("N"); n != nullptr && !AllEmpty(*n)) {
        // N is family;given, so "Doe;John" becomes "John Doe" and a single part "Doe" stays "Doe".
        std::string name = n->values.size() > 1 ? n->values[1] + " " + n->values[0] : n->values[0];
        // An N of titles or suffixes alone names nobody.
        if (!platform::TrimBlanks(name).empty()) return std::string(platform::TrimBlanks(name));
    }
    for (const NameSource& source : kNameSources) {
        const vCCProperty* p = FirstWithValue(*card_, source.property);
        if (p == nullptr) continue;
        if (std::string name = NameOf(source, *p); !name.empty()) return name;
    }
    return "VCARD";
}

// Label is worked out only when the finding is actually kept.
void vCTel::Note(Finding::Kind kind, std::string_view field, std::string detail) const {
    if (!KeepsFindings()) return;
    rules_->report.Note({kind, rules_->line, Label(), std::string(field), std::move(detail)});
}

// Under classic rules the whole mend block is skipped and only N counts.
bool vCTel::FillName(const vCC& object) {
    const vCCProperty* n = object.FindProperty("N");
    if (rules_ != nullptr && (n == nullptr || AllEmpty(*n))) {
        // A card without a usable N takes its name from FN: first name, then last name.
        const vCCProperty* fn = object.FindProperty("FN");
        const std::string full = fn != nullptr && !fn->values.empty()
                                     ? std::string(platform::TrimBlanks(Text(*fn, fn->values.front())))
                                     : std::string();
        if (!full.empty()) {
            // The split is at the last blank or tab: "Mary Ann Smith" gives first name "Mary Ann"
            // and last name "Smith", while "Cher" becomes the last name alone.
            const size_t blank = full.find_last_of(" \t");
            if (blank == std::string::npos) {
                SetField("LAST NAME", full);
            } else {
                SetField("FIRST NAME", std::string(platform::TrimBlanks(std::string_view(full).substr(0, blank))));
                SetField("LAST NAME", full.substr(blank + 1));
            }
            ++rules_->report.namesFromFn;
            // The finding quotes FN as read, before recoding.
            Note(Finding::Kind::Mended, "name", "taken from FN: " + fn->values.front());
            return true;
        }
        // Phones export cards that hold only an organisation, an address or a number: the
        // first of those names the card, whole, as the last name (like a one-word FN).
        for (const NameSource& source : kNameSources) {
            const vCCProperty* p = FirstWithValue(object, source.property);
            if (p == nullptr) continue;
            const std::string name = NameOf(source, *p);
            if (name.empty()) continue;  // "tel:" or ",Bo" names nobody
            SetField("LAST NAME", Text(*p, name));
            ++(rules_->report.*source.count);
            Note(Finding::Kind::Mended, "name", "taken from " + std::string(source.property) + ": " + name);
            return true;
        }
    }
    // Under current rules this point is reached with no N only when every name source failed. An N
    // whose parts are all blank and has no other source still passes below, leaving the name
    // fields blank.
    if (n == nullptr) {
        platform::Trace("N: not found\n");
        if (rules_ != nullptr) ++rules_->report.noName;
        Note(Finding::Kind::Skipped, "", "no name: no N, FN, ORG, NICKNAME, EMAIL or TEL");
        return false;
    }
    // Parts after the given name, such as additional names, prefixes and suffixes, are not used.
    if (n->values.size() > 0) SetField("LAST NAME", Text(*n, n->values[0]));
    if (n->values.size() > 1) SetField("FIRST NAME", Text(*n, n->values[1]));
    return true;
}

std::string vCTel::GetField(std::string_view name) const {
    const size_t i = ColumnOf(name);
    return i < fields_.size() ? fields_[i] : std::string();
}

void vCTel::SetField(std::string_view name, std::string value) {
    const size_t i = ColumnOf(name);
    if (i < fields_.size()) fields_[i] = std::move(value);
}

// card_ is set first so that Label and Note can name the card while it is being filled. The name
// comes first because a card that fails there is skipped before any other work. CleanAndLimit runs
// last so that the limits apply to the final values.
bool vCTel::SetData(const vCC& object) {
    card_ = &object;
    if (!object.IsParsed() || object.GetType() != "VCARD") {
        if (rules_ != nullptr) ++rules_->report.notContact;
        Note(Finding::Kind::Skipped, "", "a " + object.GetType() + " object is no contact");
        return false;
    }
    if (!FillName(object)) return false;
    // A first category that is empty once cleaned of control bytes is no category.
    const vCCProperty* categories = object.FindProperty("CATEGORIES");
    // Only the first value of the first CATEGORIES property is read.
    const std::string ownCategory =
        categories != nullptr && !categories->values.empty() ? Text(*categories, categories->values.front()) : "";
    const std::string category = CleanCategory(ownCategory);
    if (KeepsFindings() && CutCategory(ownCategory).size() < ownCategory.size())
        Note(Finding::Kind::Shortened, kCategoryField,
             "cut to " + std::to_string(CutCategory(ownCategory).size()) + " bytes, the most a category holds");
    SetField(kCategoryField, !category.empty() ? category : std::string(kDefaultCategory));
    if (const vCCProperty* org = object.FindProperty("ORG")) {
        std::string company;
        // Units are joined by single spaces, and empty units still add theirs: "Acme;Sales" gives
        // "Acme Sales", and "Acme;;East" gives "Acme  East". pop_back drops only the trailing
        // space.
        for (const std::string& unit : org->values) company.append(unit).push_back(' ');
        if (!company.empty()) company.pop_back();
        SetField("COMPANY", Text(*org, company));
    }
    // Only the first property of that name, and only its first value, is used.
    auto putFirst = [&](std::string_view property, std::string_view field) {
        const vCCProperty* p = object.FindProperty(property);
        if (p != nullptr && !p->values.empty()) SetField(field, Text(*p, p->values.front()));
    };
    putFirst("TITLE", "TITLE");
    FillPhones(object);
    FillEmails(object);
    putFirst("URL", "WEB SITE");
    FillAddresses(object);
    putFirst("BDAY", "CUSTOM1");
    putFirst("NOTE", "NOTES");
    CleanAndLimit();
    return true;
}

void vCTel::FillPhones(const vCC& object) {
    const vCCProperty* fax = nullptr;
    const vCCProperty* car = nullptr;
    const vCCProperty* pager = nullptr;
    const vCCProperty* work = nullptr;
    const vCCProperty* workVoice = nullptr;
    const vCCProperty* home = nullptr;
    const vCCProperty* homeVoice = nullptr;
    const vCCProperty* cell = nullptr;
    const vCCProperty* plain = nullptr;
    // Each slot keeps the first TEL of its kind. One TEL can fill several slots: a number typed
    // WORK and FAX fills both work and fax.
    auto takeFirst = [](const vCCProperty*& slot, const vCCProperty& p) {
        if (slot == nullptr) slot = &p;
    };
    for (const vCCProperty& p : object.Properties()) {
        // TELs without values are skipped, so put can always read front().
        if (p.name != "TEL" || p.values.empty()) continue;
        const vCCParams& params = p.parameters;
        if (params.HasType("FAX")) takeFirst(fax, p);
        if (params.HasType("CAR")) takeFirst(car, p);
        if (params.HasType("PAGER")) takeFirst(pager, p);
        if (params.HasType("WORK")) {
            takeFirst(work, p);
            if (params.HasType("VOICE")) takeFirst(workVoice, p);
        }
        if (params.HasType("HOME")) {
            takeFirst(home, p);
            if (params.HasType("VOICE")) takeFirst(homeVoice, p);
        }
        if (params.HasType("CELL")) takeFirst(cell, p);
        if (IsPlainNumber(params)) takeFirst(plain, p);
    }
    auto put = [this](std::string_view field, const vCCProperty* p) {
        if (p == nullptr) return;
        // Classic rules write the value raw, including any tel: scheme.
        if (rules_ == nullptr)
            SetField(field, p->values.front());
        else
            SetField(field, Text(*p, std::string(WithoutTelScheme(p->values.front()))));
    };
    if (rules_ != nullptr) {
        // A mobile phone is CELL today; CAR keeps its place. A number of no kind is the
        // home number when no HOME number is given.
        if (car == nullptr && cell != nullptr) {
            car = cell;
            ++rules_->report.cellNumbers;
            Note(Finding::Kind::Mended, "MOBILE#", "the CELL number is taken as MOBILE#");
        }
        if (home == nullptr && plain != nullptr) {
            home = plain;
            ++rules_->report.untypedNumbers;
            Note(Finding::Kind::Mended, "HOME#", "the number without a type is taken as HOME#");
        }
    }
    put("FAX#", fax);
    put("MOBILE#", car);
    put("PAGER#", pager);
    // A WORK VOICE number wins over an earlier WORK number. Without one, a number typed WORK and
    // FAX lands in both FAX# and OFFICE#.
    put("OFFICE#", workVoice != nullptr ? workVoice : work);
    put("HOME#", homeVoice != nullptr ? homeVoice : home);
}

void vCTel::FillEmails(const vCC& object) {
    std::vector<const vCCProperty*> emails;
    for (const vCCProperty& p : object.Properties()) {
        if (p.name == "EMAIL" && !p.values.empty()) emails.push_back(&p);
    }
    if (emails.empty()) return;
    const vCCProperty* first = emails.front();
    // The first EMAIL typed PREF becomes E-MAIL1. The others keep their file order: with five
    // addresses where the third is PREF, E-MAIL1 gets #3, E-MAIL2 gets #1 and E-MAIL3 gets #2.
    for (const vCCProperty* e : emails) {
        if (e->parameters.HasType("PREF")) {
            first = e;
            break;
        }
    }
    SetField("E-MAIL1", Text(*first, first->values.front()));
    constexpr std::array<std::string_view, 2> kMore{"E-MAIL2", "E-MAIL3"};
    size_t filled = 0;
    for (const vCCProperty* e : emails) {
        if (e == first) continue;
        // Continuing that example, #4 finds both extra slots filled, so the finding reports 5 - 1
        // - 2 = 2 addresses that "are left out".
        if (filled == kMore.size()) {
            Note(Finding::Kind::Skipped, "EMAIL",
                 "a contact holds 3 e-mail addresses; " + std::to_string(emails.size() - 1 - filled) + " more " +
                     (emails.size() - 1 - filled == 1 ? "is" : "are") + " left out");
            break;
        }
        SetField(kMore[filled++], Text(*e, e->values.front()));
    }
}

void vCTel::FillAddresses(const vCC& object) {
    const vCCProperty* work = nullptr;
    const vCCProperty* workPref = nullptr;
    const vCCProperty* untyped = nullptr;
    const vCCProperty* home = nullptr;
    const vCCProperty* homePref = nullptr;
    for (const vCCProperty& p : object.Properties()) {
        if (p.name != "ADR") continue;
        const vCCParams& params = p.parameters;
        if (params.HasType("WORK")) {
            if (work == nullptr) work = &p;
            if (workPref == nullptr && params.HasType("PREF")) workPref = &p;
        }
        if (params.HasType("HOME")) {
            if (home == nullptr) home = &p;
            if (homePref == nullptr && params.HasType("PREF")) homePref = &p;
        }
        // Only an ADR with no type at all counts as untyped, and it can fill only the work
        // address.
        if (untyped == nullptr && params.Types().empty()) untyped = &p;
    }
    // PREF wins within each kind. An ADR typed both WORK and HOME can fill both sets of fields.
    const vCCProperty* workAddress = workPref ? workPref : work ? work : untyped;
    const vCCProperty* homeAddress = homePref ? homePref : home;

    auto put = [this](const vCCProperty* adr, std::string_view street, std::string_view city, std::string_view state,
                      std::string_view zip, std::string_view country) {
        if (adr == nullptr) return;
        // The seven ADR parts are post office box, extended address, street, locality, region,
        // postal code and country. An ADR with any other count is noted under the street field and
        // left out.
        if (adr->values.size() != 7) {
            Note(Finding::Kind::Skipped, street,
                 "the address has " + std::to_string(adr->values.size()) + " parts instead of 7 and is not read");
            return;
        }
        const auto& v = adr->values;
        std::string streetText;
        // "PO Box 5;Suite 2;1 Main St" gives "PO Box 5,Suite 2,1 Main St"; an empty part is
        // dropped together with its comma.
        if (!v[0].empty()) streetText.append(v[0]).push_back(',');
        if (!v[1].empty()) streetText.append(v[1]).push_back(',');
        streetText.append(v[2]);
        SetField(street, Text(*adr, streetText));
        SetField(city, Text(*adr, v[3]));
        SetField(state, Text(*adr, v[4]));
        SetField(zip, Text(*adr, v[5]));
        SetField(country, Text(*adr, v[6]));
    };
    put(workAddress, "ADDRESS(W)", "CITY(W)", "STATE(W)", "ZIP CODE(W)", "COUNTRY(W)");
    put(homeAddress, "ADDRESS(H)", "CITY(H)", "STATE(H)", "ZIP CODE(H)", "COUNTRY(H)");
}

// Control bytes are blanked in every field before the reserved-category check and before
// LimitContactFields sees pointers to all 28 fields.
void vCTel::CleanAndLimit() {
    std::vector<std::string*> values;
    values.reserve(fields_.size());
    for (std::string& value : fields_) {
        BlankControlBytes(value);
        values.push_back(&value);
    }
    std::string& category = fields_[kCategoryColumn];
    if (IsReservedCategory(category)) category = kDefaultCategory;
    if (!KeepsFindings()) {
        LimitContactFields(values);
        return;
    }
    std::array<size_t, kFieldCount> bytes{};
    std::array<int, kFieldCount> lines{};
    // The sizes and line counts are recorded before limiting, so each field can be compared
    // afterwards; only a field whose byte size changed is reported.
    for (size_t i = 0; i < kFieldCount; ++i) {
        bytes[i] = fields_[i].size();
        lines[i] = CountLines(fields_[i]);
    }
    LimitContactFields(values);
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (fields_[i].size() == bytes[i]) continue;
        const int linesNow = CountLines(fields_[i]);
        Note(Finding::Kind::Shortened, kContactColumns[i].field,
             "cut to " + std::to_string(fields_[i].size()) + " of " + std::to_string(bytes[i]) + " bytes" +
                 (linesNow < lines[i] ? ", " + std::to_string(linesNow) + " of " + std::to_string(lines[i]) + " lines"
                                      : "") +
                 ": a contact holds at most " + std::to_string(kContactMaxLines) + " lines and " +
                 std::to_string(kContactMaxBytes) + " bytes");
    }
}

// The second argument of Add is true for the "D" marker, the blank and the hex-encoded category,
// and false for the other fields and the empty field at the end. CR LF is appended outside the
// record.
std::string vCTel::DataLine() const {
    csv::CSVRecord record(csv::CSVRecord::AddRule::RefuseQuoteComma);
    record.Add("D", true);
    record.Add(" ", true);
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i == kCategoryColumn)
            record.Add(QdtHex(fields_[i]), true);
        else
            record.Add(QdtText(fields_[i]), false);
    }
    record.Add("", false);
    std::string line = record.Text();
    line += "\r\n";
    return line;
}

namespace {

// True when nothing but blanks, tabs and line breaks follows pos: such trailing lines end the
// file like line breaks do.
bool OnlyBlankLinesFrom(std::string_view text, size_t pos) {
    // kNoPosition means the reader has consumed everything. Text such as "\r\n  \r\n" after the
    // last card also ends the loop in vCard2QDT.
    if (pos == kNoPosition) return true;
    return text.find_first_not_of(" \t\r\n", pos) == std::string_view::npos;
}

// The header is written before the first contact and takes that contact's category; every contact,
// the first included, is then given that category. title_ is a view, so the caller's title must
// outlive the writer.
class ContactWriter {
public:
    ContactWriter(std::ostream& out, std::string_view title) : out_(out), title_(title) {}

    // The header appears only once a contact is written, so a file with no converted card has
    // none, and vCard2QDT returns false.
    void Write(vCTel& contact) {
        if (!headerWritten_) {
            headerCategory_ = contact.GetField(kCategoryField);
            std::vector<std::string_view> tags;
            std::vector<std::string_view> titles;
            for (const auto& column : kContactColumns) {
                tags.push_back(column.tag);
                titles.push_back(column.field);
            }
            WriteQdtHeader(out_, "CONTACTS", QdtTitle(title_), headerCategory_, "", 'A', tags, titles, "QMemo");
            headerWritten_ = true;
        }
        // The category is overwritten after GetField has read it, so the caller can compare the
        // two and note the change.
        contact.SetField(kCategoryField, headerCategory_);
        out_ << contact.DataLine();
    }

    // The card's item key: its UID, or its name and first number.
    static std::string ItemKey(const vCC& card, const vCTel& contact) {
        // A UID of "abc" gives "uid:abc". Otherwise the key is "card:", the label, a tab and the
        // raw first TEL value, with any tel: scheme kept and no recoding.
        if (const vCCProperty* uid = card.FindProperty("UID");
            uid != nullptr && !uid->values.empty() && !uid->values.front().empty())
            return "uid:" + uid->values.front();
        const vCCProperty* tel = card.FindProperty("TEL");
        return "card:" + contact.Label() + '\t' + (tel != nullptr && !tel->values.empty() ? tel->values.front() : "");
    }

    bool HeaderWritten() const { return headerWritten_; }

private:
    std::ostream& out_;
    std::string_view title_;
    bool headerWritten_ = false;
    std::string headerCategory_;
};

}  // namespace

bool vCard2QDT(const std::string& inputPath, const std::string& outputPath, std::string_view title,
               const ConvertOptions& options, ConversionReport* report, const ConversionProgress& progress) {
    // When the input cannot be loaded, the function returns before the output file is touched.
    const std::optional<std::string> loaded = LoadTextFile(inputPath);
    if (!loaded) return false;
    const std::string_view text = *loaded;
    // The output is truncated before any card is read, so a false return can leave an empty or
    // partial file.
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;

    ContactWriter writer(out, title);
    const ReadMode mode = options.Mode();
    ConversionReport unused;
    // unused absorbs the counts when no report is given, so the code below never checks for null.
    ConversionReport& counts = report != nullptr ? *report : unused;
    counts.Restart();
    // One recoder serves every card; its running totals are copied into counts after each card.
    TextRecoder recoder(options.codePage, options.transliterate);
    // A card without VERSION reads like the card before it.
    std::string version;
    // Where the lines of the card being converted stood, for its findings.
    LineMap lines;
    auto convert = [&](const vCC& card, const char* failure) {
        // A card with VERSION sets the version for itself and for the cards after it.
        if (const vCCProperty* v = card.FindProperty("VERSION"); v != nullptr && !v->values.empty()) {
            version = v->values.front();
        }
        const size_t line = lines.FileLine(card.LineIndex());
        const ContactRules rules{recoder, counts, DefaultCharsetOfVersion(version), line};
        // contact holds a pointer to rules, which lives only for this call of convert.
        vCTel contact = options.classic ? vCTel() : vCTel(rules);
        if (contact.SetData(card)) {
            const std::string ownCategory = contact.GetField(kCategoryField);
            writer.Write(contact);
            if (options.itemKeys != nullptr) options.itemKeys->push_back(ContactWriter::ItemKey(card, contact));
            if (counts.keepFindings && contact.GetField(kCategoryField) != ownCategory)
                counts.Note({Finding::Kind::Mended, line, contact.Label(), std::string(kCategoryField),
                             "one category per file: \"" + contact.GetField(kCategoryField) + "\" in place of \"" +
                                 ownCategory + "\""});
            ++counts.converted;
        } else {
            platform::Trace("%s", failure);
        }
        counts.replaced = recoder.Replaced();
        counts.transliterated = recoder.Transliterated();
    };
    // An unfinished or broken card is counted and passed over under the current rules; under
    // the classic ones it ends the conversion, as it always did.
    auto damaged = [&](size_t line, const std::string& reason) {
        counts.NoteMalformed(line, "VCARD", reason);
        return !options.classic;
    };
    ObjectReader reader(text, mode);
    size_t objects = 0;
    for (;;) {
        CutObject cut = reader.NextObject();
        if (cut.status == SelectStatus::NoBegin) {
            platform::Trace("SelectvCCString() failed\n");
            // Running out of objects after at least one object ends normally under current rules.
            // Under classic options, or when the file holds no object at all, it fails.
            if (options.classic || objects == 0) return false;
            break;
        }
        ++objects;
        if (cut.status != SelectStatus::Found) {
            if (!damaged(cut.firstLine, UnendedReason(cut.status))) return false;
        } else {
            vCC object(0, mode);
            object.SetText(std::move(cut.text));
            // Each object brings its own LineMap, so convert maps that card's line indexes to file
            // lines.
            lines = std::move(cut.lines);
            try {
                object.Parse();
                // A top-level object that is not a VCARD ends the conversion with false, even
                // after contacts have been written, and no trailer follows.
                if (object.GetType() != "VCARD") return false;
                convert(object, "tel.SetData() failed.\n");
                // The root has depth 0, so GetDescendants(1) yields its children and
                // grandchildren, each converted as its own contact. Non-VCARD descendants are
                // counted by SetData as no contact.
                for (vCC* nested : object.GetDescendants(1)) convert(*nested, "telc.SetData() failed.\n");
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& damage) {
                if (!damaged(cut.firstLine, DamageReason(damage))) return false;
                // continue skips progress reporting and the end check; the next NextObject call
                // decides whether the loop ends.
                continue;
            }
        }
        if (progress) progress(objects, reader.BytesRead(), text.size());
        if (reader.AtEnd() || OnlyBlankLinesFrom(text, reader.BytesRead())) break;
    }
    if (!writer.HeaderWritten()) return false;
    WriteQdtTrailer(out);
    // Closing flushes the stream, so write errors that surface only at the flush still set fail().
    out.close();
    // A file that could not be written completely is no conversion.
    return !out.fail();
}

}  // namespace download

#include "vcard2qdt.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "contact_limits.hpp"
#include "csv/csv_record.hpp"
#include "platform/trace.hpp"
#include "qdt_writer.hpp"
#include "vcc.hpp"

namespace {

struct ContactColumn {
    std::string_view tag;
    std::string_view field;
};

// Column order of the item line, the title line and every data line.
constexpr std::array<ContactColumn, 28> kContactColumns{{
    {"NAME", "LAST NAME"},   {"NAM2", "FIRST NAME"},  {"OFCE", "COMPANY"},
    {"PSTN", "TITLE"},       {"TEL2", "OFFICE#"},     {"FAX2", "FAX#"},
    {"TEL1", "HOME#"},       {"CPS1", "MOBILE#"},     {"PGR1", "PAGER#"},
    {"TEL4", "OTHER#"},      {"IDN1", "E-MAIL1"},     {"IDN2", "E-MAIL2"},
    {"IDN3", "E-MAIL3"},     {"IDN4", "WEB SITE"},    {"STR2", "ADDRESS(W)"},
    {"CTY2", "CITY(W)"},     {"ADR2", "STATE(W)"},    {"ZIP2", "ZIP CODE(W)"},
    {"CRY2", "COUNTRY(W)"},  {"STR1", "ADDRESS(H)"},  {"CTY1", "CITY(H)"},
    {"ADR1", "STATE(H)"},    {"ZIPC", "ZIP CODE(H)"}, {"CRY1", "COUNTRY(H)"},
    {"ADF1", "CUSTOM1"},     {"ADF2", "CUSTOM2"},     {"RMRK", "NOTES"},
    {"CGR1", "CATEGORY"},
}};

constexpr std::string_view kCategoryField = "CATEGORY";
constexpr size_t kCategoryColumn = kContactColumns.size() - 1;

size_t ColumnOf(std::string_view field) {
    for (size_t i = 0; i < kContactColumns.size(); ++i) {
        if (kContactColumns[i].field == field) return i;
    }
    return kContactColumns.size();
}
constexpr std::string_view kDefaultCategory = "MISC.";

// The i-th value (from 0) of the first property named name, when it has one.
const std::string* FirstValue(const vCC& object, std::string_view name, size_t i = 0) {
    const vCCProperty* p = object.FindProperty(name);
    if (p == nullptr || p->values.size() <= i) return nullptr;
    return &p->values[i];
}

// Categories "(...)" and "USER 1" to "USER 12" are names the organizer keeps for itself.
bool IsReservedCategory(const std::string& category) {
    if (category.size() >= 2 && category.front() == '(' && category.back() == ')') return true;
    constexpr std::string_view kUser = "USER ";
    if (category.compare(0, kUser.size(), kUser) != 0) return false;
    const long number = std::strtol(category.c_str() + kUser.size(), nullptr, 10);
    return number >= 1 && number <= 12;
}

void BlankControlBytes(std::string& text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\r') || byte == 0x7F) c = ' ';
    }
}

}  // namespace

vCTel::vCTel() = default;

std::string vCTel::GetField(std::string_view name) const {
    const size_t i = ColumnOf(name);
    return i < fields_.size() ? fields_[i] : std::string();
}

void vCTel::SetField(std::string_view name, std::string value) {
    const size_t i = ColumnOf(name);
    if (i < fields_.size()) fields_[i] = std::move(value);
}

bool vCTel::SetData(const vCC& object) {
    if (!object.IsParsed() || object.GetType() != "VCARD") return false;
    if (object.FindProperty("N") == nullptr) {
        platform::Trace("N: not found\n");
        return false;
    }
    // A first category that is empty once cleaned is no category.
    const std::string* category = FirstValue(object, "CATEGORIES");
    std::string cleaned = category != nullptr ? CleanCategory(*category) : std::string();
    SetField(kCategoryField, !cleaned.empty() ? std::move(cleaned) : std::string(kDefaultCategory));
    if (const std::string* last = FirstValue(object, "N", 0)) SetField("LAST NAME", *last);
    if (const std::string* first = FirstValue(object, "N", 1)) SetField("FIRST NAME", *first);
    if (const vCCProperty* org = object.FindProperty("ORG")) {
        std::string company;
        for (const std::string& unit : org->values) company.append(unit).push_back(' ');
        if (!company.empty()) company.pop_back();
        SetField("COMPANY", std::move(company));
    }
    if (const std::string* title = FirstValue(object, "TITLE")) SetField("TITLE", *title);
    FillPhones(object);
    FillEmails(object);
    if (const std::string* url = FirstValue(object, "URL")) SetField("WEB SITE", *url);
    FillAddresses(object);
    if (const std::string* bday = FirstValue(object, "BDAY")) SetField("CUSTOM1", *bday);
    if (const std::string* note = FirstValue(object, "NOTE")) SetField("NOTES", *note);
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
    auto takeFirst = [](const vCCProperty*& slot, const vCCProperty& p) {
        if (slot == nullptr) slot = &p;
    };
    for (const vCCProperty& p : object.Properties()) {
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
    }
    auto put = [this](std::string_view field, const vCCProperty* p) {
        if (p != nullptr) SetField(field, p->values.front());
    };
    put("FAX#", fax);
    put("MOBILE#", car);
    put("PAGER#", pager);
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
    for (const vCCProperty* e : emails) {
        if (e->parameters.HasType("PREF")) {
            first = e;
            break;
        }
    }
    SetField("E-MAIL1", first->values.front());
    constexpr std::array<std::string_view, 2> kMore{"E-MAIL2", "E-MAIL3"};
    size_t filled = 0;
    for (const vCCProperty* e : emails) {
        if (e == first) continue;
        if (filled == kMore.size()) break;
        SetField(kMore[filled++], e->values.front());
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
        if (untyped == nullptr && params.Types().empty()) untyped = &p;
    }
    const vCCProperty* workAddress = workPref ? workPref : work ? work : untyped;
    const vCCProperty* homeAddress = homePref ? homePref : home;

    auto put = [this](const vCCProperty* adr, std::string_view street, std::string_view city,
                      std::string_view state, std::string_view zip, std::string_view country) {
        if (adr == nullptr || adr->values.size() != 7) return;
        const auto& v = adr->values;
        std::string streetText;
        if (!v[0].empty()) streetText.append(v[0]).push_back(',');
        if (!v[1].empty()) streetText.append(v[1]).push_back(',');
        streetText.append(v[2]);
        SetField(street, std::move(streetText));
        SetField(city, v[3]);
        SetField(state, v[4]);
        SetField(zip, v[5]);
        SetField(country, v[6]);
    };
    put(workAddress, "ADDRESS(W)", "CITY(W)", "STATE(W)", "ZIP CODE(W)", "COUNTRY(W)");
    put(homeAddress, "ADDRESS(H)", "CITY(H)", "STATE(H)", "ZIP CODE(H)", "COUNTRY(H)");
}

void vCTel::CleanAndLimit() {
    std::vector<std::string*> values;
    values.reserve(fields_.size());
    for (std::string& value : fields_) {
        BlankControlBytes(value);
        values.push_back(&value);
    }
    std::string& category = fields_[kCategoryColumn];
    if (IsReservedCategory(category)) category = kDefaultCategory;
    LimitContactFields(values);
}

std::string vCTel::DataLine() const {
    CSVRecord record(CSVRecord::AddRule::RefuseQuoteComma);
    record.Add("D", true);
    record.Add(" ", true);
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i == kCategoryColumn) record.Add(QdtHex(fields_[i]), true);
        else record.Add(QdtText(fields_[i]), false);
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
    if (pos == kNoPosition) return true;
    return text.find_first_not_of(" \t\r\n", pos) == std::string_view::npos;
}

class ContactWriter {
public:
    ContactWriter(std::ostream& out, std::string_view title) : out_(out), title_(title) {}

    void Write(vCTel& contact) {
        if (!headerWritten_) {
            headerCategory_ = contact.GetField(kCategoryField);
            std::vector<std::string_view> tags;
            std::vector<std::string_view> titles;
            for (const auto& column : kContactColumns) {
                tags.push_back(column.tag);
                titles.push_back(column.field);
            }
            WriteQdtHeader(out_, "CONTACTS", QdtTitle(title_), headerCategory_, "", 'A', tags,
                           titles, "QMemo");
            headerWritten_ = true;
        }
        contact.SetField(kCategoryField, headerCategory_);
        out_ << contact.DataLine();
    }

    bool HeaderWritten() const { return headerWritten_; }

private:
    std::ostream& out_;
    std::string_view title_;
    bool headerWritten_ = false;
    std::string headerCategory_;
};

}  // namespace

bool vCard2QDT(const std::string& inputPath, const std::string& outputPath,
               std::string_view title) {
    const std::optional<std::string> loaded = LoadTextFile(inputPath);
    if (!loaded) return false;
    const std::string_view text = *loaded;
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;

    ContactWriter writer(out, title);
    size_t pos = 0;
    for (;;) {
        size_t next = pos;
        std::string objectText = SelectvCCString(text, pos, next);
        if (objectText.empty()) {
            platform::Trace("SelectvCCString() failed\n");
            return false;
        }
        pos = next;
        vCC object;
        object.SetText(std::move(objectText));
        object.Parse();
        if (object.GetType() != "VCARD") return false;
        {
            vCTel contact;
            if (contact.SetData(object)) writer.Write(contact);
            else platform::Trace("tel.SetData() failed.\n");
        }
        for (vCC* nested : object.GetDescendants(1)) {
            vCTel contact;
            if (contact.SetData(*nested)) writer.Write(contact);
            else platform::Trace("telc.SetData() failed.\n");
        }
        if (OnlyBlankLinesFrom(text, pos)) break;
    }
    if (!writer.HeaderWritten()) return false;
    WriteQdtTrailer(out);
    out.close();
    // A file that could not be written completely is no conversion.
    return !out.fail();
}

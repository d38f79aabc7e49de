// The record codec of QDT data lines, under both rules of Add.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv_record.hpp"
#include "targets.hpp"

namespace fuzz {

namespace {

// Every record of the stream is read, its fields are taken, and what it writes reads back
// as the same record.
void ReadWriteRead(std::string_view bytes, csv::CSVRecord::AddRule rule) {
    std::istringstream in{std::string(bytes)};
    for (int records = 0; in.peek() != std::char_traits<char>::eof(); ++records) {
        Check(records <= static_cast<int>(bytes.size()), "every read takes at least one byte");
        csv::CSVRecord record(rule);
        record.Read(in);
        int count = 0;
        std::vector<std::string> fields;
        try {
            count = record.Count();
            for (int i = 1; i <= count; ++i) fields.push_back(record.Field(i));
        } catch (const csv::CSVRecord::Unexpected&) {
            continue;  // a malformed record is refused, as its readers do
        }
        Check(count >= 0, "a field count is never negative");
        std::ostringstream written;
        record.Write(written);
        std::istringstream back(written.str());
        csv::CSVRecord again(rule);
        again.Read(back);
        Check(again.Text() == record.Text(), "a written record reads back unchanged");
        Check(again.Count() == count, "a written record keeps its field count");
        for (int i = 1; i <= count; ++i)
            Check(again.Field(i) == fields[static_cast<std::size_t>(i - 1)], "a written record keeps its fields");
    }
}

// Values added quoted come back as they were, whatever bytes they hold (NUL ends a value).
void AddAndTakeBack(std::string_view bytes, csv::CSVRecord::AddRule rule) {
    std::vector<std::string> values;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\0') {
            values.emplace_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    csv::CSVRecord record(rule);
    for (const std::string& value : values) {
        if (record.Add(value, true) != 0) return;  // the front end's rule refused it
    }
    Check(record.Count() == static_cast<int>(values.size()), "one field per added value");
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string field = record.Field(static_cast<int>(i + 1));
        csv::CSVUnquote(field);
        Check(field == values[i], "an added value comes back unchanged");
    }
}

}  // namespace

// The first byte chooses the rule and the check, the rest is the text.
void CsvRecord(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const auto rule = (data[0] & 1) != 0 ? csv::CSVRecord::AddRule::Recount : csv::CSVRecord::AddRule::RefuseQuoteComma;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 2) != 0)
        AddAndTakeBack(bytes, rule);
    else
        ReadWriteRead(bytes, rule);
}

}  // namespace fuzz

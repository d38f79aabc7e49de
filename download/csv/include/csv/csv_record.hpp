#pragma once
// The comma-separated record line of a QDT data section, for the front end and the box converter.
#include <cstddef>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace csv {

// One comma-separated record line of a QDT data section, shared by the front end and the
// box converter. Fields are separated by commas with no trimming; a field that starts with a
// double quote runs to the next quote followed by a comma or the end of the text, with
// doubled quotes inside it; a text starting with '#' is a comment of no fields.
class CSVRecord {
public:
    // A quoted field with a stray quote inside or without its closing quote.
    struct Unexpected : std::runtime_error {
        Unexpected() : std::runtime_error("malformed quoted field in record") {}
    };
    // A field number outside 1 to Count().
    struct Range : std::out_of_range {
        Range() : std::out_of_range("field number out of range") {}
    };

    // The two programs differ in what Add does; each one names its rule when it makes a record.
    enum class AddRule {
        // The front end: a value holding a quote followed by a comma is refused (Add returns
        // -1); the comma written before the check stays, so later fields keep their columns.
        RefuseQuoteComma,
        // The box converter: every value is appended and the whole text recounted.
        Recount,
    };

    explicit CSVRecord(AddRule rule) : rule_(rule) {}

    void Clear();
    // Reads one record from a stream that does no line-end translation: CR ends the record
    // and the byte after it is dropped, LF inside becomes 0x1F, end of file ends it too.
    void Read(std::istream& in);
    // Number of fields; computed when first asked after a change, then cached.
    int Count();
    // Raw text of field n (1-based): quoted fields keep their quotes and doubled quotes.
    // The reference stays valid until the next Field call.
    const std::string& Field(int n);
    // Appends one field, through CSVQuote when quote is true. Returns 0, or -1 when the
    // RefuseQuoteComma rule refuses the value.
    int Add(std::string_view value, bool quote);
    // Writes the text and the CR LF that ends every line of a QDT file.
    void Write(std::ostream& out) const;

    const std::string& Text() const { return text_; }

private:
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    void ScanAll();
    std::size_t ScanField(std::size_t p) const;
    void Changed() { spansValid_ = false; }

    AddRule rule_;
    std::string text_;
    std::string field_;
    std::vector<Span> spans_;  // where each field of the text lies
    bool spansValid_ = false;
    int count_ = 0;
    bool countValid_ = false;
};

// A field holding value: quotes around it, each quote inside doubled.
std::string CSVQuote(std::string_view value);
// Undoes CSVQuote in place when text starts and ends with a quote; a NUL inside ends the
// result. Other texts stay as they are.
void CSVUnquote(std::string& text);

}  // namespace csv

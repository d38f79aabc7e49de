#pragma once
// Transfer-encoding codecs of vCard/vCalendar values. Each codec holds the output of its
// last call; every call starts from an empty output.
#include <memory>
#include <string>
#include <string_view>

namespace download {

// The quoted-printable decoding of encoded, appended to out; false on a malformed escape (out
// then holds part of it). A soft line break joins, a trailing '=' is dropped.
bool AppendQuotedPrintable(std::string_view encoded, std::string& out);

class TCODEC {
public:
    TCODEC() = default;
    TCODEC(const TCODEC&) = delete;
    TCODEC& operator=(const TCODEC&) = delete;
    virtual ~TCODEC() = default;

    // The base operations only drop the previous output.
    virtual bool Encode(const char* bytes, int count);
    virtual bool Decode(const char* bytes, int count);
    // NUL-terminated output, or null when there is none.
    virtual const char* GetData() const { return data_.get(); }
    virtual int GetLength() const { return length_; }

protected:
    void Store(const std::string& output);
    void Reset();

private:
    std::unique_ptr<char[]> data_;
    int length_ = 0;
};

// Quoted-printable (MIME). Decoding fails on a malformed escape and then leaves no output.
class TQP : public TCODEC {
public:
    bool Encode(const char* bytes, int count) override;
    bool Decode(const char* bytes, int count) override;
    // Soft line break when the next piece would pass column 75.
    virtual void LineBreak(std::string& output, int& column, int width) const;
};

// Base64 values reach the converters as written: decoding copies the input.
class TBASE64 : public TCODEC {
public:
    bool Encode(const char* bytes, int count) override;
    bool Decode(const char* bytes, int count) override;
    virtual void LineBreak(std::string& output, int& column, int width) const;
};

}  // namespace download

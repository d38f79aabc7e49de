#pragma once
// The lines of a text file read in pieces, exactly as GetLine walks LoadTextFile's text, so a
// large file is never held whole.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace download {

class FileLines {
public:
    explicit FileLines(const std::string& path);

    bool Opened() const { return file_ != nullptr; }
    // True when no further line follows (GetLine's kNoPosition).
    bool AtEnd() const { return atEnd_; }
    // The next line, up to its first CR or LF; valid until the next call. The line breaks after
    // it are passed over.
    std::string_view NextLine();
    // True when the line breaks after the line last returned hold an empty line.
    bool EmptyLineBefore() const { return feeds_ >= 2 || (feeds_ == 0 && returns_ >= 2); }
    // The file line of the line last returned, from 1.
    size_t LineNumber() const { return line_; }
    // Reads the line last returned again on the next call, from byte from of it on.
    void PutBack(size_t from);
    // True when reading the file failed; the text then ended there.
    bool Failed() const { return failed_; }
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t FileSize() const { return fileSize_; }

private:
    // Appends the next piece of the file to the buffer, dropping what lies before pos_. The
    // text ends at the first NUL byte and is followed by CR LF, like LoadTextFile's.
    bool More();

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    std::string buffer_;
    size_t pos_ = 0;
    bool ended_ = false;
    bool atEnd_ = false;
    bool failed_ = false;
    size_t feeds_ = 0;
    size_t returns_ = 0;
    size_t lastStart_ = 0;
    size_t line_ = 0;
    size_t breaks_ = 1;  // line breaks after the line last returned
    uint64_t bytesRead_ = 0;
    uint64_t fileSize_ = 0;
};

}  // namespace download

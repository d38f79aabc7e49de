// The lines of a text file read in pieces.
#include "file_lines.hpp"

#include <cstring>
#include <sys/stat.h>

namespace download {

namespace {

constexpr size_t kPieceSize = 1 << 16;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

}  // namespace

FileLines::FileLines(const std::string& path) : file_(std::fopen(path.c_str(), "rb"), &std::fclose) {
    if (!file_) {
        atEnd_ = true;
        return;
    }
    struct stat info {};
    if (::fstat(::fileno(file_.get()), &info) == 0) fileSize_ = static_cast<uint64_t>(info.st_size);
    // An empty file is still the one empty line that LoadTextFile's CR LF makes.
    More();
}

bool FileLines::More() {
    if (ended_) return false;
    buffer_.erase(0, pos_);
    pos_ = 0;
    const size_t old = buffer_.size();
    buffer_.resize(old + kPieceSize);
    const size_t got = std::fread(buffer_.data() + old, 1, kPieceSize, file_.get());
    buffer_.resize(old + got);
    bytesRead_ += got;
    if (const void* nul = std::memchr(buffer_.data() + old, '\0', got); nul != nullptr) {
        buffer_.resize(static_cast<size_t>(static_cast<const char*>(nul) - buffer_.data()));
        ended_ = true;
    } else if (got < kPieceSize) {
        failed_ = std::ferror(file_.get()) != 0;
        ended_ = true;
    }
    if (ended_) buffer_.append("\r\n");
    return true;
}

std::string_view FileLines::NextLine() {
    if (atEnd_) return {};
    // Offsets from pos_, which More keeps at the start of this line.
    size_t end = 0;
    for (;;) {
        while (pos_ + end < buffer_.size() && !IsLineEnd(buffer_[pos_ + end])) ++end;
        if (pos_ + end < buffer_.size() || !More()) break;
    }
    size_t after = end;
    feeds_ = 0;
    returns_ = 0;
    line_ += breaks_;
    breaks_ = 0;
    for (;;) {
        while (pos_ + after < buffer_.size() && IsLineEnd(buffer_[pos_ + after])) {
            const bool feed = buffer_[pos_ + after] == '\n';
            (feed ? feeds_ : returns_) += 1;
            // CR LF is one line break, and so is a CR or an LF alone.
            if (!feed || after == end || buffer_[pos_ + after - 1] != '\r') ++breaks_;
            ++after;
        }
        if (pos_ + after < buffer_.size() || !More()) break;
    }
    const std::string_view line(buffer_.data() + pos_, end);
    lastStart_ = pos_;
    pos_ += after;
    atEnd_ = pos_ >= buffer_.size();
    return line;
}

void FileLines::PutBack(size_t from) {
    pos_ = lastStart_ + from;
    breaks_ = 0;
    atEnd_ = pos_ >= buffer_.size();
}

}  // namespace download

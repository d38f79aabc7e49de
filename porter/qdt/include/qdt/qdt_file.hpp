#pragma once
// An opened QDT file: its header, data section and program files.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qdt {

// The record of one opened QDT file: what the container says, the data section as a byte
// block that ends in 0x1A, the program files of a program download, and the converted buffer
// that replaces the data section as the payload of one Load.
class CQdtFile {
public:
    explicit CQdtFile(std::string path);
    CQdtFile(const CQdtFile&) = delete;
    CQdtFile& operator=(const CQdtFile&) = delete;

    // Reads and checks the file. True when it is a valid QDT file and the record is filled.
    // Reports nothing; the caller tells the user.
    bool Read();

    const std::string& Path() const { return path_; }
    std::int32_t TypeCode() const { return typeCode_; }
    const std::string& TypeText() const { return typeText_; }
    const std::string& Category() const { return category_; }
    const std::string& Title() const { return title_; }
    const std::string& Description() const { return description_; }
    const std::string& Alert() const { return alert_; }
    const std::string& Content() const { return content_; }
    std::int32_t DataOffset() const { return dataOffset_; }
    // Bytes of the data section with its end byte; for a program download the total size of
    // the program files instead, which is what the required memory and the progress show.
    std::int32_t DataSize() const { return dataSize_; }
    std::int32_t FileLength() const { return fileLength_; }

    // The data section as read, its last byte 0x1A. Empty before a successful Read.
    std::string_view DataBuffer() const;
    // The same bytes, writable in place (the category step rewrites single bytes).
    std::span<char> MutableDataBuffer();
    // A copy of the data section that the caller may cut up freely.
    std::string CopyDataSection() const;
    // Creates or truncates path and writes the data section into it, end byte included.
    bool WriteDataSection(const std::string& path) const;

    // Program downloads ("BASIC" or "MY PROGRAMS").
    std::int32_t BinaryTailOffset() const { return binaryTailOffset_; }
    // The bytes after the "<BIN>" line: the program image. Empty without one.
    std::string_view ProgramImage() const;
    const std::string& ProgramFileName() const { return programFileName_; }
    const std::vector<std::string>& DataFilePaths() const { return dataFilePaths_; }
    const std::string& FurtherFileName() const { return furtherFileName_; }
    const std::string& FurtherFilePath() const { return furtherFilePath_; }
    // After a failed Read: the file a program download names that is not beside it (empty
    // when something else was wrong).
    const std::string& MissingFile() const { return missingFile_; }
    // After a failed Read: where and why, in words for the user ("line 3: expected <DATA> after
    // the header", "byte 1042: the file ends inside the data section"); empty after a
    // successful Read and when MissingFile names the file that is missing.
    const std::string& Problem() const { return problem_; }

    // The converted buffer: present only between a conversion and its release.
    bool SetConvertedText(std::string_view text);
    bool LoadConvertedBuffer(const std::string& path);
    void ReleaseConvertedBuffer();
    bool HasConvertedBuffer() const { return hasConverted_; }
    std::int32_t ConvertedSize() const { return static_cast<std::int32_t>(converted_.size()); }
    // What a download sends: the converted buffer when present, else the data section.
    std::string_view Payload() const;

private:
    void ResetContents();
    bool Scan();
    bool CheckScanned();
    bool ResolveProgramFiles();
    // Sets the problem, unless one is set already; false, for returning.
    bool Refuse(std::string problem);

    std::string path_;
    std::int32_t typeCode_ = -1;
    std::string typeText_;
    std::string category_;
    std::string title_;
    std::string description_;
    std::string alert_;
    std::string content_;
    std::int32_t dataOffset_ = 0;
    std::int32_t dataSize_ = 0;
    std::int32_t fileLength_ = 0;
    std::int32_t binaryTailOffset_ = 0;
    std::string programFileName_;
    std::vector<std::string> dataFilePaths_;
    std::string furtherFileName_;
    std::string furtherFilePath_;
    std::string missingFile_;
    std::string problem_;
    // What Scan found about where the file stopped making sense (a line or byte and why), and
    // the lines it read; CheckScanned tells the user when a part is missing because of it.
    std::string stoppedAt_;
    std::size_t linesRead_ = 0;
    std::size_t categoryLine_ = 0;
    std::size_t dataLine_ = 0;

    // The file's bytes as read; the data buffer is a piece of them.
    std::unique_ptr<char[]> bytes_;
    std::size_t dataBufferSize_ = 0;
    bool hasDataBuffer_ = false;

    std::string converted_;
    bool hasConverted_ = false;
};

// The required-memory text shown beside a file: " <kilobytes>" rounded, or " < 1" below 1024.
std::string RequiredMemoryText(std::int32_t dataSize);

}  // namespace qdt

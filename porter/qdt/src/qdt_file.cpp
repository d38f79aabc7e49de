// Reads a QDT file: its tagged sections, data section and program list.
#include "qdt/qdt_file.hpp"

#include "beside_file.hpp"
#include "file_bytes.hpp"
#include "qdt/data_fields.hpp"

#include "platform/paths.hpp"
#include "platform/text.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qdt {

namespace {

constexpr std::string_view kFirstLine = "<VELTA QDT DATA>";
constexpr std::string_view kBinTag = "<BIN>";
// Scan stops reading text at the first byte of this value, and Read writes it as the last byte of
// the data buffer.
constexpr char kEndByte = 0x1a;

enum class Section { Outside, DataType, Category, Title, Data, Description, Alert, Icon, Content, Comment };

struct SectionTags {
    Section section;
    std::string_view open;
    std::string_view close;
};

// Tags match whole lines only, so a tag with blanks around it or other text on its line is
// ordinary content.
constexpr SectionTags kSections[] = {
    {Section::DataType, "<DATA TYPE>", "</DATA TYPE>"},
    {Section::Category, "<CATEGORY>", "</CATEGORY>"},
    {Section::Title, "<TITLE>", "</TITLE>"},
    {Section::Data, "<DATA>", "</DATA>"},
    {Section::Description, "<DESCRIPTION>", "</DESCRIPTION>"},
    {Section::Alert, "<ALERT>", "</ALERT>"},
    {Section::Icon, "<ICON>", "</ICON>"},
    {Section::Content, "<CONTENT>", "</CONTENT>"},
    {Section::Comment, "<COMMENT>", "</COMMENT>"},
};

struct DataType {
    std::string_view name;
    std::int32_t code;
};

// Names match without regard to case, and two names share code 5.
constexpr DataType kDataTypes[] = {
    {"Schedule", 0}, {"Contacts", 1}, {"Memo", 2}, {"Ann", 3}, {"UserFile", 4}, {"BASIC", 5}, {"My Programs", 5},
};

enum class TagKind { None, Open, Close, Bin };

struct Tag {
    TagKind kind = TagKind::None;
    Section section = Section::Outside;
};

// <BIN> is tested before the section tags, and a line not starting with '<' is plain content at
// once.
Tag ClassifyLine(std::string_view line) {
    if (line.empty() || line.front() != '<') return {};
    if (line == kBinTag) return {TagKind::Bin, Section::Outside};
    for (const SectionTags& tags : kSections) {
        if (line == tags.open) return {TagKind::Open, tags.section};
        if (line == tags.close) return {TagKind::Close, tags.section};
    }
    return {};
}

std::string_view OpenTagOf(Section section) {
    for (const SectionTags& tags : kSections)
        if (tags.section == section) return tags.open;
    return {};
}

std::string_view CloseTagOf(Section section) {
    for (const SectionTags& tags : kSections)
        if (tags.section == section) return tags.close;
    return {};
}

const DataType* FindDataType(std::string_view text) {
    for (const DataType& type : kDataTypes)
        if (platform::EqualsNoCaseAnsi(text, type.name)) return &type;
    return nullptr;
}

// The folder of the file's absolute path, with its trailing separator.
std::string FolderOf(const std::string& path) {
    // When the full path holds no '/', rfind gives npos, and npos + 1 wraps to 0, so the folder is
    // empty.
    const std::string full = platform::FullPath(path);
    return full.substr(0, full.rfind('/') + 1);
}

}  // namespace

CQdtFile::CQdtFile(std::string path) : path_(std::move(path)) {}

// Read calls this first, so a failing Read keeps no data buffer and no section values scanned from
// an earlier file.
void CQdtFile::ResetContents() {
    typeCode_ = -1;
    typeText_.clear();
    category_.clear();
    title_.clear();
    description_.clear();
    alert_.clear();
    content_.clear();
    dataOffset_ = 0;
    dataSize_ = 0;
    binaryTailOffset_ = 0;
    programFileName_.clear();
    dataFilePaths_.clear();
    missingFile_.clear();
    problem_.clear();
    stoppedAt_.clear();
    linesRead_ = 0;
    categoryLine_ = 0;
    dataLine_ = 0;
    furtherFileName_.clear();
    furtherFilePath_.clear();
    bytes_.reset();
    dataBufferSize_ = 0;
    hasDataBuffer_ = false;
}

// The steps run in order: read the bytes, scan, check what was found, mark the data buffer, then
// for program types resolve the listed files. The first failure returns false with problem_ set by
// Refuse, except a missing program file, which sets only missingFile_.
bool CQdtFile::Read() {
    ResetContents();
    FileBytes file;
    try {
        if (!ReadFileBytes(path_, file)) return Refuse("the file cannot be read");
    } catch (const std::bad_alloc&) {
        return Refuse("the file is too large to read");
    }
    bytes_ = std::move(file.data);
    fileLength_ = static_cast<std::int32_t>(file.size);

    if (!Scan() || !CheckScanned()) return false;
    // Taken before ResolveProgramFiles runs, because that overwrites dataSize_ with the program
    // files' total. The buffer keeps the section's own size.
    dataBufferSize_ = static_cast<std::size_t>(dataSize_);
    hasDataBuffer_ = true;
    // The section's size runs one byte past the CR LF of its last line, and that byte becomes the
    // end byte in memory. A data line at offset 100 with length 3 gives a size of 6, covering
    // bytes 100 to 105, and byte 105 is set to 0x1A.
    bytes_[static_cast<std::size_t>(dataOffset_) + dataBufferSize_ - 1] = kEndByte;

    // Only these two exact spellings of the type text lead to the program file lookup.
    if (typeText_ == "BASIC" || typeText_ == "MY PROGRAMS") return ResolveProgramFiles();
    return true;
}

bool CQdtFile::Refuse(std::string problem) {
    // Keeps only the first problem, so a later, more general refusal cannot hide the cause found
    // first.
    if (problem_.empty()) problem_ = std::move(problem);
    return false;
}

// The checks of what Scan found. A part that is missing because the scan stopped early is
// told by where it stopped.
bool CQdtFile::CheckScanned() {
    auto missing = [this](const std::string& what) { return Refuse(stoppedAt_.empty() ? what : stoppedAt_); };
    // end names the line after the last one read, which is where a missing part was expected.
    const std::string end = "line " + std::to_string(linesRead_ + 1);
    if (typeText_.empty()) return missing(end + ": expected <DATA TYPE> with a known type after the header");
    if (title_.empty()) return missing(end + ": expected <TITLE> with a title after the header");
    if (category_.empty()) return missing(end + ": expected <CATEGORY> with a category after the header");
    // Checked on the trimmed value and reported at the line the category came from, not at the
    // stop point.
    if (category_.size() > 16)
        return Refuse("line " + std::to_string(categoryLine_) + ": the category \"" + category_ +
                      "\" is longer than 16 bytes");
    if (dataLine_ == 0) return missing(end + ": expected <DATA> after the header");
    if (dataSize_ == 0) return missing("line " + std::to_string(dataLine_) + ": the <DATA> section holds no lines");
    // Summed in 64 bits so that offset plus size cannot wrap before it is compared with the file
    // length.
    if (static_cast<std::int64_t>(dataOffset_) + dataSize_ > fileLength_)
        return Refuse("byte " + std::to_string(fileLength_) + ": the file ends inside the data section");
    return true;
}

// Walks the lines after line 1 and fills the fields. False only when line 1 is wrong; a scan
// that ends early leaves the end checks to judge what it found.
bool CQdtFile::Scan() {
    const char* const text = bytes_.get();
    const auto length = static_cast<std::size_t>(fileLength_);
    // A NUL or 0x1A byte ends the text.
    std::size_t textEnd = length;
    if (const void* nul = std::memchr(text, '\0', length))
        textEnd = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    // The end byte is searched for only before any NUL, so whichever of the two comes first ends
    // the text.
    if (const void* eof = std::memchr(text, kEndByte, textEnd))
        textEnd = static_cast<std::size_t>(static_cast<const char*>(eof) - text);

    // Lines end at a CR, and the next one starts two bytes later (past the CR LF). Every
    // offset below is a sum of line lengths plus 2.
    std::size_t pos = 0;
    // A line without a CR runs to textEnd. pos then lands two bytes past textEnd, which ends the
    // loop below.
    auto nextLine = [&](std::string_view& line) {
        const void* cr = std::memchr(text + pos, '\r', textEnd - pos);
        const std::size_t end = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text) : textEnd;
        line = std::string_view(text + pos, end - pos);
        pos = end + 2;
    };

    std::string_view line;
    nextLine(line);
    linesRead_ = 1;
    if (line != kFirstLine) {
        // An empty file yields an empty first line, and this reports it as empty rather than as a
        // wrong header.
        if (length == 0) return Refuse("the file is empty");
        return Refuse("line 1: expected " + std::string(kFirstLine));
    }
    auto here = [&] { return "line " + std::to_string(linesRead_); };

    Section state = Section::Outside;
    while (pos < textEnd) {
        nextLine(line);
        ++linesRead_;
        const Tag tag = ClassifyLine(line);
        if (state == Section::Outside) {
            if (tag.kind == TagKind::Open) {
                state = tag.section;
                if (state == Section::Data) {
                    // The data section starts at the line after <DATA>. A later <DATA> section
                    // replaces the start and size of an earlier one.
                    dataOffset_ = static_cast<std::int32_t>(pos);
                    dataSize_ = 0;
                    dataLine_ = linesRead_;
                }
            } else if (tag.kind == TagKind::Bin) {
                // The program image starts at the line after <BIN> and runs to the end of the
                // file, past any NUL or end byte that cut the text. It is clamped because pos can
                // be up to two bytes past the length. Nothing after <BIN> is scanned.
                binaryTailOffset_ = static_cast<std::int32_t>(std::min<std::size_t>(pos, length));
                break;
            } else if (tag.kind == TagKind::Close) {
                stoppedAt_ = here() + ": " + std::string(line) + " closes no open section";
                break;
            }
            continue;
        }
        // Inside a section only its own close tag is accepted. Any other tag, an open tag
        // included, stops the scan with a message.
        if (tag.kind != TagKind::None) {
            if (tag.kind == TagKind::Close && tag.section == state) {
                state = Section::Outside;
                continue;
            }
            stoppedAt_ = here() + ": expected " + std::string(CloseTagOf(state)) + " before " + std::string(line);
            break;
        }
        switch (state) {
            case Section::DataType: {
                // Blank lines are skipped, and a later known type replaces an earlier one.
                const std::string_view name = platform::TrimSpaces(line);
                if (name.empty()) break;
                const DataType* type = FindDataType(name);
                if (!type) {
                    stoppedAt_ = here() + ": \"" + std::string(name) + "\" is no known data type";
                    // Not a refusal here: the stop reason is kept so that CheckScanned reports it
                    // for the first part it finds missing.
                    return true;
                }
                typeText_ = name;
                typeCode_ = type->code;
                break;
            }
            case Section::Category:
            case Section::Title:
                // The last non-blank line wins. For the category its line is also kept for the
                // length message.
                if (const std::string_view value = platform::TrimSpaces(line); !value.empty()) {
                    (state == Section::Category ? category_ : title_) = value;
                    if (state == Section::Category) categoryLine_ = linesRead_;
                }
                break;
            case Section::Description:
                // Every line, blank ones too, is kept with CR LF after it, while the alert below
                // gets LF.
                description_.append(line).append("\r\n");
                break;
            case Section::Alert:
                alert_.append(line).append("\n");
                break;
            case Section::Content:
                // Each line replaces the previous one, so the last line is kept even when it is
                // blank.
                content_ = line;
                break;
            case Section::Data:
                // pos cannot pass the file length by more than 2, far below the 32-bit limit.
                dataSize_ = static_cast<std::int32_t>(pos - static_cast<std::size_t>(dataOffset_) + 1);
                break;
            case Section::Icon:
            case Section::Comment:
            case Section::Outside:
                break;
        }
    }
    // A section still open when the text ends is described by what ended it: the end of the file,
    // an end byte or a NUL.
    if (state != Section::Outside && stoppedAt_.empty()) {
        const std::string where = "byte " + std::to_string(textEnd) + ": ";
        const std::string inside = " inside " + std::string(OpenTagOf(state));
        if (textEnd == length)
            stoppedAt_ = where + "the file ends" + inside;
        else
            stoppedAt_ =
                where + (text[textEnd] == kEndByte ? "an end byte (0x1A)" : "a NUL byte") + " ends the text" + inside;
    }
    return true;
}

bool CQdtFile::ResolveProgramFiles() {
    programFileName_.clear();
    dataFilePaths_.clear();
    furtherFileName_.clear();
    furtherFilePath_.clear();
    missingFile_.clear();
    const std::string folder = FolderOf(path_);

    // The last byte is the end byte, not a line.
    const std::string_view section = DataBuffer().substr(0, dataBufferSize_ - 1);
    std::int64_t total = 0;
    constexpr std::string_view kProgram = "PFILE:";
    constexpr std::string_view kData = "DFILE:";
    constexpr std::string_view kFurther = "NFILE:";
    for (DataLine line = NextDataLine(section, 0); line.has; line = NextDataLine(section, line.next)) {
        const std::string_view text = line.line;
        if (text.starts_with(kProgram)) {
            programFileName_ = text.substr(kProgram.size());
            // A program counts the bytes from the <BIN> tail offset to the end of the file.
            total += fileLength_ - binaryTailOffset_;
        } else if (text.starts_with(kData)) {
            const auto file = FindBesideFile(folder, text.substr(kData.size()));
            // A missing file returns false with only missingFile_ set and no problem_. A line that
            // names no file at all is refused with a message instead.
            if (!file) {
                missingFile_ = text.substr(kData.size());
                if (missingFile_.empty()) return Refuse("a DFILE: line of the data section names no file");
                return false;
            }
            dataFilePaths_.push_back(file->path);
            total += static_cast<std::int64_t>(file->size);
        } else if (text.starts_with(kFurther)) {
            const auto file = FindBesideFile(folder, text.substr(kFurther.size()));
            if (!file) {
                missingFile_ = text.substr(kFurther.size());
                if (missingFile_.empty()) return Refuse("a NFILE: line of the data section names no file");
                return false;
            }
            // A later NFILE: line replaces the name and path of an earlier one, but the size of
            // each found file is still added.
            furtherFileName_ = text.substr(kFurther.size());
            furtherFilePath_ = file->path;
            total += static_cast<std::int64_t>(file->size);
        }
        // Sizes are counted into a 32-bit total; a larger sum cannot be described.
        if (total > std::numeric_limits<std::int32_t>::max())
            return Refuse("the program files together are larger than 2 GB");
    }
    // From here on dataSize_ holds the combined size of the listed files, not the length of the
    // section.
    dataSize_ = static_cast<std::int32_t>(total);
    return true;
}

std::string_view CQdtFile::DataBuffer() const {
    // Empty until a Read has passed all its checks.
    if (!hasDataBuffer_) return {};
    return std::string_view(bytes_.get() + dataOffset_, dataBufferSize_);
}

std::span<char> CQdtFile::MutableDataBuffer() {
    if (!hasDataBuffer_) return {};
    return std::span<char>(bytes_.get() + dataOffset_, dataBufferSize_);
}

std::string CQdtFile::CopyDataSection() const {
    return std::string(DataBuffer());
}

bool CQdtFile::WriteDataSection(const std::string& path) const {
    return hasDataBuffer_ && WriteFileBytes(path, DataBuffer());
}

std::string_view CQdtFile::ProgramImage() const {
    // Empty without a data buffer or when no <BIN> line was seen.
    if (!hasDataBuffer_ || binaryTailOffset_ == 0) return {};
    return std::string_view(bytes_.get() + binaryTailOffset_,
                            static_cast<std::size_t>(fileLength_ - binaryTailOffset_));
}

bool CQdtFile::SetConvertedText(std::string_view text) {
    try {
        converted_.assign(text);
    } catch (const std::bad_alloc&) {
        // On an allocation failure the converted text is dropped entirely, so Payload falls back
        // to the data buffer.
        ReleaseConvertedBuffer();
        return false;
    }
    hasConverted_ = true;
    return true;
}

bool CQdtFile::LoadConvertedBuffer(const std::string& path) {
    // Released first, so a failed read leaves no old converted text behind.
    ReleaseConvertedBuffer();
    FileBytes file;
    try {
        if (!ReadFileBytes(path, file)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return SetConvertedText(std::string_view(file.data.get(), file.size));
}

void CQdtFile::ReleaseConvertedBuffer() {
    // Swapping with an empty string frees the storage, which clear would keep.
    std::string().swap(converted_);
    hasConverted_ = false;
}

std::string_view CQdtFile::Payload() const {
    // Converted text, once set, takes the place of the data section.
    return hasConverted_ ? std::string_view(converted_) : DataBuffer();
}

std::string RequiredMemoryText(std::int32_t dataSize) {
    if (dataSize < 1024) return " < 1";
    // Rounds to the nearest kilobyte, in 64 bits so that adding 512 cannot overflow. 1535 bytes
    // give " 1", 1536 give " 2", and anything under 1024 gives " < 1".
    return " " + std::to_string((static_cast<std::int64_t>(dataSize) + 512) / 1024);
}

}  // namespace qdt

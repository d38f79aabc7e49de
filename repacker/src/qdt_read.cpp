// Reads a QDT data section and writes the box file, step by step.
#include "qdt_read.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "box_format.hpp"
#include "platform/readable.hpp"
#include "split_data_line.hpp"

namespace repacker {

namespace {

constexpr std::string_view kVersionLine = "Velta Download Data V1.0\r";
constexpr std::string_view kDataEnd = "</DATA>";
// Ends the data section as the downloader hands it over.
constexpr char kEndOfFileByte = '\x1a';
constexpr char kReadInfoCaption[] = "QDTRead::ReadInfo()";
constexpr char kWrite1DCaption[] = "Write1D()";
constexpr char kOpenCaption[] = "QDTRead";
constexpr std::size_t kStreamBufferSize = 64 * 1024;

bool IsLineSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace

QDTRead::QDTRead(std::string inputPath, std::string outputPath, int32_t category, ui::Ui& ui, MessageWindow* window)
    : inputPath_(std::move(inputPath)),
      outputPath_(std::move(outputPath)),
      ui_(ui),
      window_(window),
      category_(category),
      encoder_(category) {
    OpenFiles();
}

void QDTRead::OpenFiles() {
    inputBuffer_.resize(kStreamBufferSize);
    outputBuffer_.resize(kStreamBufferSize);
    input_.rdbuf()->pubsetbuf(inputBuffer_.data(), static_cast<std::streamsize>(kStreamBufferSize));
    // The words stay those of the original message; the line after them names the file and
    // the system's reason. A folder opens but cannot be read: it counts as an input that
    // cannot be opened.
    std::string problem;
    if (const std::optional<platform::Unreadable> why = platform::WhyUnreadable(inputPath_)) {
        problem = "Cannot read " + inputPath_ + ": " +
                  (why->kind == platform::Unreadable::Kind::Folder ? "it is a directory" : why->reason);
    } else {
        input_.open(inputPath_, std::ios::in | std::ios::binary);
        if (!input_.is_open()) problem = "Cannot read " + inputPath_ + ": " + std::strerror(errno);
    }
    // Nothing is created for an input that cannot be read, nor when the output names the
    // input. The box file is written beside the output and takes its place only once it is
    // complete, so a failed run leaves an existing output as it was.
    if (problem.empty() && SameFile(inputPath_, outputPath_)) problem = outputPath_ + " is the input file";
    if (problem.empty()) {
        pendingOutput_ = std::make_unique<platform::PendingReplacement>(outputPath_);
        if (pendingOutput_->Valid()) {
            output_.rdbuf()->pubsetbuf(outputBuffer_.data(), static_cast<std::streamsize>(kStreamBufferSize));
            output_.open(pendingOutput_->Path(), std::ios::out | std::ios::binary | std::ios::trunc);
            outputOpen_ = output_.is_open();
        }
        if (!outputOpen_) problem = WriteProblem();
    }
    if (!problem.empty()) ShowError("File open error!\n" + problem, kOpenCaption);
}

std::string QDTRead::WriteProblem() const {
    return "Cannot write " + outputPath_ + ": " + std::strerror(errno != 0 ? errno : EIO);
}

void QDTRead::ShowError(const std::string& text, const std::string& caption) {
    if (window_) {
        window_->ShowMessage(text, caption);
        return;
    }
    ui::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.buttons = ui::Buttons::Ok;
    ui_.ShowMessage(request);
}

void QDTRead::Fail(const std::string& text, const std::string& caption) {
    ShowError(text, caption);
    throw Abort{};
}

int QDTRead::Step() {
    try {
        return NextStep();
    } catch (const std::ios_base::failure&) {
        // The input could not be read to its end.
        Fail("File read error!", kOpenCaption);
    }
}

int QDTRead::NextStep() {
    if (steps_ == 0) {
        ReadInfo();
        WriteF();
        WriteIT();
        steps_ = 1;
        return steps_;
    }
    if (Write1D(recordNumber_) == 0) {
        Finish();
        return 0;
    }
    ++recordNumber_;
    return ++steps_;
}

bool QDTRead::ReadLine(std::string& line) {
    line.clear();
    std::streambuf* in = input_.rdbuf();
    if (!input_.is_open()) return false;
    using Traits = std::streambuf::traits_type;
    int c = in->sgetc();
    while (c != Traits::eof() && IsLineSpace(c)) c = in->snextc();
    if (c == Traits::eof()) return false;
    input_.clear();
    std::getline(input_, line);
    CheckInput();
    return true;
}

void QDTRead::ReadHeaderRecord(csv::CSVRecord& record) {
    // Blank lines before a header line are skipped, as the data section's other readers do.
    if (input_.is_open()) {
        std::streambuf* in = input_.rdbuf();
        for (int c = in->sgetc(); c == '\r' || c == '\n'; c = in->snextc()) {}
    }
    record.Read(input_);
    CheckInput();
}

void QDTRead::CheckInput() {
    if (input_.bad()) Fail("File read error!", kOpenCaption);
}

void QDTRead::ReadInfo() {
    if (!ReadLine(line_) || line_ != kVersionLine) Fail("Invalid data header", kReadInfoCaption);

    csv::CSVRecord appLine(csv::CSVRecord::AddRule::Recount);
    ReadHeaderRecord(appLine);
    try {
        if (appLine.Count() != 3) Fail("Invalid appli header", kReadInfoCaption);
        const std::string& letterField = appLine.Field(2);
        letter_ = letterField.size() >= 2 ? letterField[1] : '\0';
    } catch (const csv::CSVRecord::Unexpected&) {
        Fail("Invalid appli header", kReadInfoCaption);
    }

    csv::CSVRecord itemLine(csv::CSVRecord::AddRule::Recount);
    ReadHeaderRecord(itemLine);
    csv::CSVRecord titleLine(csv::CSVRecord::AddRule::Recount);
    ReadHeaderRecord(titleLine);

    table_ = FindAppTable(letter_);
    if (!table_) {
        std::string text = "Unsupported appli ID : ";
        if (letter_ != '\0') text.push_back(letter_);
        Fail(text, kReadInfoCaption);
    }
    try {
        MapColumns(itemLine);
    } catch (const csv::CSVRecord::Unexpected&) {
        Fail("Invalid item header", kReadInfoCaption);
    }
}

void QDTRead::MapColumns(csv::CSVRecord& itemLine) {
    const int count = itemLine.Count();
    std::vector<std::string> tags;
    tags.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int j = 1; j <= count; ++j) {
        std::string tag = itemLine.Field(j);
        csv::CSVUnquote(tag);
        tags.push_back(std::move(tag));
    }
    columns_.assign(table_->items.size(), 0);
    for (std::size_t i = 0; i < table_->items.size(); ++i) {
        for (int j = 2; j <= count; ++j) {
            if (tags[static_cast<std::size_t>(j - 1)] == table_->items[i].tag) {
                columns_[i] = j;
                break;
            }
        }
    }
}

void QDTRead::WriteF() {
    lineBytes_.clear();
    AppendFLine(lineBytes_, *table_);
    Emit(lineBytes_);
}

void QDTRead::WriteIT() {
    lineBytes_.clear();
    AppendITLine(lineBytes_, *table_);
    Emit(lineBytes_);
}

int QDTRead::Write1D(int recordNumber) {
    if (!ReadLine(line_)) return 0;
    // The end-of-file byte ends the data; nothing after it is read. A last line without its
    // line feed still is a record.
    if (line_.front() == kEndOfFileByte) return 0;
    std::string_view text = line_;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    SplitDataLine(text, values_);
    if (values_.size() == 1) {
        if (values_[0] == kDataEnd) return 0;
        Fail("Strange data!", kWrite1DCaption);
    }

    items_.clear();
    encoder_.BeginLine();
    for (std::size_t i = 0; i < table_->items.size(); ++i) {
        std::string_view value;
        if (columns_[i] != 0) {
            const auto column = static_cast<std::size_t>(columns_[i]);
            if (column > values_.size()) Fail("Too few fields in data line!", kWrite1DCaption);
            value = values_[column - 1];
        }
        // A text beyond what its 16-bit size can say would break the record's layout.
        if (value.size() > std::numeric_limits<uint16_t>::max() && DataIdOfTag(table_->items[i].tag) == kDataIdText)
            Fail("Data too long!", kWrite1DCaption);
        items_.push_back(encoder_.Encode(table_->items[i].tag, value));
    }
    lineBytes_.clear();
    AppendDLine(lineBytes_, static_cast<uint16_t>(recordNumber), items_);
    Emit(lineBytes_);
    return recordNumber;
}

void QDTRead::Emit(const std::string& bytes) {
    if (!outputOpen_) return;
    output_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!output_) Fail("File write error!\n" + WriteProblem(), kOpenCaption);
}

void QDTRead::Finish() {
    Emit(std::string(1, kBoxFileEnd));
    if (outputOpen_) {
        output_.close();
        if (output_.fail() || !pendingOutput_->Commit()) Fail("File write error!\n" + WriteProblem(), kOpenCaption);
    }
    // Without a box file the conversion has not succeeded; the open failure was shown.
    if (!outputOpen_) throw Abort{};
}

}  // namespace repacker

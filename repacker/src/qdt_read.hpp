#pragma once
// Reads a QDT data section and writes the box file, step by step.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_tables.hpp"
#include "csv/csv_record.hpp"
#include "gx6_data.hpp"
#include "item_encoder.hpp"
#include "message_window.hpp"
#include "platform/tempfiles.hpp"
#include "ui/ui.hpp"

namespace repacker {

// Reads a QDT data section and writes the box file, one step at a time: the first step
// reads the header lines and writes the F and IT lines, every further step converts one data
// line into one D line, and the last one ends the file.
class QDTRead {
public:
    // The run cannot go on; the reason has been shown to the user already.
    struct Abort {};

    // Opens both files; a file that cannot be opened is reported and the run goes on. The
    // output is created only when the input opened, and replaced only by a complete box file.
    // Message boxes without a message window are shown through ui without an owner.
    QDTRead(std::string inputPath, std::string outputPath, int32_t category, ui::Ui& ui,
            MessageWindow* window = nullptr);

    void SetWindow(MessageWindow* window) { window_ = window; }
    // 0 when the box file is complete, otherwise the number of steps done. Throws Abort
    // after showing why the conversion failed.
    int Step();
    void ShowError(const std::string& text, const std::string& caption);

private:
    void OpenFiles();
    // "Cannot write OUTPUT: reason", the reason from errno.
    std::string WriteProblem() const;
    int NextStep();
    // A read that failed (not the end of the file) ends the run.
    void CheckInput();
    void ReadInfo();
    void WriteF();
    void WriteIT();
    // The record number written, or 0 at the end of the data.
    int Write1D(int recordNumber);
    void MapColumns(csv::CSVRecord& itemLine);
    // A header line read with the record codec; blank lines before it are skipped.
    void ReadHeaderRecord(csv::CSVRecord& record);
    // One line after leading white space, without its LF; the end of the file also ends a
    // line. False when only white space was left.
    bool ReadLine(std::string& line);
    void Emit(const std::string& bytes);
    void Finish();
    [[noreturn]] void Fail(const std::string& text, const std::string& caption);

    // The streams' buffers outlive the streams, which flush into them when destroyed.
    std::vector<char> inputBuffer_;
    std::vector<char> outputBuffer_;
    std::ifstream input_;
    std::unique_ptr<platform::PendingReplacement> pendingOutput_;
    std::ofstream output_;
    bool outputOpen_ = false;
    std::string inputPath_;
    std::string outputPath_;
    ui::Ui& ui_;
    MessageWindow* window_;
    char letter_ = 0;
    const AppTable* table_ = nullptr;
    std::vector<int> columns_;  // per table item, 1-based column of the item line, 0: absent
    int32_t category_;
    int steps_ = 0;
    int recordNumber_ = 1;

    // Reused from line to line.
    std::string line_;
    std::string lineBytes_;
    std::vector<std::string_view> values_;
    std::vector<std::unique_ptr<GX6DataB>> items_;
    ItemEncoder encoder_;
};

}  // namespace repacker

// The front end's run: checks the file, converts a vCard or vCalendar and starts porter.
#include "frontend.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "check_report.hpp"
#include "empty_input.hpp"
#include "loadstate/item_key.hpp"
#include "platform/clock.hpp"
#include "platform/ini.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/readable.hpp"
#include "platform/signal_cleanup.hpp"
#include "platform/tempfiles.hpp"
#include "platform/text.hpp"
#include "platform/trace.hpp"
#include "progress_line.hpp"
#include "qdt/qdt_file.hpp"
#include "qdt_writer.hpp"
#include "recoder.hpp"
#include "ui/ui.hpp"
#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"

namespace download {

namespace {

// Window captions read from Porter.ini are cut to this many bytes.
constexpr size_t kCaptionLimit = 255;
// DetectFileKind reads at most this many bytes of the first line, so a longer first line is judged
// by its start alone.
constexpr size_t kFirstLineLimit = 79;
// Used both when the CodePage key is absent and when it is present but empty.
constexpr const char* kDefaultCodePage = "Windows-1252";

// Only '/' counts as a separator, and a path without one is returned whole: "/tmp/a.vcf" gives
// "a.vcf", "a.vcf" gives "a.vcf".
std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension keeps its dot and is upper-cased: "card.vcf" gives ".VCF", "x.tar.gz" gives ".GZ",
// and a name without a dot gives "".
std::string Extension(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : platform::ToUpperAnsi(fileName.substr(dot));
}

// The size test comes first so that substr never asks for more than the text holds; a text shorter
// than the prefix is never a match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::EqualsNoCaseAnsi(text.substr(0, prefix.size()), prefix);
}

std::string Reason(int error) {
    return std::strerror(error);
}

// The temporary QDT file lives exactly as long as this object, and goes with the process
// when a signal ends it.
class TemporaryFile {
public:
    // guard_ is declared after path_, so it is built from the already set path; swapping the two
    // declarations would hand the guard a moved-from string.
    explicit TemporaryFile(std::string path) : path_(std::move(path)), guard_(path_) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // An empty path means no file was made, so there is nothing to delete.
    ~TemporaryFile() {
        if (!path_.empty()) platform::DeleteFile(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    platform::RemoveOnSignal guard_;
};

// Standard input copied into a temporary file, which the converters and the downloader read
// like any other file. Empty when it could not be made; error says why.
std::string CopyStandardInput(std::string& error) {
    // The file is created first so that its name is unique, then filled; on failure path is
    // already empty and is returned as it is.
    std::string path = platform::CreateUniqueTempFile("TW");
    if (path.empty()) {
        error = "Cannot create a temporary file in " + platform::TempFolder() + ": " + Reason(errno);
        return path;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::cin.rdbuf();
    out.close();
    // Both the written file and standard input are checked; a partial copy is deleted and ""
    // returned, so the caller's TemporaryFile deletes nothing twice.
    if (!out || std::cin.bad()) {
        error = "Cannot copy standard input to " + path;
        platform::DeleteFile(path);
        return {};
    }
    return path;
}

class FrontEnd {
public:
    // convert_.itemKeys points into this object, so the converters fill the same vector that
    // WriteItemKeys later reads; copying is deleted because a copy would keep pointing at the
    // original's vector.
    FrontEnd(ui::Ui& ui, std::string caption, const RunOptions& options, ConvertOptions convert)
        : ui_(ui), caption_(std::move(caption)), options_(options), convert_(std::move(convert)) {
        convert_.itemKeys = &itemKeys_;
    }
    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

    void Warn(const std::string& text) {
        ui_.ShowMessage({caption_, text, ui::Icon::Exclamation, ui::Buttons::Ok, nullptr});
    }

    // The current rules say what a conversion did: in the failure's box, or in a box of its own.
    void Failed(const std::string& text, const std::string& summary) {
        // Classic rules show the failure alone, while current rules append the summary to the same
        // box.
        Warn(convert_.classic ? text : text + "\n" + summary);
    }

    // The summary of a conversion that wrote its file, which it names first.
    void Summarize(const std::string& fileName, const std::string& summary) {
        // Classic rules never show a summary.
        if (convert_.classic) return;
        ui_.ShowMessage({caption_, fileName + ": " + summary, ui::Icon::Information, ui::Buttons::Ok, nullptr});
    }

    // Order matters: the input is resolved (standard input copied first), checked for readability,
    // and its kind detected; QDT files leave at once; other files get a code-page check, a target
    // file, a conversion, and then a dry-run report, a commit of the output, or a downloader run.
    int Run(const std::string& argument, const std::string& downloaderPath) {
        // An empty argument gets the same message as a path that FullPath cannot resolve.
        if (argument.empty()) {
            Warn("GetFullPathName failed");
            return kRunFailed;
        }
        // Standard input becomes a temporary file whose kind its first line tells.
        std::unique_ptr<TemporaryFile> standardInput;
        std::string longName;
        if (argument == "-") {
            std::string error;
            // The TemporaryFile is made even when the copy failed; its empty path makes its
            // destructor a no-op.
            standardInput = std::make_unique<TemporaryFile>(CopyStandardInput(error));
            if (standardInput->Path().empty()) {
                Warn("Cannot read standard input\n" + error);
                return kRunFailed;
            }
            // The user sees "stdin" as the name and title rather than the temporary file's name.
            longName = "stdin";
        }
        const std::string fullPath = standardInput ? standardInput->Path() : platform::FullPath(argument);
        if (fullPath.empty()) {
            Warn("GetFullPathName failed");
            return kRunFailed;
        }
        if (longName.empty()) longName = FileName(fullPath);
        // A file that cannot be opened is named with the reason, whatever its kind.
        if (const std::optional<platform::Unreadable> why = platform::WhyUnreadable(fullPath)) {
            switch (why->kind) {
                case platform::Unreadable::Kind::NotFound:
                    Warn(fullPath + " not found\n" + why->reason);
                    break;
                case platform::Unreadable::Kind::Folder:
                    Warn(kNotAKind + std::string("\n") + fullPath + " is a directory");
                    break;
                case platform::Unreadable::Kind::NotOpened:
                    Warn("Cannot read " + fullPath + "\n" + why->reason);
                    break;
            }
            return kRunFailed;
        }
        // Passing classic decides whether .ICS counts as a calendar by extension or only by its
        // first line.
        const FileKind kind = DetectFileKind(fullPath, convert_.classic);
        switch (kind) {
            case FileKind::Unreadable:
                return kRunFailed;
            case FileKind::Unknown:
                Warn(kNotAKind);
                return kRunFailed;
            case FileKind::Qdt:
                // A QDT file is never converted: a dry run checks it, an output file receives a
                // copy, and otherwise the downloader is given the file itself.
                if (options_.check) return CheckQdtFile(fullPath, longName);
                return options_.output.empty() ? StartDownloader(downloaderPath, fullPath) : KeepCopy(fullPath);
            case FileKind::vCard:
            case FileKind::vCalendar:
                break;
        }
        const std::string failed =
            kind == FileKind::vCard ? "Failed in convert of vCard" : "Failed in convert of vCalendar";
        // The code page is tested before any file is created; classic rules do no recoding, so
        // they skip the test.
        if (!convert_.classic && !TextRecoder(convert_.codePage).Usable()) {
            Warn("Unknown code page \"" + convert_.codePage + "\" (Porter.ini, [Convert] CodePage)");
            return kRunFailed;
        }

        // Without a file to write there is nowhere to convert to: the conversion fails. With
        // an output file the QDT file is written beside it and takes its place when complete.
        std::unique_ptr<TemporaryFile> temporary;
        std::unique_ptr<platform::PendingReplacement> output;
        std::string qdtPath;
        if (options_.output.empty()) {
            // The temporary QDT file lives until Run returns, which comes after StartDownloader
            // has waited for the downloader to end.
            temporary = std::make_unique<TemporaryFile>(platform::CreateUniqueTempFile("TW"));
            qdtPath = temporary->Path();
            if (qdtPath.empty()) {
                Warn(failed + "\nCannot create a temporary file in " + platform::TempFolder() + ": " + Reason(errno));
                return kRunFailed;
            }
        } else {
            output = std::make_unique<platform::PendingReplacement>(options_.output);
            qdtPath = output->Path();
            // Path is read before Valid is tested, and the failure message uses errno as left by
            // the constructor.
            if (!output->Valid()) {
                Warn(failed + "\nCannot write " + options_.output + ": " + Reason(errno));
                return kRunFailed;
            }
        }
        ConversionReport report;
        // Findings are kept only for a dry run, where they are printed.
        report.keepFindings = options_.check;
        const bool converted = Convert(kind, fullPath, qdtPath, longName, failed, report);
        if (options_.check) {
            if (QdtTitle(longName).size() < longName.size()) {
                report.Note({Finding::Kind::Shortened, 0, longName, "TITLE",
                             "the organizer keeps the first " + std::to_string(QdtTitle(longName).size()) +
                                 " bytes of the file's name"});
            }
            // A failed conversion passes an empty path, so the check has no written file to look
            // at.
            const qdt::LoadCheck check =
                ConversionCheck(report, kind == FileKind::vCard, converted ? qdtPath : std::string());
            PrintCheck(check, longName, options_.json);
            // A dry run exits 0 only when the conversion succeeded and the check finds nothing
            // that would change.
            return converted && !check.Changes() ? kRunSucceeded : kRunFailed;
        }
        if (!converted) return kRunFailed;
        if (output) {
            if (output->Commit()) return kRunSucceeded;
            Warn("Cannot write " + options_.output + "\n" + Reason(errno));
            return kRunFailed;
        }
        // keys is held until StartDownloader returns, so the key file outlives the downloader that
        // reads it.
        const std::unique_ptr<TemporaryFile> keys = WriteItemKeys();
        return StartDownloader(downloaderPath, qdtPath, keys ? keys->Path() : std::string());
    }

private:
    static constexpr char kNotAKind[] = "The file is not \"QDT\", \"VCF\" or \"VCS\"";
    static constexpr char kOnlyTasks[] = "The calendar holds only tasks, and the organizer has no tasks.";

    // A dry run on a QDT file: what the downloader's Load would do with it.
    int CheckQdtFile(const std::string& fullPath, const std::string& longName) {
        qdt::CQdtFile file(fullPath);
        // A file that cannot be read gets no check report, only the message box.
        if (!file.Read()) {
            Warn(fullPath + " is not a QDT file the downloader can read" +
                 (file.Problem().empty() ? "" : "\n" + file.Problem()));
            return kRunFailed;
        }
        const qdt::LoadCheck check = qdt::CheckLoad(file);
        PrintCheck(check, longName, options_.json);
        return check.Changes() ? kRunFailed : kRunSucceeded;
    }

    // Converts into qdtPath; shows the summary (not in a dry run, whose report says it all),
    // or the failure with it.
    bool Convert(FileKind kind, const std::string& fullPath, const std::string& qdtPath, const std::string& longName,
                 const std::string& failed, ConversionReport& report) {
        const bool contacts = kind == FileKind::vCard;
        // objects and bytes are filled by the progress callback, so the trace line has counts even
        // when no progress line is shown.
        const uint32_t started = platform::TickMs();
        size_t objects = 0;
        uint64_t bytes = 0;
        bool converted = false;
        {
            // The progress line lives only inside this block, so it is gone before the trace line,
            // the summary or any failure box.
            std::optional<ProgressLine> line;
            if (options_.showProgress) line.emplace(ui_, contacts ? "contacts" : "calendar objects");
            const ConversionProgress progress = [&](size_t done, uint64_t read, uint64_t total) {
                objects = done;
                bytes = read;
                if (line) line->Update(done, read, total);
            };
            if (contacts)
                converted = vCard2QDT(fullPath, qdtPath, longName, convert_, &report, progress);
            else
                converted = vCalendar2QDT(
                    fullPath, qdtPath, longName, [this](const std::string& text) { Warn(text); }, convert_, &report,
                    progress);
        }
        // One line for the whole conversion, however many objects it read.
        platform::Trace("%s() : %dms, %zu objects, %llu bytes, %zu converted\n",
                        contacts ? "vCard2QDT" : "vCalendar2QDT", static_cast<int>(platform::TickMs() - started),
                        objects, static_cast<unsigned long long>(bytes), report.converted);
        // The summary is built on failure too, since Failed may show it with the failure text.
        std::string summary =
            contacts ? ContactSummary(report, convert_.codePage) : EventSummary(report, convert_.codePage);
        if (const std::string unfinished = UnfinishedSummary(report); !unfinished.empty()) summary += "\n" + unfinished;
        if (!converted) {
            // When nothing was converted but tasks were counted, the calendar held only tasks and
            // gets its own reason; otherwise WhyNothing explains the failure.
            Failed(report.converted == 0 && report.tasks > 0
                       ? failed + "\n" + kOnlyTasks
                       : failed + "\n" + WhyNothing(report, longName, fullPath, contacts),
                   summary);
            return false;
        }
        // In a dry run the printed report stands in for the summary box.
        if (!options_.check) Summarize(longName, summary);
        return true;
    }

    // The second line of a failed conversion: the file, and the first object that was not
    // whole, or what it lacked; for a file without any object, what the file is instead.
    static std::string WhyNothing(const ConversionReport& report, const std::string& longName,
                                  const std::string& fullPath, bool contacts) {
        // The first unfinished object is preferred; then what the file holds instead of objects;
        // else only the bare "nothing to convert".
        const std::string first = FirstUnfinished(report);
        if (!first.empty()) return longName + ": nothing to convert; " + first;
        if (const std::string why = WhyNoObjects(fullPath, contacts); !why.empty())
            return longName + ": nothing to convert: " + why;
        return longName + ": nothing to convert";
    }

    // A QDT file given with an output file: copied there as it is.
    int KeepCopy(const std::string& fullPath) {
        platform::PendingReplacement output(options_.output);
        std::error_code error;
        // The && chain stops at the first failing step; the message takes copy_file's error when
        // it set one, else errno from Valid or Commit.
        if (output.Valid() &&
            std::filesystem::copy_file(fullPath, output.Path(), std::filesystem::copy_options::overwrite_existing,
                                       error) &&
            output.Commit())
            return kRunSucceeded;
        Warn("Cannot write " + options_.output + "\n" + (error ? error.message() : Reason(errno)));
        return kRunFailed;
    }

    // The item keys of the converted file for the downloader, one a line; none when the file
    // cannot be written (the downloader then knows each record by its fields).
    std::unique_ptr<TemporaryFile> WriteItemKeys() const {
        auto file = std::make_unique<TemporaryFile>(platform::CreateUniqueTempFile("TW"));
        std::string text;
        // Each key is escaped and ends with '\n', one key a line.
        for (const std::string& key : itemKeys_) text += loadstate::EscapeKey(key) + '\n';
        std::ofstream out(file->Path(), std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        // On either failure the returned nullptr drops file, whose destructor deletes whatever was
        // created.
        if (file->Path().empty() || out.fail()) {
            platform::Trace("item keys not written: %s\n", Reason(errno).c_str());
            return nullptr;
        }
        return file;
    }

    int StartDownloader(const std::string& downloaderPath, const std::string& qdtPath,
                        const std::string& itemKeysPath = {}) {
        platform::Trace("\"%s\" \"%s\"\n", downloaderPath.c_str(), qdtPath.c_str());
        // The options come first, then "--" and the QDT path, so a path beginning with '-' is
        // never taken as an option.
        std::vector<std::string> command{downloaderPath};
        if (!options_.downloaderUi.empty()) command.push_back("--ui=" + options_.downloaderUi);
        if (!options_.port.empty()) command.insert(command.end(), {"--port", options_.port});
        if (options_.update) command.push_back("--update");
        if (options_.prune) command.push_back("--prune");
        if (options_.verify) command.push_back("--verify");
        if (!itemKeysPath.empty()) command.insert(command.end(), {"--item-keys", itemKeysPath});
        if (!options_.record.empty()) command.insert(command.end(), {"--record", options_.record});
        if (options_.loadOnce) command.push_back("--load");
        command.insert(command.end(), {"--", qdtPath});
        // The downloader ends when this program is ended, and the signals that end this
        // program reach it first.
        platform::SetEndWithParent();
        std::optional<platform::Process> downloader;
        {
            platform::StartingChild starting;
            downloader = platform::Process::Start(command);
            // Started is told the pid only when a process was actually made.
            if (downloader) starting.Started(downloader->Pid());
        }
        if (!downloader) {
            Warn("Cannot run the downloader");
            return kRunFailed;
        }
        // Wait blocks until the downloader ends; ForwardSignalsTo is then passed 0 in place of a
        // pid.
        const int status = downloader->Wait();
        platform::ForwardSignalsTo(0);
        if (options_.loadOnce) return status;
        // With loadOnce the downloader's status is returned as it is; otherwise any nonzero
        // status, say 3, becomes kRunFailed.
        return status == 0 ? kRunSucceeded : kRunFailed;
    }

    // A reference, so the Ui passed in must outlive this object.
    ui::Ui& ui_;
    std::string caption_;
    RunOptions options_;
    ConvertOptions convert_;
    std::vector<std::string> itemKeys_;  // of the file converted, for the downloader
};

}  // namespace

// The extension decides first; otherwise the first line does. "BEGIN:VCARD\r" finds no 'v', finds
// 'V' at 6, and its rest "VCARD\r" starts with VCARD, giving vCard; "begin:vcalendar" finds 'v' at
// 6 and gives vCalendar.
FileKind DetectFileKind(const std::string& fullPath, bool classic) {
    const std::string extension = Extension(FileName(fullPath));
    if (extension == ".QDT") return FileKind::Qdt;
    if (extension == ".VCF") return FileKind::vCard;
    if (extension == ".VCS") return FileKind::vCalendar;
    if (extension == ".ICS" && !classic) return FileKind::vCalendar;

    std::ifstream in(fullPath, std::ios::binary);
    // Only a file whose extension is not one of the known ones is opened here.
    if (!in) return FileKind::Unreadable;
    std::string line;
    char c = 0;
    while (line.size() < kFirstLineLimit && in.get(c) && c != '\n') line.push_back(c);
    // The QDT header is compared case-sensitively over its 16 bytes.
    if (line.compare(0, 16, "<VELTA QDT DATA>") == 0) return FileKind::Qdt;
    if (!StartsWithNoCase(line, "BEGIN")) return FileKind::Unknown;
    size_t v = line.find('v');
    if (v == std::string::npos) v = line.find('V');
    if (v == std::string::npos) return FileKind::Unreadable;
    const std::string_view rest = std::string_view(line).substr(v);
    if (StartsWithNoCase(rest, "VCARD")) return FileKind::vCard;
    if (StartsWithNoCase(rest, "VCALENDAR")) return FileKind::vCalendar;
    return FileKind::Unknown;
}

ConvertOptions ReadConvertOptions(const std::string& settingsFile) {
    // Classic=1 (any nonzero value) overrides CodePage and Transliterate, which are not even read.
    if (platform::ReadProfileInt("Convert", "Classic", 0, settingsFile) != 0) return ConvertOptions::Classic();
    std::string codePage = platform::ReadProfileString("Convert", "CodePage", kDefaultCodePage, settingsFile);
    if (codePage.empty()) codePage = kDefaultCodePage;
    // Transliteration is on unless the key is given as 0.
    const bool transliterate = platform::ReadProfileInt("Convert", "Transliterate", 1, settingsFile) != 0;
    return ConvertOptions::Current(std::move(codePage), transliterate);
}

// caption starts as "Downloader" so that a failure before Porter.ini is read still has one.
int RunDownLoad(const std::string& argument, ui::Ui& ui, const RunOptions& options) {
    platform::Trace("Porter : %s\n", argument.c_str());
    std::string caption = "Downloader";
    try {
        const std::string folder = platform::ProgramFolder();
        if (folder.empty()) return kRunFailed;
        // The downloader is expected to sit in this program's folder.
        const std::string downloaderPath = folder + "/porter";
        const std::string settings = platform::SettingsFilePath("Porter.ini");
        caption = platform::ReadProfileString("Window", "MBCaption", "Downloader", settings);
        if (caption.size() > kCaptionLimit) caption.resize(kCaptionLimit);
        ConvertOptions convert = ReadConvertOptions(settings);
        // Unset, it leaves the converters their own default window.
        convert.repeatWindow = options.repeatWindow;
        FrontEnd frontEnd(ui, caption, options, std::move(convert));
        // Failures inside the run are shown with FrontEnd's caption; the outer handlers cover
        // failures before FrontEnd exists, with whatever caption was set by then.
        try {
            return frontEnd.Run(argument, downloaderPath);
        } catch (const std::bad_alloc&) {
            frontEnd.Warn("Out of memory");
        } catch (...) {
            frontEnd.Warn("Unhandled exception!");
        }
    } catch (const std::bad_alloc&) {
        ui.ShowMessage({caption, "Out of memory", ui::Icon::Exclamation, ui::Buttons::Ok, nullptr});
    } catch (...) {
        ui.ShowMessage({caption, "Unhandled exception!", ui::Icon::Exclamation, ui::Buttons::Ok, nullptr});
    }
    return kRunFailed;
}

}  // namespace download

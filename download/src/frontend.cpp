#include "frontend.hpp"

#include <fstream>
#include <new>
#include <sys/stat.h>
#include <vector>

#include "platform/clock.hpp"
#include "platform/ini.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "platform/tempfiles.hpp"
#include "platform/text.hpp"
#include "platform/trace.hpp"
#include "ui/ui.hpp"
#include "vcal2qdt.hpp"
#include "vcard2qdt.hpp"

namespace {

constexpr size_t kCaptionLimit = 255;
constexpr size_t kFirstLineLimit = 79;

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? std::string() : platform::ToUpperAnsi(fileName.substr(dot));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::EqualsNoCaseAnsi(text.substr(0, prefix.size()), prefix);
}

// The temporary QDT file lives exactly as long as this object.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) platform::DeleteFile(path_);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class FrontEnd {
public:
    FrontEnd(ui::Ui& ui, std::string caption, bool loadOnce)
        : ui_(ui), caption_(std::move(caption)), loadOnce_(loadOnce) {}

    // With loadOnce: the downloader's exit status, 1 until it has run.
    int LoadStatus() const { return loadStatus_; }

    void Warn(const std::string& text) {
        ui_.ShowMessage({caption_, text, ui::Icon::Exclamation, ui::Buttons::Ok, nullptr});
    }

    int Run(const std::string& argument, const std::string& downloaderPath) {
        if (argument.empty()) {
            Warn("GetFullPathName failed");
            return 0;
        }
        const std::string fullPath = platform::FullPath(argument);
        if (fullPath.empty()) {
            Warn("GetFullPathName failed");
            return 0;
        }
        struct stat info {};
        if (::stat(fullPath.c_str(), &info) != 0) {
            Warn(fullPath + " not found");
            return 0;
        }
        const FileKind kind = DetectFileKind(fullPath);
        switch (kind) {
        case FileKind::Unreadable: return 0;
        case FileKind::Unknown:
            Warn("The file is not \"QDT\", \"VCF\" or \"VCS\"");
            return 0;
        case FileKind::Qdt: return StartDownloader(downloaderPath, fullPath);
        case FileKind::vCard:
        case FileKind::vCalendar: break;
        }

        // Without a temporary file there is nowhere to convert to: the conversion fails.
        TemporaryFile qdt(platform::CreateUniqueTempFile("TW"));
        const std::string longName = FileName(fullPath);
        const uint32_t started = platform::TickMs();
        if (kind == FileKind::vCard) {
            const bool converted = !qdt.Path().empty() && vCard2QDT(fullPath, qdt.Path(), longName);
            platform::Trace("vCard2QDT() : %dms\n", static_cast<int>(platform::TickMs() - started));
            if (!converted) {
                Warn("Failed in convert of vCard");
                return 0;
            }
        } else {
            const bool converted =
                !qdt.Path().empty() &&
                vCalendar2QDT(fullPath, qdt.Path(), longName,
                              [this](const std::string& text) { Warn(text); });
            platform::Trace("vCalendar2QDT() : %dms\n",
                            static_cast<int>(platform::TickMs() - started));
            if (!converted) {
                Warn("Failed in convert of vCalendar");
                return 0;
            }
        }
        return StartDownloader(downloaderPath, qdt.Path());
    }

private:
    int StartDownloader(const std::string& downloaderPath, const std::string& qdtPath) {
        platform::Trace("\"%s\" \"%s\"\n", downloaderPath.c_str(), qdtPath.c_str());
        std::vector<std::string> command{downloaderPath, qdtPath};
        if (loadOnce_) command.insert(command.begin() + 1, "--load");
        auto downloader = platform::Process::Start(command);
        if (!downloader) {
            Warn("Cannot run the downloader");
            return 0;
        }
        // Its exit code says nothing about this run, unless it was asked to load at once.
        loadStatus_ = downloader->Wait();
        return 1;
    }

    ui::Ui& ui_;
    std::string caption_;
    bool loadOnce_ = false;
    int loadStatus_ = 1;
};

}  // namespace

FileKind DetectFileKind(const std::string& fullPath) {
    const std::string extension = Extension(FileName(fullPath));
    if (extension == ".QDT") return FileKind::Qdt;
    if (extension == ".VCF") return FileKind::vCard;
    if (extension == ".VCS") return FileKind::vCalendar;

    std::ifstream in(fullPath, std::ios::binary);
    if (!in) return FileKind::Unreadable;
    std::string line;
    char c = 0;
    while (line.size() < kFirstLineLimit && in.get(c) && c != '\n') line.push_back(c);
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

int RunDownLoad(const std::string& argument, ui::Ui& ui, bool loadOnce) {
    platform::Trace("Porter : %s\n", argument.c_str());
    std::string caption = "Downloader";
    try {
        const std::string folder = platform::ProgramFolder();
        if (folder.empty()) return 0;
        const std::string downloaderPath = folder + "/porter";
        caption = platform::ReadProfileString("Window", "MBCaption", "Downloader",
                                              platform::SettingsFilePath("Porter.ini"));
        if (caption.size() > kCaptionLimit) caption.resize(kCaptionLimit);
        FrontEnd frontEnd(ui, caption, loadOnce);
        try {
            const int result = frontEnd.Run(argument, downloaderPath);
            return loadOnce ? frontEnd.LoadStatus() : result;
        } catch (const std::bad_alloc&) {
            frontEnd.Warn("Out of memory");
        } catch (...) {
            frontEnd.Warn("Unhandled exception!");
        }
    } catch (const std::bad_alloc&) {
        ui.ShowMessage({caption, "Out of memory", ui::Icon::Exclamation, ui::Buttons::Ok, nullptr});
    } catch (...) {
        ui.ShowMessage(
            {caption, "Unhandled exception!", ui::Icon::Exclamation, ui::Buttons::Ok, nullptr});
    }
    return loadOnce ? 1 : 0;
}

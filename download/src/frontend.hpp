#pragma once
// The front end: takes a QDT, vCard or vCalendar file, converts the latter two into a
// temporary QDT file and runs the downloader on it.
#include <string>

namespace ui {
class Ui;
}

// Runs one file; the result is the program's exit code (1 when the downloader was started).
// With loadOnce the downloader is started as "porter --load FILE" and the result is its exit
// status (0 when it loaded the file), or 1 when it never ran.
int RunDownLoad(const std::string& argument, ui::Ui& ui, bool loadOnce = false);

enum class FileKind { Qdt, vCard, vCalendar, Unknown, Unreadable };

// The kind of a file by its extension, and by its first line when the extension is none of
// .QDT, .VCF and .VCS.
FileKind DetectFileKind(const std::string& fullPath);

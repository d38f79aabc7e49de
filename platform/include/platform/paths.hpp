#pragma once
// Where the suite's programs, settings files and logs are.
#include <string>
#include <string_view>

namespace platform {

// Folder of the running executable, without a trailing slash.
std::string ProgramFolder();

// Absolute, normalised form of a path (relative paths resolve against the working folder).
// The file need not exist.
std::string FullPath(std::string_view path);

// The one rule for every settings file of the suite ("Porter.ini", "LogOutput.INI"):
// the file beside the program when it exists there, otherwise
// ${XDG_CONFIG_HOME:-~/.config}/porter/<name>. The XDG folder is created on first write,
// not here.
std::string SettingsFilePath(std::string_view fileName);

// Folder for the protocol logs: the program folder when the settings file in use lies
// there, otherwise ${XDG_STATE_HOME:-~/.local/state}/porter. Not created here.
std::string LogFolder();

// ${XDG_STATE_HOME:-~/.local/state}, without a trailing slash: the base of the suite's kept
// state (logs, snapshots). Not created here.
std::string StateHome();

// Creates a folder and its parents (mode 0700 for new ones). True when it exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace platform

#pragma once
// The downloader's resources: the string table and the dialogs (texts, ids and layout, kept
// as data for a back-end that draws them), optionally replaced by a language library.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dynlib.hpp"
#include "ui/dialog.hpp"

namespace porter {

// String ids.
enum StringId : uint32_t {
    kIdsDocTemplate = 128,
    kIdsDefaultTitle = 57344,
    kIdsConversionError = 61212,
    kIdsReset = 61217,
    kIdsReceiveStart = 61218,
    kIdsComPortError = 61224,
    kIdsSetBaud = 61228,
    kIdsReceiveJexAll = 61229,
    kIdsDownloadComplete = 61230,
    kIdsNotCompatible = 61233,
    kIdsSystemUpdate = 61235,
    kIdsDownload = 61236,
    kIdsOutOfMemory = 61237,
    kIdsSpecifyQdt = 61238,
    kIdsPortNotAvailable = 61239,
    kIdsReceiveCategory = 61240,
    kIdsCouldNotConnect = 61253,
    kIdsNotEnoughMemory = 61254,
    kIdsProgramsNotSupported = 61255,
    kIdsSameFile = 61256,
    kIdsUserFileNotSupported = 61257,
    kIdsTypeNotSupported = 61258,
    kIdsUnsupportedFormat = 61259,
    kIdsMessageCaption = 61260,
    kIdsDockingStation = 61261,
    kIdsInfrared = 61262,
    kIdsPortNameFormat = 61263,
    kIdsTel = 61264,
    // Snapshots and undo from the window.
    kIdsRestore = 61270,
    kIdsRestoreConfirm = 61271,
    kIdsUndoConfirmEach = 61272,
    kIdsRestored = 61273,
    kIdsRestoreFailed = 61274,
    kIdsNoSnapshots = 61275,
    kIdsSnapshotsUnreadable = 61276,
    kIdsUndone = 61277,
};

// Dialog ids.
enum DialogId : uint32_t {
    kDialogForm = 101,
    kDialogProgress = 103,
    kDialogOptions = 134,
    kDialogCategory = 135,
    kDialogSnapshots = 136,
};

// Control ids the program acts on.
enum ControlId : uint32_t {
    kIdcLoad = 1009,
    kIdcExit = 1010,
    kIdcRequiredMemory = 1013,
    kIdcPicture = 1018,
    kIdcInformation = 1019,
    kIdcDestination = 1026,
    kIdcCategory = 1027,
    kIdcOptions = 1031,
    kIdcDescription = 1032,
    kIdcHidden = 1041,
    kIdcDoctor = 1060,  // Options: the connection doctor
    kIdcProgressBar = 1010,
    kIdcProgressCount = 1020,
    kIdcProgressStatus = 1007,
    kIdcPathList = 1012,
    kIdcPortList = 1017,
    kIdcPathLabel = 1035,
    kIdcTelList = 1039,
    kIdcCategoryList = 1034,
    // Loads into RV organizers: the Options dialog's check boxes, the form's buttons for
    // snapshots and undo, and the snapshot list.
    kIdcSnapshot = 1050,
    kIdcVerify = 1051,
    kIdcUpdate = 1052,
    kIdcBatchPut = 1053,
    kIdcSnapshots = 1054,
    kIdcUndo = 1055,
    kIdcSnapshotList = 1056,
    kIdcRestore = 1057,
};

using ControlKind = ui::ControlKind;

// One row of a dialog: control id (0 for none), kind, text and position in dialog units.
struct DialogControl {
    uint32_t id;
    ControlKind kind;
    const char* text;
    int x, y, width, height;
};

struct DialogTemplate {
    DialogId id;
    const char* caption;
    int width, height;
    std::span<const DialogControl> controls;
};

// The program's own dialog tables.
const DialogTemplate& Dialog(DialogId id);

// The texts in use: the program's own, or those of a loaded language library.
class CResources {
public:
    CResources() = default;

    // Loads the library that "Install"/"Language" names ("Ger", "Fre", "Ita", "Dut", "Spa",
    // "Por", exactly); any other value, or a library that does not load or lacks the entry
    // points, keeps the program's own texts. True when a library is in use.
    bool LoadLanguage(std::string_view value);
    bool LanguageLoaded() const { return library_.Loaded(); }

    std::string String(uint32_t id) const;
    // Text of a row of a dialog table (row -1: the caption).
    std::string DialogText(DialogId dialog, int row) const;
    // Text of the row of a dialog with this control id.
    std::string ControlText(DialogId dialog, uint32_t controlId) const;
    // The dialog as the user interface draws it, with the texts in use and buttons 1 and 2
    // named "ok" and "cancel"; the caller adds the other names, entries and values.
    ui::DialogTemplate Template(DialogId dialog) const;

private:
    platform::SharedLibrary library_;
    const char* (*string_)(uint32_t) = nullptr;
    const char* (*dialogText_)(uint32_t, int32_t) = nullptr;
};

// The library file a "Language" value selects ("ResGer.so"), or nothing.
std::optional<std::string> LanguageLibraryName(std::string_view value);

// Fills a "%s" text with one argument and a "%1d"/"%d" text with one number. Texts from a
// language library are data, never printf formats: only the first such field is replaced.
std::string FormatText(std::string_view format, std::string_view argument);
std::string FormatNumber(std::string_view format, int number);

}  // namespace porter

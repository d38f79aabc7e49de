// The downloader's string and dialog tables, and the language libraries that replace their texts.
#include "dialogs/resources.hpp"

#include "dialogs/language.h"
#include "platform/paths.hpp"

#include <array>
#include <map>

namespace porter {
namespace {

const std::map<uint32_t, const char*>& OwnStrings() {
    static const std::map<uint32_t, const char*> strings{
        {kIdsDocTemplate, "Porter\n\nPorter\nPorter Files (*.qdt)\n.QDT\nPorter.Document\nPorter Document"},
        {kIdsDefaultTitle, "Downloader for LU/MK-325P/345P"},
        {kIdsConversionError, "Data convertion error."},
        {kIdsReset, "RESET"},
        {kIdsReceiveStart, "RCEIVE START"},
        {kIdsComPortError, "COM port error"},
        {kIdsSetBaud, "SET BAUD"},
        {kIdsReceiveJexAll, "RECEIVE JEX_ALL"},
        {kIdsDownloadComplete, "Download Complete !\nThe Data is now loaded into your Organizer !"},
        {kIdsNotCompatible, "This utility program is not compatible\nwith your Organizer."},
        {kIdsSystemUpdate, "A System update is required. \nPlease update your Organizer."},
        {kIdsDownload, "DOWNLOAD"},
        {kIdsOutOfMemory,
         "The Organizer ran out of available memory during the download.\nSome of the data was not downloaded."},
        {kIdsSpecifyQdt, "Please specify a QDT file !"},
        {kIdsPortNotAvailable, "%s is not available !"},
        {kIdsReceiveCategory, "RECEIVE CATEGORY"},
        {kIdsCouldNotConnect,
         "Could not connect to the Organizer.\nPlease check all connections and be sure you have selected the "
         "proper serial port."},
        {kIdsNotEnoughMemory,
         "There is not enough available memory on the Organizer.\nPlease delete some unnecessary data on the "
         "Organizer\nand then try again."},
        {kIdsProgramsNotSupported, "This type of the data is not supported by your Organizer."},
        {kIdsSameFile, "Same file exists!"},
        {kIdsUserFileNotSupported, "This type of the data is not supported by your Organizer."},
        {kIdsTypeNotSupported, "This type of the data is not supported by your Organizer."},
        {kIdsUnsupportedFormat, "Unsupported format"},
        {kIdsMessageCaption, "Downloader"},
        {kIdsDockingStation, "Docking Station"},
        {kIdsInfrared, "Infrared (IrDA)"},
        {kIdsPortNameFormat, "COM%1d"},
        {kIdsTel, "TEL"},
        {kIdsRestore, "RESTORE"},
        {kIdsRestoreConfirm, "Everything on the organizer is replaced by the snapshot of %s. Continue?"},
        {kIdsUndoConfirmEach, "Everything on the organizer is replaced by its newest snapshot:\n%s\nContinue?"},
        {kIdsRestored, "The organizer holds the snapshot of %s again."},
        {kIdsRestoreFailed, "The snapshot was not restored."},
        {kIdsNoSnapshots, "No snapshot has been taken yet: one is taken before each Load."},
        {kIdsSnapshotsUnreadable, "The snapshots could not be listed."},
        {kIdsUndone, "The organizer holds its newest snapshot again."},
    };
    return strings;
}

using K = ControlKind;

constexpr std::array kFormControls{
    DialogControl{1009, K::DefaultButton, "&Load", 167, 129, 42, 14},
    DialogControl{1010, K::Button, "E&xit", 214, 129, 42, 14},
    DialogControl{1031, K::Button, "&Options...", 11, 129, 50, 14},
    DialogControl{1018, K::Picture, "", 13, 25, 67, 69},
    DialogControl{0, K::LeftText, "Information to be Loaded", 42, 9, 80, 8},
    DialogControl{0, K::Frame, "", 129, 8, 134, 10},
    DialogControl{1019, K::LeftText, "", 130, 9, 130, 8},
    DialogControl{0, K::LeftText, "Destination", 86, 21, 36, 8},
    DialogControl{0, K::Frame, "", 129, 20, 134, 10},
    DialogControl{1026, K::LeftText, "", 130, 21, 130, 8},
    DialogControl{0, K::LeftText, "Category", 92, 33, 30, 8},
    DialogControl{0, K::Frame, "", 129, 32, 134, 10},
    DialogControl{1027, K::LeftText, "", 130, 33, 130, 8},
    DialogControl{0, K::LeftText, "Description", 85, 44, 37, 8},
    DialogControl{1032, K::Edit, "", 129, 44, 134, 60},
    DialogControl{0, K::RightText, "Organizer Memory Required (KB)", 13, 108, 109, 8},
    DialogControl{0, K::Frame, "", 129, 107, 40, 10},
    DialogControl{1013, K::LeftText, "", 130, 108, 36, 8},
    DialogControl{0, K::Line, "", 7, 123, 256, 1},
    DialogControl{1041, K::LeftText, "", 87, 135, 54, 8},
    DialogControl{1054, K::Button, "S&napshots...", 11, 147, 50, 14},
    DialogControl{1055, K::Button, "&Undo last Load...", 70, 147, 70, 14},
};

constexpr std::array kProgressControls{
    DialogControl{2, K::Button, "Cancel", 49, 24, 33, 14},
    DialogControl{1010, K::ProgressBar, "Progress1", 8, 8, 116, 11},
    DialogControl{1020, K::CentredText, "", 91, 28, 10, 8},
    DialogControl{1007, K::CentredText, "", 7, 9, 118, 8},
};

constexpr std::array kOptionsControls{
    DialogControl{1, K::DefaultButton, "OK", 85, 165, 50, 14},
    DialogControl{2, K::Button, "Cancel", 139, 165, 50, 14},
    DialogControl{0, K::GroupBox, "Setup Communications", 6, 6, 181, 28},
    DialogControl{0, K::LeftText, "COM Port :", 11, 19, 34, 8},
    DialogControl{1017, K::DropDownList, "", 47, 17, 40, 61},
    DialogControl{1035, K::LeftText, "Path :", 92, 19, 19, 8},
    DialogControl{1012, K::DropDownList, "", 113, 17, 70, 38},
    DialogControl{1036, K::LeftText, "Be sure to close your organizer software, sync tools or", 7, 40, 181, 8},
    DialogControl{0, K::LeftText, "any program that might be using your COM port.", 8, 48, 154, 8},
    DialogControl{0, K::Line, "", 8, 161, 179, 1},
    DialogControl{0, K::GroupBox, "Select TEL Appl. for LU/MK-325P/345P", 6, 61, 181, 29},
    DialogControl{0, K::LeftText, "TEL Appl. :", 11, 74, 36, 8},
    DialogControl{1039, K::SortedDropDownList, "", 47, 73, 40, 47},
    DialogControl{0, K::GroupBox, "Loads into RV organizers", 6, 96, 181, 60},
    DialogControl{1050, K::CheckBox, "Take a &snapshot before each Load", 11, 108, 170, 10},
    DialogControl{1051, K::CheckBox, "&Check each record after the Load", 11, 119, 170, 10},
    DialogControl{1052, K::CheckBox, "&Update records loaded before (no duplicates)", 11, 130, 170, 10},
    DialogControl{1053, K::CheckBox, "Send records in &batches", 11, 141, 170, 10},
    DialogControl{1060, K::Button, "&Doctor...", 7, 165, 50, 14},
};

constexpr std::array kSnapshotsControls{
    DialogControl{0, K::LeftText, "Snapshots taken before each Load, newest first:", 7, 7, 306, 8},
    DialogControl{1056, K::ListBox, "", 7, 18, 306, 96},
    DialogControl{0, K::Line, "", 7, 119, 306, 1},
    DialogControl{1057, K::DefaultButton, "&Restore", 209, 123, 50, 14},
    DialogControl{2, K::Button, "Close", 263, 123, 50, 14},
};

constexpr std::array kCategoryControls{
    DialogControl{0, K::LeftText, "All categories for this application are currently in use.", 7, 8, 172, 8},
    DialogControl{0, K::LeftText, "Please select an existing category.", 7, 49, 113, 8},
    DialogControl{0, K::Line, "", 7, 81, 184, 1},
    DialogControl{1034, K::DropDownList, "", 58, 61, 134, 159},
    DialogControl{0, K::LeftText, "Destination", 15, 21, 36, 8},
    DialogControl{0, K::Frame, "", 58, 20, 134, 10},
    DialogControl{1026, K::LeftText, "", 59, 21, 130, 8},
    DialogControl{0, K::LeftText, "Category", 21, 33, 30, 8},
    DialogControl{0, K::Frame, "", 58, 32, 134, 10},
    DialogControl{1027, K::LeftText, "", 59, 33, 130, 8},
    DialogControl{1, K::DefaultButton, "OK", 87, 87, 50, 14},
    DialogControl{2, K::Button, "Cancel", 141, 87, 50, 14},
};

const DialogTemplate kDialogs[] = {
    {kDialogForm, "", 272, 166, kFormControls},
    // The stored caption is replaced at run time by the message-box caption.
    {kDialogProgress, "Velta DM-208 Carry-Data Installer", 132, 42, kProgressControls},
    {kDialogOptions, "Options", 193, 184, kOptionsControls},
    {kDialogCategory, "Downloader", 198, 104, kCategoryControls},
    {kDialogSnapshots, "Snapshots", 320, 142, kSnapshotsControls},
};

std::string_view::size_type FindField(std::string_view format, std::string_view a, std::string_view b, size_t* length) {
    size_t atA = format.find(a);
    size_t atB = b.empty() ? std::string_view::npos : format.find(b);
    if (atA != std::string_view::npos && (atB == std::string_view::npos || atA <= atB)) {
        *length = a.size();
        return atA;
    }
    *length = b.size();
    return atB;
}

}  // namespace

const DialogTemplate& Dialog(DialogId id) {
    for (const DialogTemplate& dialog : kDialogs)
        if (dialog.id == id) return dialog;
    return kDialogs[0];
}

std::optional<std::string> LanguageLibraryName(std::string_view value) {
    for (std::string_view known : {"Ger", "Fre", "Ita", "Dut", "Spa", "Por"})
        if (value == known) return "Res" + std::string(value) + ".so";
    return std::nullopt;
}

bool CResources::LoadLanguage(std::string_view value) {
    library_.Unload();
    string_ = nullptr;
    dialogText_ = nullptr;
    std::optional<std::string> name = LanguageLibraryName(value);
    if (!name) return false;
    // Beside the program first, then the platform's usual search by name.
    if (!library_.Load(platform::ProgramFolder() + "/" + *name) && !library_.Load(*name)) return false;
    auto version = reinterpret_cast<PorterLanguageVersionFn>(library_.Symbol(PORTER_LANGUAGE_VERSION_ENTRY));
    string_ = reinterpret_cast<PorterLanguageStringFn>(library_.Symbol(PORTER_LANGUAGE_STRING_ENTRY));
    dialogText_ = reinterpret_cast<PorterLanguageDialogTextFn>(library_.Symbol(PORTER_LANGUAGE_DIALOG_TEXT_ENTRY));
    if (version == nullptr || version() != PORTER_LANGUAGE_VERSION || string_ == nullptr || dialogText_ == nullptr) {
        string_ = nullptr;
        dialogText_ = nullptr;
        library_.Unload();
        return false;
    }
    return true;
}

std::string CResources::String(uint32_t id) const {
    if (string_ != nullptr)
        if (const char* text = string_(id)) return text;
    auto found = OwnStrings().find(id);
    return found != OwnStrings().end() ? found->second : "";
}

std::string CResources::DialogText(DialogId dialog, int row) const {
    if (dialogText_ != nullptr)
        if (const char* text = dialogText_(dialog, row)) return text;
    const DialogTemplate& table = Dialog(dialog);
    if (row < 0) return table.caption;
    return static_cast<size_t>(row) < table.controls.size() ? table.controls[static_cast<size_t>(row)].text : "";
}

std::string CResources::ControlText(DialogId dialog, uint32_t controlId) const {
    const DialogTemplate& table = Dialog(dialog);
    for (size_t row = 0; row < table.controls.size(); ++row)
        if (table.controls[row].id == controlId) return DialogText(dialog, static_cast<int>(row));
    return "";
}

ui::DialogTemplate CResources::Template(DialogId dialog) const {
    const DialogTemplate& table = Dialog(dialog);
    ui::DialogTemplate result;
    result.caption = DialogText(dialog, -1);
    result.width = table.width;
    result.height = table.height;
    for (size_t row = 0; row < table.controls.size(); ++row) {
        const DialogControl& source = table.controls[row];
        ui::DialogControl control;
        control.id = source.id;
        control.kind = source.kind;
        control.text = DialogText(dialog, static_cast<int>(row));
        control.x = source.x;
        control.y = source.y;
        control.width = source.width;
        control.height = source.height;
        // Scripts answer every dialog with "ok" or "cancel".
        if (source.id == ui::kIdOk && ui::IsButton(source.kind)) control.name = "ok";
        if (source.id == ui::kIdCancel && ui::IsButton(source.kind)) control.name = "cancel";
        result.controls.push_back(std::move(control));
    }
    return result;
}

std::string FormatText(std::string_view format, std::string_view argument) {
    size_t length = 0;
    size_t at = FindField(format, "%s", "", &length);
    if (at == std::string_view::npos) return std::string(format);
    return std::string(format.substr(0, at)) + std::string(argument) + std::string(format.substr(at + length));
}

std::string FormatNumber(std::string_view format, int number) {
    size_t length = 0;
    size_t at = FindField(format, "%1d", "%d", &length);
    if (at == std::string_view::npos) return std::string(format);
    return std::string(format.substr(0, at)) + std::to_string(number) + std::string(format.substr(at + length));
}

}  // namespace porter

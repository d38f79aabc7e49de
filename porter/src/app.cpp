// The downloader program: settings, language, the view on the file, the form's loop and close.
#include "porter/app.hpp"

#include "platform/paths.hpp"
#include "dialogs/frame.hpp"
#include "porter/load_command.hpp"
#include "porter/view.hpp"

namespace porter {

// Run and RunLoadOnce differ only in the loadOnce flag they pass to RunView.
int CSENDADINApp::Run(const std::optional<std::string>& file) {
    return RunView(file, false);
}

int CSENDADINApp::RunLoadOnce(const std::string& file) {
    return RunView(file, true);
}

int CSENDADINApp::RunView(const std::optional<std::string>& file, bool loadOnce) {
    // Every read and write of the settings uses this one path.
    const std::string settingsFile = platform::SettingsFilePath(kSettingsFileName);
    CResources resources;
    // The language is read from the settings before any UI object exists, so every text they take
    // from resources is already in that language.
    resources.LoadLanguage(ReadLanguageSetting(settingsFile));

    CPorterUi porterUi(ui_, resources);
    ProcessWide shared;
    CMainFrame frame(porterUi);
    CSENDADINView view(porterUi, frame, shared, settingsFile, file);
    view.SetLoadCommand(RunLoadCommand);

    bool shown = view.OnInitialUpdate(loadOnce);
    // In load-once mode a view that came up runs the Load at once and posts a close. Because of
    // the posted close, the form loop below is skipped.
    if (loadOnce && shown) {
        view.OnLoad();
        frame.PostClose();
    }
    if (!frame.CloseRequested()) {
        // The loop runs until the frame asks to close. kIdcExit only posts that request, and
        // unknown command ids are ignored.
        ui_.RunForm(
            *frame.Form(),
            [&](uint32_t command) {
                switch (command) {
                    case kIdcLoad:
                        view.OnLoad();
                        break;
                    case kIdcOptions:
                        view.OnOptions();
                        break;
                    case kIdcSnapshots:
                        view.OnSnapshots();
                        break;
                    case kIdcUndo:
                        view.OnUndo();
                        break;
                    case kIdcExit:
                        frame.PostClose();
                        break;
                    default:
                        break;
                }
            },
            [&] { return frame.CloseRequested(); });
    }
    // The close handler.
    view.SaveSettings();
    // Load-once returns 0 only when the view showed and its last Load completed. Otherwise 0 means
    // the view showed.
    if (loadOnce) return shown && view.LastLoadComplete() ? 0 : 1;
    return shown ? 0 : 1;
}

}  // namespace porter

#include "porter/app.hpp"

#include "platform/paths.hpp"
#include "porter/frame.hpp"
#include "porter/view.hpp"

namespace porter {

int CSENDADINApp::Run(const std::optional<std::string>& file, void (*installLoad)(CSENDADINView&)) {
    // Every read and write of the settings uses this one path.
    const std::string settingsFile = platform::SettingsFilePath(kSettingsFileName);
    CResources resources;
    resources.LoadLanguage(ReadLanguageSetting(settingsFile));

    CPorterUi porterUi(ui_, resources);
    ProcessWide shared;
    CMainFrame frame(porterUi);
    CSENDADINView view(porterUi, frame, shared, settingsFile, file);
    if (installLoad != nullptr) installLoad(view);

    bool shown = view.OnInitialUpdate();
    if (!frame.CloseRequested()) {
        ui_.RunForm(
            *frame.Form(),
            [&](uint32_t command) {
                switch (command) {
                    case kIdcLoad: view.OnLoad(); break;
                    case kIdcOptions: view.OnOptions(); break;
                    case kIdcExit: frame.PostClose(); break;
                    default: break;
                }
            },
            [&] { return frame.CloseRequested(); });
    }
    // The close handler.
    view.SaveSettings();
    return shown ? 0 : 1;
}

}  // namespace porter

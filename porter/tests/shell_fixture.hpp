/*
 * Builds a batch user interface whose script and transcript are files in a private temporary
 * folder, named to the back-end through two environment variables, and wraps it in the porter
 * interface with the program's own texts. Tests that need an owner window call OpenMainForm first.
 */
#pragma once
// A batch user interface with a transcript, the program's own texts and a main form, for
// tests of the dialogs in this process.
#include <memory>
#include <string>
#include <vector>

#include "platform/tempfiles.hpp"
#include "platform_test/support.hpp"
#include "dialogs/frame.hpp"
#include "dialogs/porter_ui.hpp"
#include "dialogs/resources.hpp"
#include "ui/backend_choice.hpp"
#include "ui/ui.hpp"

namespace porter_test {

class ShellFixture {
public:
    // The ScopedEnv members are already set when this body runs, so the batch back-end created
    // here sees the script just written and the transcript path.
    explicit ShellFixture(const std::string& script = "") {
        platform_test::WriteAll(folder_.FilePath("script"), script);
        ui_ = ui::CreateUi(ui::Backend::Batch);
        porterUi_ = std::make_unique<porter::CPorterUi>(*ui_, resources_);
        porterUi_->SetMessageCaption("Downloader");
    }
    porter::CPorterUi& Ui() { return *porterUi_; }
    void OpenMainForm() {
        form_ = ui_->OpenMainForm(porter::MainFormTemplate(resources_, "Main"));
        porterUi_->SetMainWindow(form_.get(), "Main");
    }
    std::vector<std::string> Transcript() const { return platform_test::ReadLines(folder_.FilePath("transcript")); }

private:
    // Must stay declared before the two ScopedEnv members, which take their paths from it when
    // they are built in declaration order.
    platform::PrivateTempFolder folder_;
    platform_test::ScopedEnv script_{ui::kScriptVariable, folder_.FilePath("script")};
    platform_test::ScopedEnv transcript_{ui::kTranscriptVariable, folder_.FilePath("transcript")};
    porter::CResources resources_;
    std::unique_ptr<ui::Ui> ui_;
    std::unique_ptr<porter::CPorterUi> porterUi_;
    std::unique_ptr<ui::MainForm> form_;
};

}  // namespace porter_test

#pragma once
// The downloader program: start-up from the command line to the shown file, the form's
// commands, and the close handler.
#include <optional>
#include <string>

#include "porter/load_command.hpp"
#include "ui/ui.hpp"

namespace porter {

class CSENDADINView;

// The downloader program (its name is the one the program has always had): from the file on
// the command line to the close handler.
class CSENDADINApp {
public:
    explicit CSENDADINApp(ui::Ui& ui, LoadChoices choices = {}) : ui_(ui), choices_(std::move(choices)) {}

    // Runs the program on the file named on the command line (if any). 0 when the file was
    // shown, 1 when the program closed because there was no readable file.
    int Run(const std::optional<std::string>& file);
    // Runs the program on the file, carries out "&Load" once after start-up as a click would,
    // and closes. 0 when the Load ended with "Download Complete", 1 otherwise.
    int RunLoadOnce(const std::string& file);

private:
    int RunView(const std::optional<std::string>& file, bool loadOnce);

    ui::Ui& ui_;
    LoadChoices choices_;
};

}  // namespace porter

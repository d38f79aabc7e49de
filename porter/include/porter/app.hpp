#pragma once
// The downloader program: start-up from the command line to the shown file, the form's
// commands, and the close handler.
#include <optional>
#include <string>

#include "ui/ui.hpp"

namespace porter {

class CSENDADINView;

class CSENDADINApp {
public:
    explicit CSENDADINApp(ui::Ui& ui) : ui_(ui) {}

    // Runs the program on the file named on the command line (if any). The hook installs
    // the Load command on the view before start-up. 0 when the file was shown, 1 when the
    // program closed because there was no readable file.
    int Run(const std::optional<std::string>& file, void (*installLoad)(CSENDADINView&) = nullptr);

private:
    ui::Ui& ui_;
};

}  // namespace porter

#pragma once
// How a long conversion goes: a status line with the objects done and the bytes read, shown
// once a conversion has taken half a second and updated a few times a second.
#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Ui;
class StatusWindow;
}  // namespace ui

namespace download {

class ProgressLine {
public:
    // noun: what the objects are ("contacts", "events"). Timed by the platform clock.
    ProgressLine(ui::Ui& ui, std::string noun);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(size_t objects, uint64_t bytesRead, uint64_t bytesTotal);
    bool Shown() const { return window_ != nullptr; }

private:
    ui::Ui& ui_;
    std::string noun_;
    uint32_t started_;
    uint32_t lastShown_ = 0;
    std::unique_ptr<ui::StatusWindow> window_;
};

// "1234 events read, 12.3 MB of 200.0 MB".
std::string ProgressText(size_t objects, const std::string& noun, uint64_t bytesRead, uint64_t bytesTotal);

}  // namespace download

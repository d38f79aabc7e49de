// The status line of a long conversion.
#include "progress_line.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/clock.hpp"
#include "ui/ui.hpp"

namespace download {

namespace {

constexpr uint32_t kShowAfterMs = 500;
constexpr uint32_t kUpdateEveryMs = 100;

std::string Megabytes(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(ui::Ui& ui, std::string noun)
    : ui_(ui), noun_(std::move(noun)), started_(platform::TickMs()) {}

ProgressLine::~ProgressLine() = default;

void ProgressLine::Update(size_t objects, uint64_t bytesRead, uint64_t bytesTotal) {
    const uint32_t now = platform::TickMs();
    if (!window_) {
        if (now - started_ < kShowAfterMs) return;
        window_ = ui_.OpenStatusWindow("Converting", ProgressText(objects, noun_, bytesRead, bytesTotal));
        lastShown_ = now;
        return;
    }
    if (now - lastShown_ < kUpdateEveryMs) return;
    window_->SetText(ProgressText(objects, noun_, bytesRead, bytesTotal));
    lastShown_ = now;
}

std::string ProgressText(size_t objects, const std::string& noun, uint64_t bytesRead, uint64_t bytesTotal) {
    // Read ahead of the object in hand, the count of bytes can pass the size a file had.
    return std::to_string(objects) + " " + noun + " read, " + Megabytes(std::min(bytesRead, bytesTotal)) + " of " +
           Megabytes(bytesTotal);
}

}  // namespace download

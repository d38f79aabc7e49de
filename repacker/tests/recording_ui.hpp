#pragma once
// A user interface for tests: message boxes are recorded and answered with OK.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/ui.hpp"

struct ShownMessage {
    std::string caption;
    std::string text;
    ui::WindowId owner = nullptr;
    std::thread::id thread;
};

class RecordingUi : public ui::Ui {
public:
    ui::Answer ShowMessage(const ui::MessageBoxRequest& request) override
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({request.caption, request.text, request.owner,
                             std::this_thread::get_id()});
        return ui::Answer::Ok;
    }
    void PumpMessages() override {}
    std::unique_ptr<ui::ProgressView> OpenProgress(const ui::ProgressRequest&) override
    {
        return nullptr;
    }
    std::unique_ptr<ui::StatusWindow> OpenStatusWindow(const std::string& frameTitle,
                                                       const std::string& text) override
    {
        std::lock_guard lock(mutex_);
        statusWindows_.push_back(frameTitle + "|" + text);
        return std::make_unique<Window>(text);
    }

    std::optional<ui::OptionsDialogAnswer> ShowOptions(const ui::OptionsDialogRequest&) override
    {
        return std::nullopt;
    }
    std::optional<int> ChooseCategory(const ui::CategoryChooserRequest&) override
    {
        return std::nullopt;
    }
    std::unique_ptr<ui::MainForm> OpenMainForm(const ui::MainFormModel&) override
    {
        return nullptr;
    }

    std::vector<ShownMessage> Messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> StatusWindows() const
    {
        std::lock_guard lock(mutex_);
        return statusWindows_;
    }

private:
    class Window : public ui::StatusWindow {
    public:
        explicit Window(std::string text) : text_(std::move(text)) {}
        void SetText(const std::string& text) override { text_ = text; }
        ui::WindowId Id() const override { return this; }

    private:
        std::string text_;
    };

    mutable std::mutex mutex_;
    std::vector<ShownMessage> messages_;
    std::vector<std::string> statusWindows_;
};

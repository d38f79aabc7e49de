/*
 * A test double for ui::Ui that records every message box with its caption, text, owner and
 * calling thread, and answers each one with OK. Work posted from any thread is queued under one
 * mutex and runs on whichever thread calls PumpMessages or RunUntil. Status windows are recorded
 * as "title|text" and returned as a small object whose Id is its own address. Timers, progress
 * views, forms and dialogs get nothing back, or cancel.
 */
#pragma once
// A user interface for tests: message boxes are recorded and answered with OK.
#include <condition_variable>
#include <deque>
#include <functional>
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
    ui::Answer ShowMessage(const ui::MessageBoxRequest& request) override {
        // The lock keeps a message shown on one thread consistent with a Messages copy taken on
        // another.
        std::lock_guard lock(mutex_);
        messages_.push_back({request.caption, request.text, request.owner, std::this_thread::get_id()});
        return ui::Answer::Ok;
    }
    void PumpMessages() override { RunPosted(); }
    void Post(std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        posted_.push_back(std::move(work));
        wake_.notify_all();
    }
    // The converter's window needs no timers.
    std::unique_ptr<ui::Timer> StartTimer(uint32_t, std::function<void()>) override { return nullptr; }
    // Runs the posted work, then checks done, and waits only while the queue is empty. done must
    // become true through posted work, otherwise this loop blocks forever.
    void RunUntil(const std::function<bool()>& done) override {
        for (;;) {
            RunPosted();
            if (done()) return;
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !posted_.empty(); });
        }
    }
    void RunForm(ui::MainForm&, const std::function<void(uint32_t)>&, const std::function<bool()>&) override {}
    std::unique_ptr<ui::ProgressView> OpenProgress(const ui::ProgressRequest&) override { return nullptr; }
    std::unique_ptr<ui::StatusWindow> OpenStatusWindow(const std::string& frameTitle,
                                                       const std::string& text) override {
        std::lock_guard lock(mutex_);
        statusWindows_.push_back(frameTitle + "|" + text);
        // The id of the returned window is its own address, which stays distinct from others while
        // the window lives.
        return std::make_unique<Window>(text);
    }

    // The converter opens no dialog and no form.
    ui::DialogResult RunDialog(const ui::DialogTemplate& dialog) override { return {dialog.cancelId, {}, {}}; }
    std::unique_ptr<ui::MainForm> OpenMainForm(const ui::DialogTemplate&) override { return nullptr; }

    std::vector<ShownMessage> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> StatusWindows() const {
        std::lock_guard lock(mutex_);
        return statusWindows_;
    }

private:
    // Swaps the queue out under the lock and runs the batch unlocked, so work can Post or show
    // messages without deadlocking. Anything posted meanwhile waits for the next call.
    void RunPosted() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(posted_);
        }
        for (auto& work : batch) work();
    }

    class Window : public ui::StatusWindow {
    public:
        explicit Window(std::string text) : text_(std::move(text)) {}
        void SetText(const std::string& text) override { text_ = text; }
        ui::WindowId Id() const override { return this; }

    private:
        std::string text_;
    };

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> posted_;
    std::vector<ShownMessage> messages_;
    std::vector<std::string> statusWindows_;
};

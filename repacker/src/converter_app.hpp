#pragma once
// The converter program: a small "Now Converting..." window on the window thread and one
// worker thread that does all file work through the reader.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "message_window.hpp"
#include "qdt_read.hpp"
#include "ui/ui.hpp"

namespace repacker {

// Posted by the worker when it is done; wParam 0 when the box file is complete.
inline constexpr unsigned kCompletionMessage = 0x0400 + 1;

class TDlg;

// The worker thread: runs the reader's steps until the box file is complete or the run
// fails, then posts the completion message once.
class TCnvTh {
public:
    TCnvTh(TDlg& dialog, QDTRead& reader) : dialog_(dialog), reader_(reader) {}
    ~TCnvTh();
    TCnvTh(const TCnvTh&) = delete;
    TCnvTh& operator=(const TCnvTh&) = delete;

    void Start();
    bool Finished() const { return finished_.load(); }
    // Returns once the thread has ended.
    void WaitFinished();

private:
    void Run();

    TDlg& dialog_;
    QDTRead& reader_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
};

// The converter's window: the "Now Converting..." text in a frame titled "Convert Box".
// Owns the worker thread; what the worker sends to the window runs on the window thread
// through the interface's Post.
class TDlg : public MessageWindow {
public:
    TDlg(ui::Ui& ui, QDTRead& reader);
    ~TDlg() override;

    // Opens the window and starts the worker.
    void SetupWindow();
    // Window thread: runs the interface's loop until the window is destroyed; the exit
    // status of the run (0 when the box file is complete, -1 otherwise).
    int RunMessageLoop();

    // Any thread.
    void PostMessage(unsigned message, uintptr_t wParam);
    void ShowMessage(const std::string& text, const std::string& caption) override;

private:
    void ShowOwnedMessage(const std::string& text, const std::string& caption);
    // Window thread: a message posted with PostMessage.
    void Handle(unsigned message, uintptr_t wParam);

    ui::Ui& ui_;
    QDTRead& reader_;
    std::unique_ptr<ui::StatusWindow> window_;
    std::thread::id windowThread_;
    TCnvTh worker_;
    int result_ = 0;
    bool destroyed_ = false;
};

// The application object: builds the window and runs the message loop.
class TQDTApp {
public:
    TQDTApp(const std::string& name, QDTRead& reader, ui::Ui& ui);
    // The exit status of the run.
    int Run();

private:
    void InitMainWindow();

    std::string name_;
    QDTRead& reader_;
    ui::Ui& ui_;
    std::unique_ptr<TDlg> dialog_;
};

}  // namespace repacker

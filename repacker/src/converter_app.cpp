// The box converter's window and worker thread.
#include "converter_app.hpp"

#include <exception>
#include <future>
#include <new>

namespace repacker {

namespace {

// The caption and text of the status window that SetupWindow opens.
constexpr char kFrameCaption[] = "Convert Box";
constexpr char kWindowText[] = "Now Converting...";

}  // namespace

// Joining here means the thread never runs past the dialog and reader it refers to.
TCnvTh::~TCnvTh() {
    WaitFinished();
}

// Call once only: assigning to a thread that is still joinable calls std::terminate.
void TCnvTh::Start() {
    thread_ = std::thread([this] { Run(); });
}

// Can be called again later, because a joined thread is no longer joinable.
void TCnvTh::WaitFinished() {
    if (thread_.joinable()) thread_.join();
}

// failed stays 1 unless every Step completes. Whatever is caught, exactly one completion message
// is posted, and it is posted before finished_ is set.
void TCnvTh::Run() {
    uintptr_t failed = 1;
    try {
        while (reader_.Step() != 0) {}
        failed = 0;
    } catch (const QDTRead::Abort&) {
        // Already shown to the user.
    } catch (const std::bad_alloc&) {
        reader_.ShowError("Out of memory", "TCnvTh::Run()");
    } catch (const std::exception&) {
        reader_.ShowError("Unhandled exception!", "TCnvTh::Run()");
    }
    dialog_.PostMessage(kCompletionMessage, failed);
    finished_.store(true);
}

// worker_ is built with this dialog before the body runs; SetWindow routes the reader's messages
// through this window.
TDlg::TDlg(ui::Ui& ui, QDTRead& reader) : ui_(ui), reader_(reader), worker_(*this, reader) {
    reader_.SetWindow(this);
}

// The reader is unhooked only after the join, so the worker cannot reach a window that is going
// away.
TDlg::~TDlg() {
    // The worker may post to this window until it ends.
    worker_.WaitFinished();
    reader_.SetWindow(nullptr);
}

// The thread id is recorded before the worker starts, so ShowMessage can already tell which thread
// it is on.
void TDlg::SetupWindow() {
    windowThread_ = std::this_thread::get_id();
    window_ = ui_.OpenStatusWindow(kFrameCaption, kWindowText);
    worker_.Start();
}

void TDlg::PostMessage(unsigned message, uintptr_t wParam) {
    ui_.Post([this, message, wParam] { Handle(message, wParam); });
}

// On the window thread it shows the box directly, since waiting for a posted task there would
// block the loop that runs it.
void TDlg::ShowMessage(const std::string& text, const std::string& caption) {
    if (std::this_thread::get_id() == windowThread_) {
        ShowOwnedMessage(text, caption);
        return;
    }
    // Boxes are drawn by the window thread; the caller waits until the user has closed it.
    std::promise<void> done;
    std::future<void> closed = done.get_future();
    // Capturing by reference is fine here because closed.get() blocks until the task has run. An
    // exception from the box is rethrown in the caller.
    ui_.Post([&] {
        try {
            ShowOwnedMessage(text, caption);
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    closed.get();
}

void TDlg::ShowOwnedMessage(const std::string& text, const std::string& caption) {
    ui::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.buttons = ui::Buttons::Ok;
    request.owner = window_ ? window_->Id() : nullptr;
    ui_.ShowMessage(request);
}

// Returns once Handle has marked the window destroyed.
int TDlg::RunMessageLoop() {
    ui_.RunUntil([this] { return destroyed_; });
    return result_;
}

// Messages other than the completion message are ignored.
void TDlg::Handle(unsigned message, uintptr_t wParam) {
    if (message != kCompletionMessage) return;
    // The window goes only once the worker can no longer post to it.
    worker_.WaitFinished();
    result_ = wParam == 0 ? 0 : -1;
    window_.reset();
    destroyed_ = true;
}

TQDTApp::TQDTApp(const std::string& name, QDTRead& reader, ui::Ui& ui) : name_(name), reader_(reader), ui_(ui) {}

void TQDTApp::InitMainWindow() {
    dialog_ = std::make_unique<TDlg>(ui_, reader_);
}

// Builds the dialog, opens it, runs the loop, and destroys the dialog (joining the worker) before
// returning the status.
int TQDTApp::Run() {
    InitMainWindow();
    dialog_->SetupWindow();
    const int status = dialog_->RunMessageLoop();
    dialog_.reset();
    return status;
}

}  // namespace repacker

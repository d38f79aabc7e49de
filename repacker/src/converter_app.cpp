#include "converter_app.hpp"

#include <new>

namespace {

constexpr char kFrameCaption[] = "Convert Box";
constexpr char kWindowText[] = "Now Converting...";
// The window thread wakes at once for a posted message and keeps the interface alive
// between messages at this interval.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);

}  // namespace

TCnvTh::~TCnvTh()
{
    WaitFinished();
}

void TCnvTh::Start()
{
    thread_ = std::thread([this] { Run(); });
}

void TCnvTh::WaitFinished()
{
    if (thread_.joinable())
        thread_.join();
}

void TCnvTh::Run()
{
    uintptr_t failed = 1;
    try {
        while (reader_.Step() != 0) {
        }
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

TDlg::TDlg(ui::Ui& ui, QDTRead& reader) : ui_(ui), reader_(reader), worker_(*this, reader)
{
    reader_.SetWindow(this);
}

TDlg::~TDlg()
{
    // The worker may post to this window until it ends.
    worker_.WaitFinished();
    reader_.SetWindow(nullptr);
}

void TDlg::SetupWindow()
{
    windowThread_ = std::this_thread::get_id();
    window_ = ui_.OpenStatusWindow(kFrameCaption, kWindowText);
    worker_.Start();
}

void TDlg::PostMessage(unsigned message, uintptr_t wParam)
{
    Posted posted;
    posted.message = message;
    posted.wParam = wParam;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(posted));
    }
    posted_.notify_one();
}

void TDlg::ShowMessage(const std::string& text, const std::string& caption)
{
    if (std::this_thread::get_id() == windowThread_) {
        ShowOwnedMessage(text, caption);
        return;
    }
    // Boxes are drawn by the window thread; the caller waits until the user has closed it.
    std::promise<void> done;
    std::future<void> closed = done.get_future();
    Posted posted;
    posted.text = text;
    posted.caption = caption;
    posted.done = &done;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(posted));
    }
    posted_.notify_one();
    closed.wait();
}

void TDlg::ShowOwnedMessage(const std::string& text, const std::string& caption)
{
    ui::MessageBoxRequest request;
    request.caption = caption;
    request.text = text;
    request.buttons = ui::Buttons::Ok;
    request.owner = window_ ? window_->Id() : nullptr;
    ui_.ShowMessage(request);
}

int TDlg::RunMessageLoop()
{
    for (;;) {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, kPumpInterval, [this] { return !queue_.empty(); })) {
            lock.unlock();
            ui_.PumpMessages();
            continue;
        }
        Posted posted = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        if (Handle(posted))
            return result_;
    }
}

bool TDlg::Handle(Posted& posted)
{
    if (posted.done) {
        ShowOwnedMessage(posted.text, posted.caption);
        posted.done->set_value();
        return false;
    }
    if (posted.message != kCompletionMessage)
        return false;
    // The window goes only once the worker can no longer post to it.
    worker_.WaitFinished();
    result_ = posted.wParam == 0 ? 0 : -1;
    window_.reset();
    return true;
}

TQDTApp::TQDTApp(const std::string& name, QDTRead& reader, ui::Ui& ui)
    : name_(name), reader_(reader), ui_(ui)
{
}

void TQDTApp::InitMainWindow()
{
    dialog_ = std::make_unique<TDlg>(ui_, reader_);
}

int TQDTApp::Run()
{
    InitMainWindow();
    dialog_->SetupWindow();
    const int status = dialog_->RunMessageLoop();
    dialog_.reset();
    return status;
}

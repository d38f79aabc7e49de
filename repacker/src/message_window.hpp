#pragma once
// The window that owns the box converter's message boxes.
#include <string>

namespace repacker {

// A window that owns message boxes. The converter's window implements it so that a box
// shown from the worker thread belongs to the window and is drawn by the window thread.
class MessageWindow {
public:
    virtual ~MessageWindow() = default;
    // An OK message box owned by this window; returns once the user has closed it.
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
};

}  // namespace repacker

#pragma once
// A dialog template as the script and the transcript see it: the result a script line gives
// (by control names and entries), and the transcript's lines of what the dialog showed and
// how it was answered. The batch back-end and the desktop's test seam share them.
#include <string>
#include <vector>

#include "batch_script.hpp"
#include "ui/dialog.hpp"

namespace ui::detail {

// Up to nine digits.
bool IsNumber(const std::string& text);

// "NAME BUTTON [LIST=E]... [E]": the named button, entries of named lists (a check box's
// state as 0/1 or off/on), and a bare entry for the dialog's unnamed list. Every list or
// box the line sets counts as changed by the user.
// What the line cannot say is added to errors ("line N: ...") and left at the default.
DialogResult ScriptedResult(const DialogTemplate& dialog, const ScriptAnswer& scripted,
                            std::vector<std::string>& errors);

// "NAME-open caption=... named texts and lists, the unnamed list, owner=OWNER".
std::string DialogOpenLine(const DialogTemplate& dialog, const std::string& owner);
// Every visible control that shows a text, in table order, by its control name: the
// window's texts as drawn, named or not (so a language library's texts show here too).
std::string ControlTexts(const DialogTemplate& dialog);
// "NAME-answer BUTTON" and, unless cancelled, each list's choice and check box's state.
std::string DialogAnswerLine(const DialogTemplate& dialog, const DialogResult& result);

}  // namespace ui::detail

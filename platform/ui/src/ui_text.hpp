#pragma once
// Small text helpers shared by the back-ends.
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.hpp"

namespace ui::detail {

// Line breaks (CR LF, LF or CR) become one blank each, so a text fits one line.
std::string OneLine(std::string_view text);
// The lines of a text, split at CR LF, LF or CR.
std::vector<std::string> Lines(std::string_view text);

// A button text with '&' before its access key ("E&xit"): the key in lower case (0 when
// there is none) and the text as drawn with the key in brackets ("E[x]it").
struct Mnemonic {
    char key = 0;
    std::string shown;
};
Mnemonic ParseMnemonic(std::string_view text);

// A value for the transcript: in double quotes, with \\ \" \n \r \t and \xHH for other
// control bytes; every other byte as it is.
std::string Quote(std::string_view value);

const char* IconName(Icon icon);
const char* ButtonsName(Buttons buttons);
const char* AnswerName(Answer answer);

// What Enter gives in a message box, and whether an answer is one of its buttons.
Answer DefaultAnswer(Buttons buttons);
bool AnswerFits(Answer answer, Buttons buttons);

}  // namespace ui::detail

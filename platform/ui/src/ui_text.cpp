// Text helpers of the back-ends: lines, mnemonics, quoting, names of icons and answers.
#include "ui_text.hpp"

#include <cctype>
#include <cstdio>

namespace ui::detail {

std::vector<std::string> Lines(std::string_view text) {
    // Starts with one empty line, so empty text yields {""} and a trailing break yields a trailing
    // empty line. For example, "a\r\nb\n" gives {"a", "b", ""}.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as a single break, while a lone CR or LF each count as one. So "\n\r"
            // is two breaks and gives three lines.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    return lines;
}

std::string OneLine(std::string_view text) {
    std::vector<std::string> lines = Lines(text);
    // front() always exists because Lines never returns an empty vector. For example,
    // "two\r\nlines" becomes "two lines".
    std::string result = lines.front();
    for (size_t i = 1; i < lines.size(); ++i) result += " " + lines[i];
    return result;
}

Mnemonic ParseMnemonic(std::string_view text) {
    Mnemonic result;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '&' as the last character is kept as a literal character.
        if (text[i] == '&' && i + 1 < text.size()) {
            if (text[i + 1] == '&') {  // "&&" is a literal ampersand
                result.shown.push_back('&');
                ++i;
                continue;
            }
            // Only the first single '&' sets the key; a later one is copied into shown as is. For
            // example, "E&xit" gives key 'x' and shown "E[x]it", and "&A&B" gives key 'a' and
            // shown "[A]&B".
            if (result.key == 0) {
                result.key = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
                result.shown += std::string("[") + text[i + 1] + "]";
                ++i;
                continue;
            }
        }
        result.shown.push_back(text[i]);
    }
    return result;
}

std::string Quote(std::string_view value) {
    std::string result = "\"";
    for (char c : value) {
        switch (c) {
            case '\\':
                result += "\\\\";
                break;
            case '"':
                result += "\\\"";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\r':
                result += "\\r";
                break;
            case '\t':
                result += "\\t";
                break;
            default:
                // The remaining control bytes and DEL become \x with two upper-case hex digits, so
                // 0x01 gives \x01. Bytes of 0x80 and above pass the unsigned check and are copied
                // unchanged. The 8-byte buffer holds the four characters and the terminator.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
                    result += escaped;
                } else {
                    result.push_back(c);
                }
        }
    }
    return result + "\"";
}

// Icon::None and any value outside the listed cases fall through to the final return. ButtonsName
// and AnswerName below do the same with Ok.
const char* IconName(Icon icon) {
    switch (icon) {
        case Icon::Information:
            return "information";
        case Icon::Exclamation:
            return "exclamation";
        case Icon::Stop:
            return "stop";
        case Icon::Question:
            return "question";
        case Icon::None:
            break;
    }
    return "none";
}

const char* ButtonsName(Buttons buttons) {
    switch (buttons) {
        case Buttons::OkCancel:
            return "ok-cancel";
        case Buttons::YesNo:
            return "yes-no";
        case Buttons::YesNoCancel:
            return "yes-no-cancel";
        case Buttons::Ok:
            break;
    }
    return "ok";
}

const char* AnswerName(Answer answer) {
    switch (answer) {
        case Answer::Cancel:
            return "cancel";
        case Answer::Yes:
            return "yes";
        case Answer::No:
            return "no";
        case Answer::Ok:
            break;
    }
    return "ok";
}

Answer DefaultAnswer(Buttons buttons) {
    // Only boxes that offer Yes default to Yes, so YesNoCancel gives Yes while OkCancel gives Ok.
    return buttons == Buttons::YesNo || buttons == Buttons::YesNoCancel ? Answer::Yes : Answer::Ok;
}

bool AnswerFits(Answer answer, Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return answer == Answer::Ok;
        case Buttons::OkCancel:
            return answer == Answer::Ok || answer == Answer::Cancel;
        case Buttons::YesNo:
            return answer == Answer::Yes || answer == Answer::No;
        case Buttons::YesNoCancel:
            // A Yes/No/Cancel box accepts Yes, No and Cancel, which is every answer except Ok.
            return answer != Answer::Ok;
    }
    // Reached only for a Buttons value outside the enumerators, and then no answer fits.
    return false;
}

}  // namespace ui::detail

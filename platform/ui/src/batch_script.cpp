// Reads the script of answers the batch back-end gives to dialogs.
#include "batch_script.hpp"

namespace ui::detail {
namespace {

// The question kinds an answer line may start with; Parse reports and drops a line whose first
// word is anything else, so only these kinds ever get a queue.
constexpr std::string_view kKinds[] = {"message", "form", "options", "category", "snapshots", "progress"};

bool KnownKind(std::string_view kind) {
    for (std::string_view known : kKinds)
        if (known == kind) return true;
    return false;
}

}  // namespace

// A quote toggles quoting wherever it appears and sets inWord, so `""` yields an empty word and
// `text="a b" x` yields {`text=a b`, `x`}.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            // The word is cleared after the move because a moved-from string has no guaranteed
            // contents.
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    // Keeps a last word with no blank after it; an unclosed quote makes the rest of the line one
    // word.
    if (inWord) words.push_back(std::move(word));
    return words;
}

BatchScript BatchScript::Parse(std::string_view text, std::string_view program, std::vector<std::string>* errors) {
    BatchScript script;
    int lineNumber = 0;
    size_t start = 0;
    // `<=` also reads a last line without a newline; text ending in '\n' adds one empty line,
    // which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::vector<std::string> words = SplitWords(line);
        // Blank lines and lines whose first word starts with '#' are comments.
        if (words.empty() || words[0][0] == '#') continue;
        // "porter: message ok" is for porter alone.
        if (words[0].size() > 1 && words[0].back() == ':') {
            std::string_view target(words[0].data(), words[0].size() - 1);
            if (target != program) continue;
            words.erase(words.begin());
            if (words.empty()) continue;
        }
        if (!KnownKind(words[0])) {
            if (errors)
                errors->push_back("line " + std::to_string(lineNumber) + ": unknown question \"" + words[0] + "\"");
            continue;
        }
        ScriptAnswer answer;
        answer.line = lineNumber;
        // A word with '=' after its first character becomes an option (a repeated key keeps the
        // last value); "cancel after=3" gives words {cancel} and options {after: 3}.
        for (size_t i = 1; i < words.size(); ++i) {
            size_t equals = words[i].find('=');
            if (equals != std::string::npos && equals > 0)
                answer.options[words[i].substr(0, equals)] = words[i].substr(equals + 1);
            else
                answer.words.push_back(words[i]);
        }
        script.queues_[words[0]].push_back(std::move(answer));
    }
    return script;
}

// Empty once a kind's answers are used up, so callers fall back to their defaults.
std::optional<ScriptAnswer> BatchScript::Next(const std::string& kind) {
    auto found = queues_.find(kind);
    if (found == queues_.end() || found->second.empty()) return std::nullopt;
    ScriptAnswer answer = std::move(found->second.front());
    found->second.pop_front();
    return answer;
}

}  // namespace ui::detail

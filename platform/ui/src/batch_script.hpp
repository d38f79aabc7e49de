#pragma once
// The answers of the batch back-end, read from a script: one answer a line, queued per kind
// of question and taken in order. See platform/ui/README.md for the format.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::detail {

// One answer line split into words; key=value words also land in the options map.
struct ScriptAnswer {
    std::vector<std::string> words;              // after the kind, e.g. {"ok"} or {"cancel"}
    std::map<std::string, std::string> options;  // key=value words, e.g. port=COM3
    int line = 0;
};

class BatchScript {
public:
    // Keeps the lines meant for this program (no prefix, or "<program>:"); lines it cannot
    // read are reported in errors and skipped.
    static BatchScript Parse(std::string_view text, std::string_view program, std::vector<std::string>* errors);

    // The next answer of this kind ("message", "form", "options", "category", "progress").
    std::optional<ScriptAnswer> Next(const std::string& kind);

private:
    std::map<std::string, std::deque<ScriptAnswer>> queues_;
};

// Splits at blanks; double quotes group blanks into a word and are removed.
std::vector<std::string> SplitWords(std::string_view line);

}  // namespace ui::detail

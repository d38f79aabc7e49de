#pragma once
// Bounds on the size of one contact: at most 50 lines and 1,536 bytes over all its fields.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace download {

inline constexpr int kContactMaxLines = 50;
inline constexpr size_t kContactMaxBytes = 1536;

// Lines of a text as the reader's GetLine yields them: an empty text is one line, every run
// of CR and LF separates two lines.
int CountLines(std::string_view text);

// Shortens the fields until their lines total at most 50 and their bytes at most 1,536:
// first the fields with the most lines lose their last three lines per round (never their
// first line), then the longest fields lose ten bytes per round. The outcome is that of
// running the rounds one by one; only the bookkeeping is done on counts, so the time is
// linear in the size of the fields.
void LimitContactFields(const std::vector<std::string*>& fields);

}  // namespace download

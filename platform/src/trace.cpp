// Trace lines to standard error when ORGANIZER_TRACE is set.
#include "platform/trace.hpp"

#include "platform/io.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace platform {

bool TraceEnabled() {
    const char* value = std::getenv(kTraceVariable);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void Trace(const char* format, ...) {
    if (!TraceEnabled()) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::string line(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    line.resize(static_cast<size_t>(length));
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    // One write per line, so lines of different threads do not interleave.
    WriteAll(STDERR_FILENO, line);
}

}  // namespace platform

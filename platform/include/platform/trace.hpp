#pragma once
// The trace channel switched on by ORGANIZER_TRACE.

namespace platform {

// Name of the environment variable that switches the trace channel on ("1" or any
// non-empty value other than "0").
inline constexpr const char* kTraceVariable = "ORGANIZER_TRACE";

bool TraceEnabled();
// printf-style line to standard error when tracing is on; nothing otherwise.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform

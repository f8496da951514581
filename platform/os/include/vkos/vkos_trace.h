// The view trace: what the video windows and the engine drawing into them
// did, one line each, so the order of the two sides can be read back when a
// picture goes missing. One writer for every library that traces.
#pragma once

namespace vkos {

// Appends "<seconds>.<milliseconds> <source> <text>" and a line end to the
// file named by VK_VIEW_TRACE, stamped with the monotonic clock (the same
// for every writer of the file). The file is opened once, in append mode
// and line-buffered, so writers of the same file interleave whole lines.
// Unset or unopenable: nothing is written (one test of a flag). The text is
// cut at 511 characters.
void viewTrace(const char* source, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vkos

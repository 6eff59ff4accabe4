#pragma once

namespace fuzzytune {

// The temporary file a replacement is writing, kept where a signal handler can reach it, so
// that a signal which ends the process at once can still remove it. One at a time: files
// are replaced from one thread.
void note_pending_temp(const char* path);
void clear_pending_temp();

// Safe inside a signal handler.
void remove_pending_temp();

}  // namespace fuzzytune

#pragma once

#include "helpers/error/result.hpp"

namespace zarn::py {

// Runs the Python handlers of the signals that arrived since the last check (Ctrl-C raises KeyboardInterrupt);
// the exception a handler raises is the error, and so is one that note_signals kept. Needs the interpreter lock;
// off the main thread it does nothing.
Status check_signals();

// The same for a wait that can only give up, not fail (a log line waiting for room): the exception is also kept
// for the next check_signals to return.
Status note_signals();

}  // namespace zarn::py

#pragma once

#include "helpers/error/result.hpp"

namespace zarn::py {

// Runs the Python handlers of the signals that arrived since the last check (Ctrl-C raises KeyboardInterrupt);
// the exception a handler raises is the error. Needs the interpreter lock; off the main thread it does nothing.
Status check_signals();

}  // namespace zarn::py

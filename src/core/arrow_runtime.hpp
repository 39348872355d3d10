#pragma once

#include "helpers/error/result.hpp"

namespace zarn {

// Fails the import when the Arrow library loaded at run time is not the one the core was compiled against.
Status check_arrow_runtime();

}  // namespace zarn

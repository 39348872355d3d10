#pragma once

#include <cstdint>

namespace zarn {

// Bytes of this process's memory resident in RAM now, or 0 where the system does not say.
int64_t resident_bytes();

}  // namespace zarn

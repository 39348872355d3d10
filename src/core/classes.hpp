#pragma once

#include <span>

#include "py/type.hpp"

namespace zarn {

struct ClassEntry {
  const char* name;
  py::LazyType& (*type)();
};

// The module's public classes in registration order (also the order of __all__).
std::span<const ClassEntry> public_classes();

}  // namespace zarn

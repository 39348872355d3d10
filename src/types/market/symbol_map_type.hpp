#pragma once

#include <memory>

#include "py/ref.hpp"
#include "types/market/symbol.hpp"

namespace zarn {

// Not a module attribute: the type is created the first time a map is handed to Python.
Result<py::Ref> symbol_map_to_python(std::shared_ptr<SymbolMap> map);

}  // namespace zarn

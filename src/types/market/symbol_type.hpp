/*
 * Declares the Python view type for SymbolData and the function that wraps one.
 */
#pragma once

#include <memory>

#include "py/ref.hpp"
#include "py/type.hpp"
#include "types/market/symbol.hpp"

namespace zarn {

py::LazyType& symbol_type();
Result<py::Ref> symbol_to_python(std::shared_ptr<SymbolData> symbol);

}  // namespace zarn

#pragma once

#include <memory>

#include "context/context_data.hpp"
#include "py/ref.hpp"
#include "py/type.hpp"

namespace zarn {

py::LazyType& context_type();
// A Context view holding `owner`, the object that owns the backtest (so the backtest lives while the view does).
Result<py::Ref> context_to_python(std::shared_ptr<ContextData> context, const py::Ref& owner);

}  // namespace zarn

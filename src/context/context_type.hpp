#pragma once

#include <memory>

#include "context/context_data.hpp"
#include "py/ref.hpp"
#include "py/type.hpp"

namespace zarn {

py::LazyType& context_type();
Result<py::Ref> context_to_python(std::shared_ptr<ContextData> context);

}  // namespace zarn

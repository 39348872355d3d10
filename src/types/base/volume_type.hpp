/*
 * Declares the Python view type for VolumeData and the function that wraps a record.
 */
#pragma once

#include <memory>

#include "py/ref.hpp"
#include "py/type.hpp"
#include "types/base/volume.hpp"

namespace zarn {

py::LazyType& volume_type();
Result<py::Ref> volume_to_python(std::shared_ptr<VolumeData> volume);

}  // namespace zarn

/*
 * Compares the Arrow version fixed at compile time with the one the loaded library reports;
 * anything but an exact match gives an ImportError naming both.
 */
#include "core/arrow_runtime.hpp"

#include <Python.h>
#include <arrow/config.h>

#include <string>

#include "py/error.hpp"

namespace zarn {

Status check_arrow_runtime() {
  const arrow::BuildInfo& loaded = arrow::GetBuildInfo();
  if (loaded.version == ARROW_VERSION) return Status::success();
  return py::make_error(PyExc_ImportError, "zarn.__core was built against Arrow " ARROW_VERSION_STRING
                                           " but Arrow " + loaded.version_string + " is loaded; reinstall zarn");
}

}  // namespace zarn

#pragma once

#include <memory>

#include "helpers/error/result.hpp"
#include "py/ref.hpp"

namespace arrow {
class Table;
}

namespace zarn {

// The table as a pyarrow.RecordBatch over the same buffers, handed across through the Arrow C stream interface.
Result<py::Ref> candle_table_to_python(const std::shared_ptr<arrow::Table>& table);

}  // namespace zarn

#include "context/fill_log_py.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "context/fill_log.hpp"
#include "context/fill_rows_py.hpp"
#include "py/convert.hpp"
#include "py/error.hpp"
#include "py/view.hpp"
#include "types/base/to_python.hpp"

namespace zarn::context_methods {
namespace {

constexpr std::array<std::string_view, 1> kStart{"start"};

Result<size_t> start_of(const py::Arguments& arguments, std::string_view function) {
  std::array<PyObject*, kStart.size()> args{};
  ZARN_CHECK(py::bind({function, kStart, 0}, arguments, args));
  if (args[0] == nullptr) return size_t{0};
  ZARN_TRY(const uint64_t start, py::convert_argument("start", args[0], py::to_uint64));
  return static_cast<size_t>(start);
}

// Entries copied under the log's lock at a time: a long log is not copied whole before it is converted.
constexpr size_t kCopiedAtOnce = 4096;

// The entries of `entries` from `start` on as a list, each converted by `convert` once copied out of the log
// (entries are only ever appended, so those up to the size read first stay as they are). Without a log, empty.
template <class Entry, class Convert>
Result<py::Ref> list_from(const std::shared_ptr<FillLog>& log, const std::vector<Entry> FillLog::*entries,
                          size_t start, Convert&& convert) {
  size_t end = start;
  if (log) {
    std::shared_lock lock(log->mutex);
    end = std::max(start, ((*log).*entries).size());
  }
  ZARN_TRY(py::Ref list, py::check(PyList_New(static_cast<Py_ssize_t>(end - start))));
  // Out of the collector's sight while it fills, as nothing else holds it yet: each pass the rows' allocations
  // trigger would otherwise walk all the rows made so far.
  PyObject_GC_UnTrack(list.get());
  std::vector<Entry> copied;
  for (size_t from = start; from < end; from += copied.size()) {
    {
      std::shared_lock lock(log->mutex);
      const auto first = ((*log).*entries).begin() + static_cast<std::ptrdiff_t>(from);
      copied.assign(first, first + static_cast<std::ptrdiff_t>(std::min(kCopiedAtOnce, end - from)));
    }
    for (size_t i = 0; i < copied.size(); ++i) {
      ZARN_TRY(py::Ref item, convert(copied[i]));
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(from - start + i), item.release());
    }
  }
  PyObject_GC_Track(list.get());
  return list;
}

Result<py::Ref> funding_tuple(const FundingRecord& paid) {
  ZARN_TRY(const int64_t nanos, time_to_nanos(paid.time));
  ZARN_TRY(py::Ref time, py::new_int(nanos));
  ZARN_TRY(py::Ref code, to_python(paid.code));
  ZARN_TRY(py::Ref direction, to_python(paid.direction));
  ZARN_TRY(py::Ref amount, decimal_text(paid.amount));
  ZARN_TRY(py::Ref fills_before, to_python(paid.fills_before));
  return py::check(PyTuple_Pack(5, time.get(), code.get(), direction.get(), amount.get(), fills_before.get()));
}

Result<py::Ref> counts_dict(const OrderTally& tally) {
  ZARN_TRY(py::Ref dict, py::check(PyDict_New()));
  for (const Codes code : tally.instruments) {
    ZARN_TRY(const py::Ref key, to_python(code));
    ZARN_TRY(const py::Ref count, to_python(tally.counts[static_cast<size_t>(code)]));
    if (PyDict_SetItem(dict.get(), key.get(), count.get()) < 0) return py::fetch_error();
  }
  return dict;
}

}  // namespace

Result<py::Ref> keep_fill_log(PyObject* self) {
  keep_fill_log(*py::record_of<ContextData>(self));
  return py::none();
}

Result<py::Ref> fill_log(PyObject* self, const py::Arguments& arguments) {
  ZARN_TRY(const size_t start, start_of(arguments, "fill_log"));
  FillRows rows(FillItems::WithFields);
  return list_from(fill_log_of(*py::record_of<ContextData>(self)), &FillLog::fills, start,
                   [&rows](const FillRecord& fill) { return rows.row(fill); });
}

Result<py::Ref> funding_log(PyObject* self, const py::Arguments& arguments) {
  ZARN_TRY(const size_t start, start_of(arguments, "funding_log"));
  return list_from(fill_log_of(*py::record_of<ContextData>(self)), &FillLog::funding, start, funding_tuple);
}

Result<py::Ref> order_counts(PyObject* self) {
  OrderTally placed, cancelled;
  if (const std::shared_ptr<FillLog> log = fill_log_of(*py::record_of<ContextData>(self))) {
    std::shared_lock lock(log->mutex);
    placed = log->placed;
    cancelled = log->cancelled;
  }
  ZARN_TRY(py::Ref placed_counts, counts_dict(placed));
  ZARN_TRY(py::Ref cancelled_counts, counts_dict(cancelled));
  return py::check(PyTuple_Pack(2, placed_counts.get(), cancelled_counts.get()));
}

}  // namespace zarn::context_methods

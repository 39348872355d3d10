#include "context/fill_log_py.hpp"

#include <array>
#include <mutex>
#include <vector>

#include "context/fill_log.hpp"
#include "context/recorded_figures_py.hpp"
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

// The entries of `entries` from `start` on, copied under the log's lock.
template <class Entry>
std::vector<Entry> copy_from(const FillLog& log, const std::vector<Entry> FillLog::*entries, size_t start) {
  std::shared_lock lock(log.mutex);
  const std::vector<Entry>& all = log.*entries;
  if (start >= all.size()) return {};
  return {all.begin() + static_cast<std::ptrdiff_t>(start), all.end()};
}

template <class Entry, class Convert>
Result<py::Ref> list_of(const std::vector<Entry>& entries, Convert&& convert) {
  ZARN_TRY(py::Ref list, py::check(PyList_New(static_cast<Py_ssize_t>(entries.size()))));
  for (size_t i = 0; i < entries.size(); ++i) {
    ZARN_TRY(py::Ref item, convert(entries[i]));
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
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
  const std::shared_ptr<FillLog> log = fill_log_of(*py::record_of<ContextData>(self));
  const std::vector<FillRecord> fills = log ? copy_from(*log, &FillLog::fills, start) : std::vector<FillRecord>();
  return list_of(fills, [](const FillRecord& fill) { return fill_tuple(fill, FillItems::WithFields); });
}

Result<py::Ref> funding_log(PyObject* self, const py::Arguments& arguments) {
  ZARN_TRY(const size_t start, start_of(arguments, "funding_log"));
  const std::shared_ptr<FillLog> log = fill_log_of(*py::record_of<ContextData>(self));
  const std::vector<FundingRecord> paid = log ? copy_from(*log, &FillLog::funding, start)
                                              : std::vector<FundingRecord>();
  return list_of(paid, funding_tuple);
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

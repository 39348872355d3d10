// libFuzzer target of the candle loader: each input is the bytes of a candle file. The loader must refuse it with a
// message or give rows that are exactly what it promises: the seven candle columns under the candle schema, valid
// in full, one a minute through the window asked for. Any crash, sanitizer report or broken promise is a finding.

#include <sys/mman.h>
#include <unistd.h>

#include <arrow/table.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backtest/candle_file.hpp"
#include "backtest/candle_table.hpp"
#include "backtest/candle_window.hpp"

namespace {

constexpr auto kInstrument = zarn::Codes{214};  // BTC_SWAP, the name in the loader's messages

void fail(const std::string& what) {
  std::fprintf(stderr, "candle loader fuzz: %s\n", what.c_str());
  std::abort();
}

// The input as a regular file in memory, opened by path as the engine opens a candle file. One file serves every
// input, cut to each input's length.
std::string write_input(const uint8_t* data, size_t size) {
  static const int descriptor = ::memfd_create("candles.feather", MFD_CLOEXEC);
  if (descriptor < 0 || ::ftruncate(descriptor, 0) != 0) fail("no file in memory");
  for (size_t written = 0; written < size;) {
    const ssize_t count = ::pwrite(descriptor, data + written, size - written, static_cast<off_t>(written));
    if (count <= 0) fail("the input could not be written");
    written += static_cast<size_t>(count);
  }
  return "/proc/self/fd/" + std::to_string(descriptor);
}

template <class T>
void refused_with_a_message(const zarn::Result<T>& result) {
  if (result.error().message().empty()) fail("a refusal without a message");
}

void check_rows(const arrow::Table& rows, int64_t count) {
  if (!rows.schema()->Equals(*zarn::candle_schema())) fail("rows under another schema: " + rows.schema()->ToString());
  if (rows.num_rows() != count) fail("rows: " + std::to_string(rows.num_rows()) + " of " + std::to_string(count));
  if (const auto status = rows.ValidateFull(); !status.ok()) fail("rows that do not validate: " + status.ToString());
  if (!zarn::time_column(rows) || !zarn::opening_prices(rows)) fail("kept rows without direct column views");
  (void)zarn::render_table(rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto file = zarn::CandleFile::open(write_input(data, size));
  if (!file.ok()) {
    refused_with_a_message(file);
    return 0;
  }
  const auto times = zarn::time_column(*file->times());
  if (!times) fail("an opened file without a time column view");
  const auto rows = static_cast<int64_t>(times->size());
  if (rows == 0) return 0;

  // The window a run over the whole file would ask for: from the first row's minute, one row a minute.
  const int64_t start = (*times)[0];
  const int64_t end = static_cast<int64_t>(static_cast<uint64_t>(start) +
                                           static_cast<uint64_t>(rows - 1) * zarn::kNanosPerMinute);
  const auto kept = zarn::keep_window(*file, {start, end, rows - 1}, kInstrument);
  if (kept.ok()) {
    check_rows(**kept, rows);
    const auto kept_times = *zarn::time_column(**kept);
    for (int64_t row = 0; row < rows; ++row) {
      if (kept_times[row] != (*times)[row]) fail("kept times differ from the file's at row " + std::to_string(row));
    }
  } else {
    refused_with_a_message(kept);
  }

  // Rows cut across batches: the middle of the file, chosen by the input so that every cut is reached.
  const auto first = static_cast<int64_t>(data[size / 2] % rows);
  const int64_t count = 1 + static_cast<int64_t>(data[size - 1]) % (rows - first);
  if (const auto middle = file->read_rows(first, count); middle.ok()) {
    check_rows(**middle, count);
  } else {
    refused_with_a_message(middle);
  }
  return 0;
}

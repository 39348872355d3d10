#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "backtest/candle_window.hpp"

namespace arrow {
class Table;
}

namespace zarn {

// One candle file's window as a run asks for it: the file by its identity (device, inode, size and change times,
// so that a file rewritten in place or replaced is a file of its own) and the window's first and last minute.
struct FileWindow {
  std::filesystem::path path;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_nanos = 0;
  int64_t changed_nanos = 0;
  int64_t start_nanos = 0;
  int64_t end_nanos = 0;

  bool operator==(const FileWindow&) const = default;
};

// The window of the file at `path` now; nothing when the file cannot be looked at (its reading then says why).
std::optional<FileWindow> identify_window(const std::filesystem::path& path, const CandleWindow& rows);

// The table a run that re-used its windows last read for `window`, or null. Tables are never changed once read,
// so runs may share them.
std::shared_ptr<arrow::Table> reused_window(const FileWindow& window);

// Keeps exactly `windows`, the tables the latest run that re-used its windows read, for the next such run; what
// earlier runs kept and this one did not use is let go.
void keep_windows(std::vector<std::pair<FileWindow, std::shared_ptr<arrow::Table>>> windows);

}  // namespace zarn

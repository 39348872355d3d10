/*
 * Holds candle tables in memory between runs, in one process-wide list under one mutex. A file's
 * stat figures and the minutes asked for form the key; a lookup returns the table stored under an
 * equal key, and a store replaces the whole list.
 */
#include "backtest/window_cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace zarn {
namespace {

int64_t nanos_of(const timespec& moment) { return int64_t{moment.tv_sec} * 1'000'000'000 + moment.tv_nsec; }

// The reading threads of one load look windows up at once.
std::mutex kept_mutex;
std::vector<std::pair<FileWindow, std::shared_ptr<arrow::Table>>> kept;

}  // namespace

std::optional<FileWindow> identify_window(const std::filesystem::path& path, const CandleWindow& rows) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
#if defined(__APPLE__)
  const timespec modified = status.st_mtimespec, changed = status.st_ctimespec;
#else
  const timespec modified = status.st_mtim, changed = status.st_ctim;
#endif
  return FileWindow{path,
                    static_cast<uint64_t>(status.st_dev),
                    static_cast<uint64_t>(status.st_ino),
                    static_cast<int64_t>(status.st_size),
                    nanos_of(modified),
                    nanos_of(changed),
                    rows.start_nanos,
                    rows.end_nanos};
}

std::shared_ptr<arrow::Table> reused_window(const FileWindow& window) {
  std::lock_guard lock(kept_mutex);
  // The whole key must match, window included: a kept table that covers more minutes than asked
  // for is still a miss.
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == window; });
  return found == kept.end() ? nullptr : found->second;
}

void keep_windows(std::vector<std::pair<FileWindow, std::shared_ptr<arrow::Table>>> windows) {
  // Declared outside the block so that it outlives the lock guard. A table someone else still
  // shares survives this list's release.
  std::vector<std::pair<FileWindow, std::shared_ptr<arrow::Table>>> released;
  {
    std::lock_guard lock(kept_mutex);
    released.swap(kept);
    kept = std::move(windows);
  }
  // The tables let go are freed here, outside the lock.
}

}  // namespace zarn

#pragma once

#include <mutex>
#include <shared_mutex>

namespace zarn {

// Copies one field of a shared record under its read lock.
template <class Record, class T>
T read_field(const Record& record, T Record::*field) {
  std::shared_lock lock(record.mutex);
  return record.*field;
}

// Stores one field of a shared record under its write lock.
template <class Record, class T>
void write_field(Record& record, T Record::*field, T value) {
  std::unique_lock lock(record.mutex);
  record.*field = std::move(value);
}

}  // namespace zarn

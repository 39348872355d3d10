#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zarn {

// An insertion-ordered hash map: lookups by key, iteration by position. Inserting a present key replaces its
// value in place; removing moves the last entry into the hole (swap removal), so removal is O(1) and positions
// stay dense. Not synchronised: the owning record's lock guards it.
template <class Key, class Value, class Hash = std::hash<Key>>
class OrderedMap {
 public:
  using Entry = std::pair<Key, Value>;

  size_t size() const { return entries_.size(); }
  bool contains(const Key& key) const { return index_.contains(key); }
  const Entry& at(size_t position) const { return entries_[position]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  const Value* find(const Key& key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }

  void insert(Key key, Value value) {
    auto [slot, inserted] = index_.try_emplace(key, entries_.size());
    if (inserted) {
      entries_.emplace_back(std::move(key), std::move(value));
    } else {
      entries_[slot->second].second = std::move(value);
    }
  }

  std::optional<Value> remove(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    const size_t hole = found->second;
    index_.erase(found);
    Value removed = std::move(entries_[hole].second);
    if (hole + 1 != entries_.size()) {
      entries_[hole] = std::move(entries_.back());
      index_[entries_[hole].first] = hole;
    }
    entries_.pop_back();
    return removed;
  }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<Key, size_t, Hash> index_;
};

}  // namespace zarn

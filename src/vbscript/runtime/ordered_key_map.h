// The store behind "Scripting.Dictionary": entries in insertion order, found
// by key in constant time. Keys are normalised script values: numbers compare
// by value whatever their subtype (1 = 1.0), texts compare byte for byte or,
// in text mode, without regard to case, objects by identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "vbscript/runtime/regex_engine.h"

namespace tarvo::vbs {

struct DictKey {
  enum class Kind : uint8_t { kEmpty, kNull, kNumber, kString, kObject };
  Kind kind = Kind::kEmpty;
  double number = 0;
  std::string text;
  const void* object = nullptr;

  static DictKey Number(double d) {
    DictKey k;
    k.kind = Kind::kNumber;
    k.number = d == 0 ? 0.0 : d;  // -0 and 0 are one key
    return k;
  }
  static DictKey String(std::string s) {
    DictKey k;
    k.kind = Kind::kString;
    k.text = std::move(s);
    return k;
  }
  static DictKey Object(const void* p) {
    DictKey k;
    k.kind = Kind::kObject;
    k.object = p;
    return k;
  }
  static DictKey Null() {
    DictKey k;
    k.kind = Kind::kNull;
    return k;
  }
  bool operator==(const DictKey& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case Kind::kNumber: return number == o.number;
      case Kind::kString: return text == o.text;
      case Kind::kObject: return object == o.object;
      default: return true;
    }
  }
};

struct DictKeyHash {
  size_t operator()(const DictKey& k) const {
    switch (k.kind) {
      case DictKey::Kind::kNumber: return std::hash<double>()(k.number) ^ 0x9e3779b9u;
      case DictKey::Kind::kString: return std::hash<std::string>()(k.text);
      case DictKey::Kind::kObject: return std::hash<const void*>()(k.object);
      default: return static_cast<size_t>(k.kind);
    }
  }
};

enum class DictCompare { kBinary = 0, kText = 1, kDatabase = 2 };

template <class V>
class OrderedKeyMap {
 public:
  struct Entry {
    DictKey key;  // as the script gave it
    V value;
  };
  using List = std::list<Entry>;

  DictCompare compare() const { return compare_; }
  // The mode can change only while the map is empty.
  [[nodiscard]] bool SetCompare(DictCompare mode) {
    if (!entries_.empty()) return false;
    compare_ = mode;
    return true;
  }

  size_t size() const { return entries_.size(); }
  const List& entries() const { return entries_; }

  V* Find(const DictKey& key) {
    auto it = index_.find(Normal(key));
    return it == index_.end() ? nullptr : &it->second->value;
  }
  bool Contains(const DictKey& key) const { return index_.count(Normal(key)) != 0; }

  // False when the key is already present.
  [[nodiscard]] bool Add(DictKey key, V value) {
    DictKey normal = Normal(key);
    if (index_.count(normal)) return false;
    entries_.push_back(Entry{std::move(key), std::move(value)});
    index_.emplace(std::move(normal), std::prev(entries_.end()));
    return true;
  }

  // The value under key, added (default-constructed) when missing.
  V& GetOrAdd(const DictKey& key) {
    DictKey normal = Normal(key);
    auto it = index_.find(normal);
    if (it != index_.end()) return it->second->value;
    entries_.push_back(Entry{key, V{}});
    index_.emplace(std::move(normal), std::prev(entries_.end()));
    return entries_.back().value;
  }

  [[nodiscard]] bool Remove(const DictKey& key) {
    auto it = index_.find(Normal(key));
    if (it == index_.end()) return false;
    entries_.erase(it->second);
    index_.erase(it);
    return true;
  }

  void Clear() {
    index_.clear();
    entries_.clear();
  }

  enum class RenameResult { kOk, kMissing, kDuplicate };
  // Gives an entry a new key in place (its position stays).
  RenameResult Rename(const DictKey& from, DictKey to) {
    auto it = index_.find(Normal(from));
    if (it == index_.end()) return RenameResult::kMissing;
    DictKey normal_to = Normal(to);
    if (normal_to == it->first) {
      it->second->key = std::move(to);
      return RenameResult::kOk;
    }
    if (index_.count(normal_to)) return RenameResult::kDuplicate;
    auto entry = it->second;
    index_.erase(it);
    entry->key = std::move(to);
    index_.emplace(std::move(normal_to), entry);
    return RenameResult::kOk;
  }

 private:
  DictKey Normal(const DictKey& key) const {
    if (compare_ == DictCompare::kBinary || key.kind != DictKey::Kind::kString) return key;
    DictKey folded = key;
    for (char& c : folded.text) c = static_cast<char>(RegexFold(static_cast<unsigned char>(c)));
    return folded;
  }

  DictCompare compare_ = DictCompare::kBinary;
  List entries_;
  std::unordered_map<DictKey, typename List::iterator, DictKeyHash> index_;
};

}  // namespace tarvo::vbs

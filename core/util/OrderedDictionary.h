#pragma once
// A dictionary that remembers the order in which its keys were first added. Replacing a
// value keeps the key's place; a key removed and added again goes to the end. Iteration goes
// over the keys in that order. Not thread-safe: users serialise their own access.

#include <QHash>
#include <QList>
#include <algorithm>
#include <optional>

template <typename Key, typename Value>
class OrderedDictionary {
 public:
  qsizetype count() const { return mDictionary.size(); }
  bool isEmpty() const { return mDictionary.isEmpty(); }
  bool contains(const Key& key) const { return mDictionary.contains(key); }

  std::optional<Value> objectForKey(const Key& key) const {
    auto it = mDictionary.constFind(key);
    if (it == mDictionary.constEnd()) return std::nullopt;
    return *it;
  }
  // Pointer to the stored value, or null.
  Value* find(const Key& key) {
    auto it = mDictionary.find(key);
    return it == mDictionary.end() ? nullptr : &*it;
  }
  const Value* find(const Key& key) const {
    auto it = mDictionary.constFind(key);
    return it == mDictionary.constEnd() ? nullptr : &*it;
  }

  void setObject(const Value& value, const Key& key) {
    auto it = mDictionary.find(key);
    if (it != mDictionary.end()) {
      *it = value;
      return;
    }
    mDictionary.insert(key, value);
    mArray.append(key);
  }

  void removeObjectForKey(const Key& key) {
    if (mDictionary.remove(key) > 0) mArray.removeOne(key);
  }

  void removeAllObjects() {
    mDictionary.clear();
    mArray.clear();
  }

  QList<Key> allKeys() const { return mArray; }
  QList<Value> allValues() const {
    QList<Value> values;
    values.reserve(mArray.size());
    for (const Key& k : mArray) values.append(mDictionary.value(k));
    return values;
  }

  // Removes the first entry and returns its value; nothing when empty.
  std::optional<Value> pop() {
    if (mArray.isEmpty()) return std::nullopt;
    const Key key = mArray.takeFirst();
    return mDictionary.take(key);
  }
  // The first entry's value, without removing it.
  std::optional<Value> peek() const {
    if (mArray.isEmpty()) return std::nullopt;
    return mDictionary.value(mArray.first());
  }

  // Sorts the key order by a "less than" comparison of keys; the entries stay as they are.
  template <typename Less>
  void sortKeysUsingSelector(Less less) {
    std::stable_sort(mArray.begin(), mArray.end(), less);
  }

  // Iteration over the keys, in order.
  auto begin() const { return mArray.cbegin(); }
  auto end() const { return mArray.cend(); }

 private:
  QHash<Key, Value> mDictionary;
  QList<Key> mArray;
};

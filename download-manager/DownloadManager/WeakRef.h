#pragma once
// A weak box for a listener: it does not keep the object alive, and two boxes are equal when
// they wrapped the same object, so a listener is removed by wrapping it again.

#include <QHash>
#include <functional>
#include <memory>

template <typename T>
class WeakRef {
 public:
  explicit WeakRef(const std::shared_ptr<T>& value)
      : mValue(value), mOriginalValue(value.get()), mHash(std::hash<const void*>()(mOriginalValue)) {}

  // The object, or null once it is gone.
  std::shared_ptr<T> value() const { return mValue.lock(); }
  size_t hash() const { return mHash; }
  // The wrapped object's address, kept after the object is gone.
  const void* identity() const { return mOriginalValue; }

  friend bool operator==(const WeakRef& a, const WeakRef& b) { return a.mOriginalValue == b.mOriginalValue; }
  friend size_t qHash(const WeakRef& ref, size_t seed = 0) { return ref.mHash ^ seed; }

 private:
  std::weak_ptr<T> mValue;
  const void* mOriginalValue;
  size_t mHash;
};

#pragma once
// Small building blocks of the legacy libraries: optional values, owner counts, smart
// pointers and the non-copyable base.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace glo {

// Asserts on a failed condition (GLO_Assert.h); declared here for the optional's Value().
void Assert(bool condition, const char* file, unsigned line);

// An optional value whose Value() of an empty optional is an assertion failure.
template <typename T>
class Optional_t : public std::optional<T> {
 public:
  using std::optional<T>::optional;
  Optional_t() = default;
  Optional_t(const std::optional<T>& other) : std::optional<T>(other) {}
  bool IsValid() const { return this->has_value(); }
  const T& Value() const {
    Assert(this->has_value(), __FILE__, __LINE__);
    return **this;
  }
  T& Value() {
    Assert(this->has_value(), __FILE__, __LINE__);
    return **this;
  }
};

// Forbids copying and assignment of the classes derived from it.
class NonCopyable_t {
 public:
  NonCopyable_t() = default;
  NonCopyable_t(const NonCopyable_t&) = delete;
  NonCopyable_t& operator=(const NonCopyable_t&) = delete;

 protected:
  ~NonCopyable_t() = default;
};

// An owner count for objects that stay on one thread; the last owner deletes the object.
class RefCounter_t {
 public:
  RefCounter_t() = default;
  RefCounter_t(const RefCounter_t&) : mCount(0) {}
  RefCounter_t& operator=(const RefCounter_t&) { return *this; }
  virtual ~RefCounter_t() = default;
  uint32_t AddRef() const { return ++mCount; }
  uint32_t RemoveRef() const {
    const uint32_t left = --mCount;
    if (left == 0) delete this;
    return left;
  }
  uint32_t RefCount() const { return mCount; }

 private:
  mutable uint32_t mCount = 0;
};

// The same for objects shared between threads: atomic, with full barriers.
class ThreadSafeRefCounter_t {
 public:
  ThreadSafeRefCounter_t() = default;
  ThreadSafeRefCounter_t(const ThreadSafeRefCounter_t&) : mCount(0) {}
  ThreadSafeRefCounter_t& operator=(const ThreadSafeRefCounter_t&) { return *this; }
  virtual ~ThreadSafeRefCounter_t() = default;
  int32_t AddRef() const { return mCount.fetch_add(1, std::memory_order_seq_cst) + 1; }
  int32_t RemoveRef() const {
    const int32_t left = mCount.fetch_sub(1, std::memory_order_seq_cst) - 1;
    if (left == 0) delete this;
    return left;
  }
  int32_t RefCount() const { return mCount.load(); }

 private:
  mutable std::atomic<int32_t> mCount{0};
};

// The reference-counted pointer of the legacy libraries, for classes with AddRef/RemoveRef.
template <typename T>
class SmartPtr_t {
 public:
  SmartPtr_t() = default;
  SmartPtr_t(T* object) : mObject(object) {  // NOLINT: takes a first owner like a raw pointer
    if (mObject) mObject->AddRef();
  }
  SmartPtr_t(const SmartPtr_t& other) : SmartPtr_t(other.mObject) {}
  SmartPtr_t(SmartPtr_t&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  ~SmartPtr_t() { reset(); }
  SmartPtr_t& operator=(const SmartPtr_t& other) {
    if (other.mObject != mObject) SmartPtr_t(other).swap(*this);
    return *this;
  }
  SmartPtr_t& operator=(SmartPtr_t&& other) noexcept {
    if (this != &other) SmartPtr_t(std::move(other)).swap(*this);
    return *this;
  }
  SmartPtr_t& operator=(T* object) {
    if (object != mObject) SmartPtr_t(object).swap(*this);
    return *this;
  }
  void reset() {
    if (T* object = std::exchange(mObject, nullptr)) object->RemoveRef();
  }
  void swap(SmartPtr_t& other) noexcept { std::swap(mObject, other.mObject); }
  T* get() const { return mObject; }
  T* operator->() const { return mObject; }
  T& operator*() const { return *mObject; }
  explicit operator bool() const { return mObject != nullptr; }

 private:
  T* mObject = nullptr;
};

// The owning pointer of the legacy libraries.
template <typename T>
using AutoPtr = std::unique_ptr<T>;

}  // namespace glo

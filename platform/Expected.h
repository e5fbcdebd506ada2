#pragma once
// A value or the error that prevented it.

#include "platform/Error.h"

#include <cassert>
#include <utility>
#include <variant>

template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : mData(std::in_place_index<0>, std::move(value)) {}
  Expected(Error error) : mData(std::in_place_index<1>, std::move(error)) {}

  bool hasValue() const { return mData.index() == 0; }
  explicit operator bool() const { return hasValue(); }

  T& value() & {
    assert(hasValue());
    return std::get<0>(mData);
  }
  const T& value() const& {
    assert(hasValue());
    return std::get<0>(mData);
  }
  T&& value() && {
    assert(hasValue());
    return std::get<0>(std::move(mData));
  }
  T valueOr(T fallback) const { return hasValue() ? std::get<0>(mData) : std::move(fallback); }

  const Error& error() const {
    assert(!hasValue());
    return std::get<1>(mData);
  }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Error> mData;
};

#pragma once
// The optional value of the model: a glo::Optional_t with a virtual destructor and the lenient
// equality the profile comparisons use (an absent side is equal to anything).

#include "GLO/GLO_Base.h"

#include <optional>
#include <utility>

namespace fdb {

template <typename T>
class Optional_t : public glo::Optional_t<T> {
 public:
  using glo::Optional_t<T>::Optional_t;
  Optional_t() = default;
  Optional_t(const std::optional<T>& other) : glo::Optional_t<T>(other) {}  // NOLINT: the same value
  Optional_t(const Optional_t&) = default;
  Optional_t(Optional_t&&) = default;
  Optional_t& operator=(const Optional_t&) = default;
  Optional_t& operator=(Optional_t&&) = default;
  virtual ~Optional_t() = default;

  // True when either side is absent, else when the values are equal.
  bool Equal(const Optional_t& other) const {
    if (!this->has_value() || !other.has_value()) return true;
    return **this == *other;
  }
};

}  // namespace fdb

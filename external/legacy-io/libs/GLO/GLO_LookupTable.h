#pragma once
// A fixed table of (first, second) pairs that is searched both ways, kept in the order it was
// built from. Neither a first nor a second value may occur twice (glo::Assert_t while building).

#include "GLO/GLO_Assert.h"

#include <iterator>
#include <utility>
#include <vector>

namespace glo {

template <typename First, typename Second>
class TwoWayLookupTable_t {
 public:
  using Pair_t = std::pair<First, Second>;
  using const_iterator = typename std::vector<Pair_t>::const_iterator;

  TwoWayLookupTable_t() = default;
  template <typename Iterator>
  TwoWayLookupTable_t(Iterator first, Iterator last) {
    InsertRange(first, last);
  }

  // Appends the pairs; a first or second value already in the table fails the assertion.
  template <typename Iterator>
  void InsertRange(Iterator first, Iterator last) {
    for (; first != last; ++first) {
      Assert(FindByFirst(first->first) == end() && FindBySecond(first->second) == end(), __FILE__, __LINE__);
      mPairs.push_back(*first);
    }
  }

  // The first pair whose value equals the given one (neither less than the other), or end().
  const_iterator FindByFirst(const First& value) const {
    for (auto it = mPairs.begin(); it != mPairs.end(); ++it)
      if (!(it->first < value) && !(value < it->first)) return it;
    return mPairs.end();
  }
  const_iterator FindBySecond(const Second& value) const {
    for (auto it = mPairs.begin(); it != mPairs.end(); ++it)
      if (!lessThan(it->second, value) && !lessThan(value, it->second)) return it;
    return mPairs.end();
  }

  const_iterator begin() const { return mPairs.begin(); }
  const_iterator end() const { return mPairs.end(); }
  size_t size() const { return mPairs.size(); }

 private:
  // Second values order through their own LessThan when they have one (the schema values do).
  static bool lessThan(const Second& a, const Second& b) {
    if constexpr (requires { a.LessThan(b); }) return a.LessThan(b);
    else return a < b;
  }

  std::vector<Pair_t> mPairs;
};

}  // namespace glo

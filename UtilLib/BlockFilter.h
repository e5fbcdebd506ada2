#pragma once
// Filtering and transforming lists with a test or a transform.

#include <QList>
#include <optional>
#include <type_traits>

template <typename T, typename Test>
QList<T> filteredArrayUsingBlock(const QList<T>& items, Test&& test) {
  QList<T> out;
  for (const T& item : items) {
    if (test(item)) out.append(item);
  }
  return out;
}

// One result per element; where the transform gives nothing the result holds an empty
// optional, so the result is as long as the input.
template <typename T, typename Transform>
auto transformedArrayUsingBlock(const QList<T>& items, Transform&& transform) {
  using R = std::decay_t<decltype(transform(items.first()))>;
  QList<R> out;
  out.reserve(items.size());
  for (const T& item : items) out.append(transform(item));
  return out;
}

template <typename T, typename Test>
void filterUsingBlock(QList<T>& items, Test&& test) {
  items.removeIf([&](const T& item) { return !test(item); });
}

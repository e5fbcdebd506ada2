#pragma once
// A list of objects the list owns: clearing or destroying it frees them. The list moves and is
// never copied; a copy of the objects is made by whoever knows how to clone them.

#include <memory>
#include <utility>
#include <vector>

namespace glo {

template <typename T>
class Pointers_t : public std::vector<std::unique_ptr<T>> {
 public:
  Pointers_t() = default;
  Pointers_t(Pointers_t&&) noexcept = default;
  Pointers_t& operator=(Pointers_t&&) noexcept = default;
  Pointers_t(const Pointers_t&) = delete;
  Pointers_t& operator=(const Pointers_t&) = delete;

  // Frees every object and empties the list.
  void Clear() { this->clear(); }
  // Takes the object over.
  void Append(T* object) { this->emplace_back(object); }
  void Append(std::unique_ptr<T> object) { this->push_back(std::move(object)); }
};

}  // namespace glo

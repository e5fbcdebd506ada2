#pragma once
// The member kinds of the schema bindings' classes: an optional member (Optional_t), a repeated
// member (Vector_t), the holder of an abstract type chosen by xsi:type (Holder_t), the writers
// of optional and repeated members, and the binding of elements as they end (EarlyBinding_t).
//
// Folder trees and step repeats nest in the schemas without limit. Every optional or repeated
// member that is read, copied or written counts as one level of its class on the current
// thread; a class nested deeper than gcMaxNesting levels raises xml::Exception_t, so outside
// input can never exhaust the stack.

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Base.h"
#include "XML/XML_Dom.h"
#include "XML/XML_Exception.h"
#include "XML/XML_Tree.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace xml {

class IStream_t;

// The deepest a class may nest within itself.
inline constexpr unsigned gcMaxNesting = 64;

// Raises xml::Exception_t for a level beyond gcMaxNesting.
[[noreturn]] void NestingTooDeep();

// One level of T for as long as it lives.
template <typename T>
class Nesting_t {
 public:
  Nesting_t() {
    if (++depth() > gcMaxNesting) {
      --depth();
      NestingTooDeep();
    }
  }
  ~Nesting_t() { --depth(); }
  Nesting_t(const Nesting_t&) = delete;
  Nesting_t& operator=(const Nesting_t&) = delete;
  static unsigned Depth() { return depth(); }

 private:
  static unsigned& depth() {
    static thread_local unsigned levels = 0;
    return levels;
  }
};

// Where the value of an unknown optional member is reported.
inline constexpr const char* gcOptionalFile = "../GLO/GLO_Optional";
inline constexpr unsigned gcOptionalLine = 105;

template <typename T>
class Optional_t : public glo::Optional_t<T> {
  using Base_t = glo::Optional_t<T>;

 public:
  Optional_t() = default;
  Optional_t(const T& value) : Base_t(value) {}                 // NOLINT: a value is a known optional
  Optional_t(const std::optional<T>& other) : Base_t(other) {}  // NOLINT
  // Unknown for a null node, else the value read from the node.
  Optional_t(const Node_t* node, const IStream_t& stream) {
    if (!node) return;
    const Nesting_t<T> level;
    this->emplace(node, stream);
  }
  Optional_t(const Optional_t& other) : Base_t() { copyFrom(other); }
  Optional_t(Optional_t&&) = default;
  Optional_t& operator=(const Optional_t& other) {
    if (this != &other) {
      Optional_t copy(other);
      static_cast<Base_t&>(*this) = std::move(static_cast<Base_t&>(copy));
    }
    return *this;
  }
  Optional_t& operator=(Optional_t&&) = default;
  ~Optional_t() = default;

  bool IsValid() const { return this->has_value(); }
  // The value; an unknown one raises glo::Assert_t.
  const T& Value() const {
    glo::Assert(this->has_value(), gcOptionalFile, gcOptionalLine);
    return **this;
  }
  T& Value() {
    glo::Assert(this->has_value(), gcOptionalFile, gcOptionalLine);
    return **this;
  }
  void Value(const T& value) { *this = Optional_t(value); }
  // The other's value, or unknown when the other is.
  void Assign(const Optional_t& other) { *this = other; }
  void MakeUnknown() { this->reset(); }

 private:
  void copyFrom(const Optional_t& other) {
    if (!other.has_value()) return;
    const Nesting_t<T> level;
    this->emplace(*other);
  }
};

// The bindings of the elements of one parent bound as they ended, taken by the parent's
// Vector_t: all at once when it asks for exactly these elements, else one by one.
template <typename T>
class EarlyItems_t : public EarlyList_t {
 public:
  // The item of each bound node of `nodes`, in order (the failures left out).
  mutable std::vector<T> items;
  // Hands the items over when `wanted` are the nodes bound, none failed, and none taken.
  bool TakeAll(const std::vector<const Node_t*>& wanted, std::vector<T>& into) const {
    if (mTaken || !failures.empty() || wanted != nodes) return false;
    into.swap(items);
    mTaken = true;
    return true;
  }
  // The item of one bound node (raising what its binding raised); taken in document order.
  T Take(const Node_t* node) const {
    glo::Assert(!mTaken, __FILE__, __LINE__);
    for (const auto& [failed, error] : failures)
      if (failed == node) std::rethrow_exception(error);
    while (mNode < nodes.size() && nodes[mNode] != node) {
      if (std::none_of(failures.begin(), failures.end(), [&](const auto& f) { return f.first == nodes[mNode]; }))
        ++mItem;
      ++mNode;
    }
    glo::Assert(mNode < nodes.size() && mItem < items.size(), __FILE__, __LINE__);
    ++mNode;
    return std::move(items[mItem++]);
  }

 private:
  mutable bool mTaken = false;
  mutable size_t mNode = 0;
  mutable size_t mItem = 0;
};

// Binds elements as T as they end.
template <typename T>
class EarlyBinding_t : public EarlyBindingBase_t {
 public:
  std::unique_ptr<EarlyList_t> NewList() const override { return std::make_unique<EarlyItems_t<T>>(); }
  void Bind(EarlyList_t& list, const Node_t* node, const IStream_t& stream) const override {
    auto& items = static_cast<EarlyItems_t<T>&>(list);
    items.nodes.push_back(node);
    try {
      const Nesting_t<T> level;
      items.items.emplace_back(node, stream);
    } catch (...) {
      items.failures.emplace_back(node, std::current_exception());
    }
  }
};

template <typename T>
class Vector_t : public std::vector<T> {
  using Base_t = std::vector<T>;

 public:
  Vector_t() = default;
  Vector_t(std::initializer_list<T> items) : Base_t(items) {}
  // One item read from each node, in the order of the list (or taken from the bindings made as
  // the elements ended).
  Vector_t(const std::vector<const Node_t*>& nodes, const IStream_t& stream) {
    const EarlyItems_t<T>* early = nodes.empty() ? nullptr : earlyItems(nodes.front());
    if (early && early->TakeAll(nodes, *this)) return;
    this->reserve(nodes.size());
    for (const Node_t* node : nodes) {
      if (const EarlyItems_t<T>* bound = earlyItems(node)) {
        this->push_back(bound->Take(node));
        continue;
      }
      const Nesting_t<T> level;
      this->emplace_back(node, stream);
    }
  }
  Vector_t(const Vector_t& other) : Base_t() {
    this->reserve(other.size());
    for (const T& item : other) {
      const Nesting_t<T> level;
      this->push_back(item);
    }
  }
  Vector_t(Vector_t&&) = default;
  Vector_t& operator=(const Vector_t& other) {
    if (this != &other) {
      Vector_t copy(other);
      this->swap(copy);
    }
    return *this;
  }
  Vector_t& operator=(Vector_t&&) = default;
  ~Vector_t() = default;

 private:
  static const EarlyItems_t<T>* earlyItems(const Node_t* node) {
    const EarlyList_t* list = node->Early();
    if (!list) return nullptr;
    const auto* items = dynamic_cast<const EarlyItems_t<T>*>(list);
    glo::Assert(items != nullptr, __FILE__, __LINE__);
    return items;
  }
};

// Writes a known optional as the element `name` of `parent`.
template <typename T>
void AttachOptional(DomElement_t& parent, const std::wstring& name, const Optional_t<T>& member) {
  if (!member.has_value()) return;
  const Nesting_t<T> level;
  member->AttachNodeTree(parent, name);
}

// Writes a known optional as the attribute `name` of `element`.
template <typename T>
void AttachOptionalAttribute(DomElement_t& element, const std::wstring& name, const Optional_t<T>& member) {
  if (member.has_value()) member->MakeAttributeNode(element, name);
}

// Writes each item, in order, as an element `name` of `parent`.
template <typename T>
void AttachEach(DomElement_t& parent, const std::wstring& name, const Vector_t<T>& member) {
  for (const T& item : member) {
    const Nesting_t<T> level;
    item.AttachNodeTree(parent, name);
  }
}

// The holder of one object of an abstract type Base (which has a pure `Base* Clone() const`):
// built from a pointer it keeps a clone, copies clone, and writing forwards to the object.
template <typename Base>
class Holder_t : public Element_t {
 public:
  // Keeps a clone of the object; the caller keeps the object.
  explicit Holder_t(const Base* object) {
    glo::Assert(object != nullptr, __FILE__, __LINE__);
    mObject.reset(object->Clone());
  }
  Holder_t(const Holder_t& other) : Element_t(other), mObject(other.mObject ? other.mObject->Clone() : nullptr) {}
  Holder_t& operator=(const Holder_t& other) {
    if (this != &other) mObject.reset(other.mObject ? other.mObject->Clone() : nullptr);
    return *this;
  }
  Holder_t(Holder_t&&) = default;
  Holder_t& operator=(Holder_t&&) = default;
  ~Holder_t() override = default;

  void AttachChildNodes(DomElement_t& element) const override {
    glo::Assert(mObject != nullptr, __FILE__, __LINE__);
    mObject->AttachChildNodes(element);
  }
  // The held object.
  const Base& Object() const {
    glo::Assert(mObject != nullptr, __FILE__, __LINE__);
    return *mObject;
  }

 protected:
  Holder_t() = default;
  // Takes the object over.
  void Hold(Base* object) { mObject.reset(object); }
  template <typename T>
  bool Holds() const {
    return mObject && typeid(*mObject) == typeid(T);
  }
  // The object as T; another class fails the assertion at the file and line given.
  template <typename T>
  const T& As(const char* file, unsigned line) const {
    glo::Assert(Holds<T>(), file, line);
    return static_cast<const T&>(*mObject);
  }

 private:
  std::unique_ptr<Base> mObject;
};

}  // namespace xml

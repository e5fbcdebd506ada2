#pragma once
// Bindings chosen at run time from an element's namespace and local name: the root element of a
// document and the elements of a schema's extension points. A binding knows its namespace, schema
// location and prefix, writes itself as a whole document or as a child, and records its schema
// location on the root element being written. An element whose namespace or name is not
// registered becomes an UnknownWildcard_t: read without error, left out when written again.

#include "XML/XML_Dom.h"
#include "XML/XML_Exception.h"
#include "XML/XML_Parser.h"
#include "XML/XML_Tree.h"
#include "XML/XML_Writer.h"

#include <memory>
#include <typeinfo>
#include <vector>

namespace xml {

class Wildcard_t;

// Shared ownership of a binding; Make gives the binding as the class asked for.
class WildcardPtr_t {
 public:
  WildcardPtr_t() = default;
  explicit WildcardPtr_t(std::shared_ptr<Wildcard_t> wildcard) : mWildcard(std::move(wildcard)) {}
  Wildcard_t* Get() const { return mWildcard.get(); }
  Wildcard_t* operator->() const;
  explicit operator bool() const { return mWildcard != nullptr; }
  // An empty pointer raises glo::Assert_t; another class raises std::bad_cast.
  template <typename T>
  T& Make() const;

 private:
  std::shared_ptr<Wildcard_t> mWildcard;
};

class Wildcard_t {
 public:
  // From a parsed element: its namespace and prefix, no schema location.
  explicit Wildcard_t(const Node_t* node);
  Wildcard_t(const OptXercesString_t& ns, const OptXercesString_t& schemaLocation, const OptXercesString_t& prefix);
  virtual ~Wildcard_t() = default;

  virtual XercesString_t LocalName() const = 0;
  // The binding as a whole document.
  virtual void Write(OStream_t& stream) const;
  // The same, its root naming the schemas of `streamed` too: the locations of parts that are
  // written into the text afterwards, past the bindings.
  void WriteWithLocations(OStream_t& stream, const SchemaLocations_t& streamed) const;
  // The binding as the last child of the parent.
  virtual void AttachNodeTree(DomElement_t& parent) const;
  virtual void AttachChildNodes(DomElement_t& element) const = 0;

  const OptXercesString_t& Namespace() const { return mNames->ns; }
  const OptXercesString_t& SchemaLocation() const { return mNames->schemaLocation; }
  const OptXercesString_t& Prefix() const { return mNames->prefix; }

 private:
  // Never null; shared by the bindings of a document's elements of one name (a track repeats its
  // extension in every point) and by copies.
  std::shared_ptr<const SharedNames_t> mNames;
};

template <typename T>
T& WildcardPtr_t::Make() const {
  glo::Assert(mWildcard != nullptr, "../XML/XML_WildcardPtr", 64);
  return dynamic_cast<T&>(*mWildcard);
}

class UnknownWildcard_t : public Wildcard_t {
 public:
  using Wildcard_t::Wildcard_t;
  XercesString_t LocalName() const override { return {}; }
  void Write(OStream_t&) const override {}
  void AttachNodeTree(DomElement_t&) const override {}
  void AttachChildNodes(DomElement_t&) const override {}
};

class WildcardFactoryBase_t {
 public:
  virtual ~WildcardFactoryBase_t() = default;
  virtual WildcardPtr_t Make(const Node_t* node, const IStream_t& stream) const = 0;
};

// Makes a T from the node and the stream.
template <typename T>
class WildcardFactory_t : public WildcardFactoryBase_t {
 public:
  WildcardPtr_t Make(const Node_t* node, const IStream_t& stream) const override {
    return WildcardPtr_t(std::make_shared<T>(node, stream));
  }
};

// Parses the stream (into a tree, XML_Tree.h) and binds its root element; the declared encoding
// goes to `encoding`.
WildcardPtr_t ReadWildcard(const IStream_t& stream, glo::Optional_t<uint32_t>& encoding);
// Binds one element through the stream's namespace table.
WildcardPtr_t BindWildcard(const IStream_t& stream, const Node_t* node);

// A parsed document: its root binding and its declared encoding.
class Document_t {
 public:
  // Parses and binds the stream's document. A failure raises its exception and keeps the
  // document read before.
  void Read(const IStream_t& stream);
  const WildcardPtr_t& Root() const { return mRoot; }
  const glo::Optional_t<uint32_t>& Encoding() const { return mEncoding; }

 private:
  WildcardPtr_t mRoot;
  glo::Optional_t<uint32_t> mEncoding;
};

// The elements of one extension point, in document order.
class Wildcards_t {
 public:
  Wildcards_t() = default;
  explicit Wildcards_t(std::vector<WildcardPtr_t> elements) : mElements(std::move(elements)) {}
  Wildcards_t(const Node_t* node, const IStream_t& stream);
  const std::vector<WildcardPtr_t>& Elements() const { return mElements; }
  void Elements(std::vector<WildcardPtr_t> elements) { mElements = std::move(elements); }
  void MakeWildcardNodes(DomElement_t& parent) const;

 private:
  std::vector<WildcardPtr_t> mElements;
};

// A copy of the first element of type T among the elements of an optional extension point (any
// class with a Wildcards member, the Extensions elements of the schemas); absent when the point
// is absent or holds no element of that type. Elements of other types are passed over.
template <typename T, typename Extensions>
glo::Optional_t<T> GetExtension(const glo::Optional_t<Extensions>& extensions) {
  if (!extensions) return {};
  for (const WildcardPtr_t& element : extensions->Wildcards.Elements())
    if (const T* found = dynamic_cast<const T*>(element.Get())) return *found;
  return {};
}

}  // namespace xml

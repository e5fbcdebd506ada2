#pragma once
// A parsed document as the schema bindings read it, built by the parser as it reads (no DOM):
// elements with their names, attributes and element children, and of each element what its
// first child is and, when that is text or a CDATA section, its text (the bindings read nothing
// else). The parser fills it as its DOM would hold the same document: adjacent text merges
// into one text, a CDATA section, a processing instruction, an element or an entity reference
// ends it, and what an entity reference holds sits below a node of its own. Each node is a few
// dozen bytes and every text is kept once, so a document takes a small part of its DOM's memory.

#include "GLO/GLO_Base.h"
#include "XML/XML_Exception.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace xml {

class Tree_t;

class Node_t {
 public:
  enum class Kind_t : uint8_t { eElement, eAttribute, eEntityReference };
  // What an element's first child is.
  enum class Content_t : uint8_t { eNone, eText, eCData, eOther };

  Kind_t Kind() const { return Kind_t(mNamesAndFlags & 3u); }
  bool IsElement() const { return Kind() == Kind_t::eElement; }
  // The qualified name; the namespace and the prefix are null when there is none, as the local
  // name is for an element read without namespaces.
  const char16_t* Name() const { return names()->qualified.c_str(); }
  const char16_t* NamespaceURI() const { return text(names()->ns); }
  const char16_t* Prefix() const { return text(names()->prefix); }
  const char16_t* LocalName() const { return text(names()->local); }
  // An element's attributes, then its elements and entity references, in document order.
  const Node_t* FirstChild() const { return mFirst; }
  const Node_t* NextSibling() const { return mNext; }
  Content_t FirstContent() const { return Content_t((mNamesAndFlags >> 2) & 3u); }
  // The text of a first child that is text or a CDATA section, or an attribute's value; null
  // for anything else.
  const char16_t* Text() const { return mText; }

 private:
  friend class Tree_t;
  // Aligned so that a node keeps its kind and content in the low bits of its names' address.
  struct alignas(16) Names_t {
    XercesString_t qualified;
    OptXercesString_t ns;
    OptXercesString_t prefix;
    OptXercesString_t local;
  };
  const Names_t* names() const { return reinterpret_cast<const Names_t*>(mNamesAndFlags & ~uintptr_t(15)); }
  static const char16_t* text(const OptXercesString_t& name) { return name.IsKnown() ? name.Value().c_str() : nullptr; }
  void set(Kind_t kind, const Names_t* names) {
    mNamesAndFlags = reinterpret_cast<uintptr_t>(names) | uintptr_t(kind) | (mNamesAndFlags & 12u);
  }
  void setContent(Content_t content) { mNamesAndFlags = (mNamesAndFlags & ~uintptr_t(12)) | (uintptr_t(content) << 2); }
  uintptr_t mNamesAndFlags = 0;  // the names, the kind (bits 0-1) and the first content (bits 2-3)
  const Node_t* mFirst = nullptr;
  const Node_t* mNext = nullptr;
  const char16_t* mText = nullptr;
};

class Tree_t : public glo::NonCopyable_t {
 public:
  Tree_t();
  ~Tree_t();
  // The root element (null before one is read).
  const Node_t* Root() const { return mRoot; }
  // Drops every node.
  void Clear();

  // Building, as the parser reads. Names and texts are copied; a null namespace, prefix or
  // local name is none (an empty namespace is none as well).
  void StartElement(const char16_t* ns, const char16_t* prefix, const char16_t* local, const char16_t* qualified);
  void Attribute(const char16_t* ns, const char16_t* prefix, const char16_t* local, const char16_t* qualified,
                 const char16_t* value);
  void EndElement();
  void Characters(const char16_t* text, size_t length, bool cdata);
  // A processing instruction or a kept comment: a child that is neither element nor text.
  void OtherContent();
  void StartEntityReference();
  void EndEntityReference();
  // Whether an element is open (the parser's content outside the root is not the tree's).
  bool InElement() const { return !mOpen.empty(); }

 private:
  struct Open_t {
    Node_t* node;
    Node_t* last;   // its last child so far
    bool textOpen;  // its first child is text that may still grow
  };
  Node_t* newNode(Node_t::Kind_t kind, const Node_t::Names_t* names);
  void append(Node_t* child);
  const Node_t::Names_t* names(const char16_t* ns, const char16_t* prefix, const char16_t* local,
                               const char16_t* qualified);
  const char16_t* keep(const char16_t* text, size_t length);
  // Ends the open first text of the innermost open node, if any.
  void closeText();

  std::vector<std::unique_ptr<Node_t[]>> mNodeBlocks;
  size_t mNodesInBlock = 0;
  std::vector<std::unique_ptr<char16_t[]>> mTextBlocks;
  size_t mTextLeft = 0;
  char16_t* mTextNext = nullptr;
  std::unordered_map<XercesString_t, std::unique_ptr<Node_t::Names_t>> mNames;
  XercesString_t mKey;  // the key being looked up (no allocation once it is long enough)
  // The values of namespace declarations, kept once each: an extension element repeats its
  // declaration in every point of a track.
  std::unordered_map<XercesString_t, const char16_t*> mDeclarations;
  std::vector<Open_t> mOpen;
  XercesString_t mPending;  // the first text of the innermost open node, while it grows
  const Node_t* mRoot = nullptr;
};

}  // namespace xml

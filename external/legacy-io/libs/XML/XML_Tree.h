#pragma once
// A parsed document as the schema bindings read it, built by the parser as it reads (no DOM):
// elements with their names, attributes and element children, and of each element what its
// first child is and, when that is text or a CDATA section, its text (the bindings read nothing
// else). The parser fills it as its DOM would hold the same document: adjacent text merges
// into one text, a CDATA section, a processing instruction, an element or an entity reference
// ends it, and what an entity reference holds sits below a node of its own. Each node is a few
// dozen bytes and every text is kept once, so a document takes a small part of its DOM's memory.
//
// Elements that a rule names (a repeated element of one type, as a track's points) are bound as
// they end, while the parser reads on: the binding goes into a list kept for the element's
// parent and the element's own children are dropped, so a long track never stands in the tree
// whole. Only an element whose ancestors are all of its namespace is bound early: its parent's
// binding, whatever reads it, then reads it as that type, and takes the binding from the list in
// its place (Vector_t). A binding that fails keeps its exception, raised when the parent takes it.

#include "GLO/GLO_Base.h"
#include "XML/XML_Exception.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace xml {

class IStream_t;
class Node_t;
class Tree_t;

// An element's namespace and prefix as the bindings keep them (XML_Wildcard.h): one copy for
// all elements of the same name in a document.
struct SharedNames_t {
  OptXercesString_t ns;
  OptXercesString_t schemaLocation;
  OptXercesString_t prefix;
};

// The bindings of the elements of one parent that were bound as they ended, in document order.
class EarlyList_t {
 public:
  virtual ~EarlyList_t() = default;
  // The elements bound or failed, in document order.
  std::vector<const Node_t*> nodes;
  // The elements whose binding failed, with what it raised.
  std::vector<std::pair<const Node_t*, std::exception_ptr>> failures;
};

// Binds an element of one type as it ends (XML_Binding.h: EarlyBinding_t).
class EarlyBindingBase_t {
 public:
  virtual ~EarlyBindingBase_t() = default;
  virtual std::unique_ptr<EarlyList_t> NewList() const = 0;
  // Appends the element's binding to the list, or its failure.
  virtual void Bind(EarlyList_t& list, const Node_t* node, const IStream_t& stream) const = 0;
};

// The element `local` of the namespace `ns` whose parent is `parent` of the same namespace is
// bound early by `binding`.
struct EarlyRule_t {
  XercesString_t ns;
  XercesString_t parent;
  XercesString_t local;
  const EarlyBindingBase_t* binding = nullptr;
};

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
  // The qualified name's length in UTF-16 units.
  size_t NameLength() const { return names()->qualified.size(); }
  const char16_t* NamespaceURI() const { return text(names()->ns); }
  const char16_t* Prefix() const { return text(names()->prefix); }
  const char16_t* LocalName() const { return text(names()->local); }
  // The same as views (empty for none).
  std::u16string_view NamespaceView() const { return view(names()->ns); }
  std::u16string_view LocalNameView() const { return view(names()->local); }
  // An element's attributes, then its elements and entity references, in document order.
  const Node_t* FirstChild() const { return mFirst; }
  const Node_t* NextSibling() const { return mNext; }
  Content_t FirstContent() const { return Content_t((mNamesAndFlags >> 2) & 3u); }
  // The text of a first child that is text or a CDATA section, or an attribute's value; null
  // for anything else.
  const char16_t* Text() const { return IsEarly() ? nullptr : mText; }
  // The namespace and prefix, made once for all nodes of the name.
  std::shared_ptr<const SharedNames_t> Shared() const;
  // For an element bound as it ended (its children dropped): the list its binding is in.
  const EarlyList_t* Early() const { return IsEarly() ? reinterpret_cast<const EarlyList_t*>(mText) : nullptr; }

 private:
  friend class Tree_t;
  // Aligned so that a node keeps its kind, content and early flag in the low bits of its names'
  // address.
  struct alignas(32) Names_t {
    XercesString_t qualified;
    OptXercesString_t ns;
    OptXercesString_t prefix;
    OptXercesString_t local;
    const XercesString_t* nsId = nullptr;  // the namespace kept once in the tree (null: none)
    bool early = false;                    // a rule may bind the element early
    // The rule found for the element below the parent of these names looked at last (null
    // parent: none looked at yet).
    mutable const Names_t* ruleParent = nullptr;
    mutable const EarlyBindingBase_t* rule = nullptr;
    mutable std::shared_ptr<const SharedNames_t> shared;
  };
  static constexpr uintptr_t kFlags = 31;
  static constexpr uintptr_t kEarly = 16;
  const Names_t* names() const { return reinterpret_cast<const Names_t*>(mNamesAndFlags & ~kFlags); }
  bool IsEarly() const { return (mNamesAndFlags & kEarly) != 0; }
  static const char16_t* text(const OptXercesString_t& name) { return name.IsKnown() ? name.Value().c_str() : nullptr; }
  static std::u16string_view view(const OptXercesString_t& name) {
    return name.IsKnown() ? std::u16string_view(name.Value()) : std::u16string_view();
  }
  void set(Kind_t kind, const Names_t* names) {
    mNamesAndFlags = reinterpret_cast<uintptr_t>(names) | uintptr_t(kind) | (mNamesAndFlags & (kFlags & ~3u));
  }
  void setContent(Content_t content) { mNamesAndFlags = (mNamesAndFlags & ~uintptr_t(12)) | (uintptr_t(content) << 2); }
  // the names, the kind (bits 0-1), the first content (bits 2-3) and the early flag (bit 4)
  uintptr_t mNamesAndFlags = 0;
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
  // How many nodes the tree holds.
  size_t NodeCount() const;
  // Drops every node (and the rules).
  void Clear();
  // The rules of elements bound as they end, with the stream their bindings read through (kept
  // by the caller while the tree is filled).
  void EarlyBindings(std::vector<EarlyRule_t> rules, const IStream_t* stream);

  // Building, as the parser reads. Names and texts are copied; a null namespace, prefix or
  // local name is none (an empty namespace is none as well).
  void StartElement(const char16_t* ns, const char16_t* prefix, const char16_t* local, const char16_t* qualified);
  // The same in two steps, for a parser that keeps the names of the elements it has met: the
  // names, kept once in the tree until it is cleared, and an element of those names.
  using Name_t = const void*;
  Name_t ElementName(const char16_t* ns, const char16_t* prefix, const char16_t* local, const char16_t* qualified);
  void StartElement(Name_t name);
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
  // Where the node and text stores stood.
  struct Mark_t {
    size_t nodeBlocks = 0;
    size_t nodesInBlock = 0;
    size_t textBlocks = 0;
    size_t textLeft = 0;
    char16_t* textNext = nullptr;
  };
  struct Open_t {
    Node_t* node = nullptr;
    Node_t* last = nullptr;                     // its last child so far
    bool textOpen = false;                      // its first child is text that may still grow
    bool pure = true;                           // it and its ancestors are of one namespace
    const EarlyBindingBase_t* early = nullptr;  // binds it as it ends
    Mark_t mark;                                // the stores just after the node, when bound early
  };
  Node_t* newNode(Node_t::Kind_t kind, const Node_t::Names_t* names);
  const EarlyBindingBase_t* earlyRule(const Node_t::Names_t& names, const Node_t::Names_t& parent) const;
  // Binds the element that has just ended into its parent's list and drops its children.
  void bindEarly(const Open_t& open, Node_t* parent);
  EarlyList_t& listOf(Node_t* parent, const EarlyBindingBase_t* binding);
  Mark_t mark() const;
  void rewind(const Mark_t& mark);
  void append(Node_t* child);
  const Node_t::Names_t* names(const char16_t* ns, const char16_t* prefix, const char16_t* local,
                               const char16_t* qualified);
  // Room for `units` units in the text store.
  char16_t* reserveText(size_t units);
  const char16_t* keep(const char16_t* text, size_t length);
  // The first text of the innermost open node, kept as it comes (adjacent parts merge): the
  // last text kept while it is open, its end unit written when it is closed.
  void openText(const char16_t* text, size_t length);
  void growText(const char16_t* text, size_t length);
  // Ends the open first text of the innermost open node, if any.
  void closeText();

  std::vector<std::unique_ptr<Node_t[]>> mNodeBlocks;
  size_t mNodesInBlock = 0;
  std::vector<std::unique_ptr<char16_t[]>> mTextBlocks;
  size_t mTextLeft = 0;
  char16_t* mTextNext = nullptr;
  // Blocks given back by a rewind, used again before new ones are made (text blocks of the
  // usual size only).
  std::vector<std::unique_ptr<Node_t[]>> mSpareNodeBlocks;
  std::vector<std::unique_ptr<char16_t[]>> mSpareTextBlocks;
  std::vector<size_t> mTextBlockSizes;
  std::unordered_map<XercesString_t, std::unique_ptr<Node_t::Names_t>> mNames;
  XercesString_t mKey;  // the key being looked up (no allocation once it is long enough)
  // The values of namespace declarations, kept once each (and never rewound): an extension
  // element repeats its declaration in every point of a track.
  std::unordered_set<XercesString_t> mDeclarations;
  const XercesString_t* mLastDeclaration = nullptr;  // the one kept last
  std::unordered_set<XercesString_t> mNamespaces;
  std::vector<EarlyRule_t> mRules;
  const IStream_t* mStream = nullptr;
  struct List_t {
    const Node_t* parent;
    const EarlyBindingBase_t* binding;
    std::unique_ptr<EarlyList_t> list;
  };
  std::vector<List_t> mLists;
  std::vector<Open_t> mOpen;
  char16_t* mPendingText = nullptr;  // the open text (see openText)
  size_t mPendingLength = 0;
  const Node_t* mRoot = nullptr;
};

}  // namespace xml

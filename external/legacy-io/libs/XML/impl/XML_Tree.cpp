#include "XML/XML_Tree.h"

#include "GLO/GLO_Assert.h"

#include <algorithm>
#include <cstring>

namespace xml {

namespace {

constexpr size_t kNodesPerBlock = 4096;
constexpr size_t kTextBlockUnits = 32768;
static_assert(sizeof(Node_t) == 32, "a node is four words");

}  // namespace

Tree_t::Tree_t() = default;
Tree_t::~Tree_t() = default;

void Tree_t::Clear() {
  mNodeBlocks.clear();
  mNodesInBlock = 0;
  mTextBlocks.clear();
  mTextLeft = 0;
  mTextNext = nullptr;
  mNames.clear();
  mDeclarations.clear();
  mOpen.clear();
  mPending.clear();
  mRoot = nullptr;
}

Node_t* Tree_t::newNode(Node_t::Kind_t kind, const Node_t::Names_t* names) {
  if (mNodeBlocks.empty() || mNodesInBlock == kNodesPerBlock) {
    mNodeBlocks.push_back(std::make_unique<Node_t[]>(kNodesPerBlock));
    mNodesInBlock = 0;
  }
  Node_t* node = &mNodeBlocks.back()[mNodesInBlock++];
  node->set(kind, names);
  return node;
}

void Tree_t::append(Node_t* child) {
  Open_t& parent = mOpen.back();
  if (parent.last) parent.last->mNext = child;
  else parent.node->mFirst = child;
  parent.last = child;
}

const Node_t::Names_t* Tree_t::names(const char16_t* ns, const char16_t* prefix, const char16_t* local,
                                     const char16_t* qualified) {
  // One entry per namespace and qualified name (the rest follows from them).
  mKey.clear();
  if (ns) mKey += ns;
  mKey += u'\x1';
  if (!local) mKey += u'\x1';  // read without namespaces
  mKey += qualified;
  const auto found = mNames.find(mKey);
  if (found != mNames.end()) return found->second.get();
  auto entry = std::make_unique<Node_t::Names_t>();
  entry->qualified = qualified;
  if (ns && *ns) entry->ns = OptXercesString_t(ns);
  if (prefix && *prefix) entry->prefix = OptXercesString_t(prefix);
  if (local) entry->local = OptXercesString_t(local);
  return mNames.emplace(mKey, std::move(entry)).first->second.get();
}

const char16_t* Tree_t::keep(const char16_t* text, size_t length) {
  const size_t units = length + 1;
  if (units > mTextLeft) {
    const size_t size = std::max(units, kTextBlockUnits);
    mTextBlocks.push_back(std::make_unique<char16_t[]>(size));
    mTextNext = mTextBlocks.back().get();
    mTextLeft = size;
  }
  char16_t* kept = mTextNext;
  std::memcpy(kept, text, length * sizeof(char16_t));
  kept[length] = 0;
  mTextNext += units;
  mTextLeft -= units;
  return kept;
}

void Tree_t::closeText() {
  if (mOpen.empty() || !mOpen.back().textOpen) return;
  Open_t& open = mOpen.back();
  open.node->mText = keep(mPending.data(), mPending.size());
  open.textOpen = false;
  mPending.clear();
}

void Tree_t::StartElement(const char16_t* ns, const char16_t* prefix, const char16_t* local,
                          const char16_t* qualified) {
  Node_t* element = newNode(Node_t::Kind_t::eElement, names(ns, prefix, local, qualified));
  if (mOpen.empty()) {
    mRoot = element;
  } else {
    closeText();
    Open_t& parent = mOpen.back();
    if (parent.node->FirstContent() == Node_t::Content_t::eNone) parent.node->setContent(Node_t::Content_t::eOther);
    append(element);
  }
  mOpen.push_back(Open_t{element, nullptr, false});
}

void Tree_t::Attribute(const char16_t* ns, const char16_t* prefix, const char16_t* local, const char16_t* qualified,
                       const char16_t* value) {
  glo::Assert(!mOpen.empty(), __FILE__, __LINE__);
  Node_t* attribute = newNode(Node_t::Kind_t::eAttribute, names(ns, prefix, local, qualified));
  const XercesString_t text = value ? XercesString_t(value) : XercesString_t();
  const XercesString_t name(qualified);
  if (name == u"xmlns" || name.rfind(u"xmlns:", 0) == 0) {
    const char16_t*& kept = mDeclarations[text];
    if (!kept) kept = keep(text.data(), text.size());
    attribute->mText = kept;
  } else {
    attribute->mText = keep(text.data(), text.size());
  }
  append(attribute);
}

void Tree_t::EndElement() {
  closeText();
  if (!mOpen.empty()) mOpen.pop_back();
}

void Tree_t::Characters(const char16_t* text, size_t length, bool cdata) {
  if (mOpen.empty()) return;
  Open_t& open = mOpen.back();
  Node_t& node = *open.node;
  if (!cdata && open.textOpen) {
    mPending.append(text, length);
    return;
  }
  closeText();
  if (node.FirstContent() != Node_t::Content_t::eNone) return;  // a later child: never read
  if (cdata) {
    node.setContent(Node_t::Content_t::eCData);
    node.mText = keep(text, length);
  } else {
    node.setContent(Node_t::Content_t::eText);
    mPending.assign(text, length);
    open.textOpen = true;
  }
}

void Tree_t::OtherContent() {
  if (mOpen.empty()) return;
  closeText();
  Node_t& node = *mOpen.back().node;
  if (node.FirstContent() == Node_t::Content_t::eNone) node.setContent(Node_t::Content_t::eOther);
}

void Tree_t::StartEntityReference() {
  if (mOpen.empty()) return;
  OtherContent();
  Node_t* reference = newNode(Node_t::Kind_t::eEntityReference, names(nullptr, nullptr, nullptr, u"#entity"));
  append(reference);
  mOpen.push_back(Open_t{reference, nullptr, false});
}

void Tree_t::EndEntityReference() {
  if (mOpen.empty() || mOpen.back().node->Kind() != Node_t::Kind_t::eEntityReference) return;
  closeText();
  mOpen.pop_back();
}

}  // namespace xml

#include "XML/XML_Tree.h"

#include "GLO/GLO_Assert.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace xml {

namespace {

constexpr size_t kNodesPerBlock = 4096;
constexpr size_t kTextBlockUnits = 32768;
static_assert(sizeof(Node_t) == 32, "a node is four words");

}  // namespace

std::shared_ptr<const SharedNames_t> Node_t::Shared() const {
  const Names_t* entry = names();
  if (!entry->shared)
    entry->shared = std::make_shared<const SharedNames_t>(
        SharedNames_t{OptXercesString_t(NamespaceURI()), OptXercesString_t(), OptXercesString_t(Prefix())});
  return entry->shared;
}

Tree_t::Tree_t() = default;
Tree_t::~Tree_t() = default;

void Tree_t::Clear() {
  mLists.clear();
  mNodeBlocks.clear();
  mNodesInBlock = 0;
  mTextBlocks.clear();
  mTextBlockSizes.clear();
  mTextLeft = 0;
  mTextNext = nullptr;
  mSpareNodeBlocks.clear();
  mSpareTextBlocks.clear();
  mNames.clear();
  mDeclarations.clear();
  mLastDeclaration = nullptr;
  mNamespaces.clear();
  mRules.clear();
  mStream = nullptr;
  mOpen.clear();
  mPendingText = nullptr;
  mPendingLength = 0;
  mRoot = nullptr;
}

size_t Tree_t::NodeCount() const {
  return mNodeBlocks.empty() ? 0 : (mNodeBlocks.size() - 1) * kNodesPerBlock + mNodesInBlock;
}

void Tree_t::EarlyBindings(std::vector<EarlyRule_t> rules, const IStream_t* stream) {
  mRules = std::move(rules);
  mStream = stream;
  // Names seen before are looked at again.
  for (auto& [key, names] : mNames) {
    names->ruleParent = nullptr;
    names->rule = nullptr;
  }
  for (auto& [key, names] : mNames)
    for (const EarlyRule_t& rule : mRules)
      if (names->ns.IsKnown() && names->local.IsKnown() && rule.ns == names->ns.Value() &&
          rule.local == names->local.Value())
        names->early = true;
}

Node_t* Tree_t::newNode(Node_t::Kind_t kind, const Node_t::Names_t* names) {
  if (mNodeBlocks.empty() || mNodesInBlock == kNodesPerBlock) {
    if (mSpareNodeBlocks.empty()) {
      mNodeBlocks.push_back(std::make_unique<Node_t[]>(kNodesPerBlock));
    } else {
      mNodeBlocks.push_back(std::move(mSpareNodeBlocks.back()));
      mSpareNodeBlocks.pop_back();
    }
    mNodesInBlock = 0;
  }
  Node_t* node = &mNodeBlocks.back()[mNodesInBlock++];
  *node = Node_t();  // a block used again holds old nodes
  node->set(kind, names);
  return node;
}

Tree_t::Mark_t Tree_t::mark() const {
  return Mark_t{mNodeBlocks.size(), mNodesInBlock, mTextBlocks.size(), mTextLeft, mTextNext};
}

void Tree_t::rewind(const Mark_t& mark) {
  while (mNodeBlocks.size() > mark.nodeBlocks) {
    mSpareNodeBlocks.push_back(std::move(mNodeBlocks.back()));
    mNodeBlocks.pop_back();
  }
  mNodesInBlock = mark.nodesInBlock;
  while (mTextBlocks.size() > mark.textBlocks) {
    if (mTextBlockSizes.back() == kTextBlockUnits) mSpareTextBlocks.push_back(std::move(mTextBlocks.back()));
    mTextBlocks.pop_back();
    mTextBlockSizes.pop_back();
  }
  mTextLeft = mark.textLeft;
  mTextNext = mark.textNext;
}

const EarlyBindingBase_t* Tree_t::earlyRule(const Node_t::Names_t& names, const Node_t::Names_t& parent) const {
  if (!parent.local.IsKnown()) return nullptr;
  // A track's points all have the same parent names: the rules are gone through once.
  if (names.ruleParent == &parent) return names.rule;
  const EarlyBindingBase_t* found = nullptr;
  for (const EarlyRule_t& rule : mRules)
    if (rule.ns == names.ns.Value() && rule.local == names.local.Value() && rule.parent == parent.local.Value()) {
      found = rule.binding;
      break;
    }
  names.ruleParent = &parent;
  names.rule = found;
  return found;
}

EarlyList_t& Tree_t::listOf(Node_t* parent, const EarlyBindingBase_t* binding) {
  for (auto list = mLists.rbegin(); list != mLists.rend(); ++list)
    if (list->parent == parent && list->binding == binding) return *list->list;
  mLists.push_back(List_t{parent, binding, binding->NewList()});
  return *mLists.back().list;
}

void Tree_t::bindEarly(const Open_t& open, Node_t* parent) {
  EarlyList_t& list = listOf(parent, open.early);
  open.early->Bind(list, open.node, *mStream);
  // The element's attributes, children and texts are the last things made.
  rewind(open.mark);
  open.node->mFirst = nullptr;
  open.node->mText = reinterpret_cast<const char16_t*>(&list);
  open.node->mNamesAndFlags |= Node_t::kEarly;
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
  if (ns && *ns) {
    entry->ns = OptXercesString_t(ns);
    entry->nsId = &*mNamespaces.emplace(ns).first;
  }
  if (prefix && *prefix) entry->prefix = OptXercesString_t(prefix);
  if (local) entry->local = OptXercesString_t(local);
  if (entry->ns.IsKnown() && entry->local.IsKnown())
    for (const EarlyRule_t& rule : mRules)
      if (rule.ns == entry->ns.Value() && rule.local == entry->local.Value()) entry->early = true;
  return mNames.emplace(mKey, std::move(entry)).first->second.get();
}

char16_t* Tree_t::reserveText(size_t units) {
  if (units > mTextLeft) {
    const size_t size = std::max(units, kTextBlockUnits);
    if (size == kTextBlockUnits && !mSpareTextBlocks.empty()) {
      mTextBlocks.push_back(std::move(mSpareTextBlocks.back()));
      mSpareTextBlocks.pop_back();
    } else {
      mTextBlocks.push_back(std::make_unique<char16_t[]>(size));
    }
    mTextBlockSizes.push_back(size);
    mTextNext = mTextBlocks.back().get();
    mTextLeft = size;
  }
  char16_t* kept = mTextNext;
  mTextNext += units;
  mTextLeft -= units;
  return kept;
}

const char16_t* Tree_t::keep(const char16_t* text, size_t length) {
  char16_t* kept = reserveText(length + 1);
  std::memcpy(kept, text, length * sizeof(char16_t));
  kept[length] = 0;
  return kept;
}

void Tree_t::openText(const char16_t* text, size_t length) {
  mPendingText = reserveText(length + 1);
  std::memcpy(mPendingText, text, length * sizeof(char16_t));
  mPendingLength = length;
}

void Tree_t::growText(const char16_t* text, size_t length) {
  if (length <= mTextLeft) {
    // The open text is the last one kept: it grows where it is, its end unit moving along.
    std::memcpy(mPendingText + mPendingLength, text, length * sizeof(char16_t));
    mTextNext += length;
    mTextLeft -= length;
  } else {
    // It moves with room to double, so that a long text in many parts is copied a few times, not
    // once for every part; what it does not use goes back to the store.
    const size_t units = mPendingLength + length + 1;
    const size_t room = std::max(units, 2 * mPendingLength);
    char16_t* moved = reserveText(room);
    mTextNext -= room - units;
    mTextLeft += room - units;
    std::memcpy(moved, mPendingText, mPendingLength * sizeof(char16_t));
    std::memcpy(moved + mPendingLength, text, length * sizeof(char16_t));
    mPendingText = moved;
  }
  mPendingLength += length;
}

void Tree_t::closeText() {
  if (mOpen.empty() || !mOpen.back().textOpen) return;
  Open_t& open = mOpen.back();
  mPendingText[mPendingLength] = 0;
  open.node->mText = mPendingText;
  open.textOpen = false;
  mPendingText = nullptr;
  mPendingLength = 0;
}

void Tree_t::StartElement(const char16_t* ns, const char16_t* prefix, const char16_t* local,
                          const char16_t* qualified) {
  StartElement(ElementName(ns, prefix, local, qualified));
}

Tree_t::Name_t Tree_t::ElementName(const char16_t* ns, const char16_t* prefix, const char16_t* local,
                                   const char16_t* qualified) {
  return names(ns, prefix, local, qualified);
}

void Tree_t::StartElement(Name_t name) {
  const auto* elementNames = static_cast<const Node_t::Names_t*>(name);
  Node_t* element = newNode(Node_t::Kind_t::eElement, elementNames);
  Open_t open;
  open.node = element;
  if (mOpen.empty()) {
    mRoot = element;
  } else {
    closeText();
    Open_t& parent = mOpen.back();
    if (parent.node->FirstContent() == Node_t::Content_t::eNone) parent.node->setContent(Node_t::Content_t::eOther);
    append(element);
    const Node_t::Names_t* parentNames = parent.node->names();
    open.pure = parent.pure && parentNames->nsId == elementNames->nsId;
    if (open.pure && elementNames->early && parent.node->IsElement()) {
      open.early = earlyRule(*elementNames, *parentNames);
      if (open.early) open.mark = mark();
    }
  }
  mOpen.push_back(open);
}

void Tree_t::Attribute(const char16_t* ns, const char16_t* prefix, const char16_t* local, const char16_t* qualified,
                       const char16_t* value) {
  glo::Assert(!mOpen.empty(), __FILE__, __LINE__);
  Node_t* attribute = newNode(Node_t::Kind_t::eAttribute, names(ns, prefix, local, qualified));
  const std::u16string_view text = value ? std::u16string_view(value) : std::u16string_view();
  const std::u16string_view name(qualified);
  if (name == u"xmlns" || name.substr(0, 6) == u"xmlns:") {
    // An extension repeats the same declaration in every point.
    if (!mLastDeclaration || mLastDeclaration->size() != text.size() ||
        std::memcmp(mLastDeclaration->data(), text.data(), text.size() * sizeof(char16_t)) != 0)
      mLastDeclaration = &*mDeclarations.emplace(text).first;
    attribute->mText = mLastDeclaration->c_str();
  } else {
    attribute->mText = keep(text.data(), text.size());
  }
  append(attribute);
}

void Tree_t::EndElement() {
  closeText();
  if (mOpen.empty()) return;
  const Open_t open = mOpen.back();
  mOpen.pop_back();
  if (open.early && !mOpen.empty()) bindEarly(open, mOpen.back().node);
}

void Tree_t::Characters(const char16_t* text, size_t length, bool cdata) {
  if (mOpen.empty()) return;
  Open_t& open = mOpen.back();
  Node_t& node = *open.node;
  if (!cdata && open.textOpen) {
    growText(text, length);
    return;
  }
  closeText();
  if (node.FirstContent() != Node_t::Content_t::eNone) return;  // a later child: never read
  if (cdata) {
    node.setContent(Node_t::Content_t::eCData);
    node.mText = keep(text, length);
  } else {
    node.setContent(Node_t::Content_t::eText);
    openText(text, length);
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
  Open_t open;
  open.node = reference;
  mOpen.push_back(open);
}

void Tree_t::EndEntityReference() {
  if (mOpen.empty() || mOpen.back().node->Kind() != Node_t::Kind_t::eEntityReference) return;
  closeText();
  mOpen.pop_back();
}

}  // namespace xml

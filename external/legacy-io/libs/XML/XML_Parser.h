#pragma once
// Reading XML: input streams (a local file, bytes in memory, a schema resource of the program)
// that carry a namespace table naming the schema of each namespace, a load-and-save DOM parser
// that validates against those schemas, and the reader that holds the parsed document.
//
// The parser never fetches anything by itself: every external resource it asks for (an external
// DTD or entity, a schema named by a document's schema-location hints or imported by a schema)
// is answered with empty input, default entity resolution is off, schema-location hints are not
// followed, and the security manager caps entity expansion. A DOCTYPE with an internal subset is
// still read, unless the input stream refuses any DOCTYPE. Schemas come only from the table,
// loaded from the program's resources. Inputs are capped in size and in shape (the limits of
// external/xml-limits, counted from the bytes as the parser reads them; an entity's markup counts
// against the DOCTYPE's share, so the capped expansions add few elements; the document's size,
// each attribute value and each text capped as well), and the memory
// manager's budget holds for everything else. Whatever the parser throws leaves as one of this layer's exceptions:
// a document beyond a limit or the budget as xml::ParseException_t.

#include "GLO/GLO_Base.h"
#include "XML/XML_Dom.h"
#include "XML/XML_Exception.h"
#include "XML/XML_Lib.h"
#include "XML/XML_Tree.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xercesc_3_2 {
class DOMLSInput;
class DOMLSParser;
class SecurityManager;
class XMLGrammarPool;
}  // namespace xercesc_3_2

namespace xml {

class WildcardFactoryBase_t;

struct Classes_t {
  // (resource group, resource path): the schema among the program's resources.
  std::pair<const wchar_t*, const wchar_t*> schemaLocation{nullptr, nullptr};
  // The bindings that may stand for a root element of the namespace, by local name.
  std::map<XercesString_t, std::shared_ptr<WildcardFactoryBase_t>> factories;
  // The elements bound as they end (XML_Tree.h), by the local names of parent and element.
  std::map<std::pair<XercesString_t, XercesString_t>, std::shared_ptr<EarlyBindingBase_t>> early;
};

// Namespace URI ("" for elements without namespace) to its schema and bindings.
using NamespaceTable_t = std::map<XercesString_t, Classes_t>;

// The second form of the table: (namespace URI, schema location) in the order the schemas are to
// be loaded (a schema that imports another namespace comes after it). No namespace twice.
class NamespaceList_t {
 public:
  using Location_t = std::pair<const wchar_t*, const wchar_t*>;
  using Entry_t = std::pair<XercesString_t, Location_t>;
  NamespaceList_t() = default;
  NamespaceList_t(std::initializer_list<Entry_t> entries);
  // Appends the entry; false (and nothing changes) when the namespace is already listed.
  bool Add(const XercesString_t& ns, const Location_t& location);
  const std::vector<Entry_t>& Entries() const { return mEntries; }
  bool empty() const { return mEntries.empty(); }

 private:
  std::vector<Entry_t> mEntries;
};

// The largest document read, from a file, from memory or from any input a caller gives.
inline constexpr uint64_t gcMaxDocumentBytes = 512ull * 1024 * 1024;
// The longest attribute value and the longest text (between two tags, CDATA included), comment,
// processing instruction or literal of a DOCTYPE: a name, a note or a number of a track takes
// some bytes, the longest text of a real document some kilobytes; this leaves a thousand times
// that and is as long as libxml2 lets a value or a text be.
inline constexpr uint64_t gcMaxValueBytes = 10'000'000;
// The most entity expansions one document may make.
inline constexpr uint64_t gcEntityExpansionLimit = 100000;
// The shape of the largest document read. A track of a million points (eleven days in
// one-second points) with position, heart rate, cadence and speed holds 13 million elements;
// attributes per element and depth are those of every XML reader here.
inline constexpr uint64_t gcMaxElements = 20'000'000;
inline constexpr uint64_t gcMaxAttributes = 10'000'000;

class DomErrorHandler_t;
class LSResourceResolver_t;
class TreeParser_t;

class LSParser_t : public glo::NonCopyable_t {
 public:
  enum ValScheme_t { eValNever = 0, eValAlways = 1, eValAuto = 2 };
  LSParser_t();
  ~LSParser_t();
  void Reset();
  void SetDoNamespaces(bool on);
  void SetValidationScheme(int scheme);
  // Validates against the table's schemas (loaded in key order) or the list's (in its own order);
  // each set is loaded and checked once while the platform stays initialised.
  void SetSchemaValidation(const NamespaceTable_t& table);
  void SetSchemaValidation(const NamespaceList_t& list);
  void SetFeature(const XercesString_t& name, bool value);
  void SetProperty(const XercesString_t& name, void* value);
  // The parsed document, owned by the caller. An error in the document raises
  // xml::ParseException_t with the error's text, file, line and column; so does a document
  // without a root element.
  xercesc::DOMDocument* Parse(xercesc::DOMLSInput* input);
  // The same parse with the same errors, the elements going into the tree instead of the
  // document (which keeps only what the XML declaration says); a document without a root element
  // raises xml::ParseException_t as well.
  xercesc::DOMDocument* Parse(xercesc::DOMLSInput* input, Tree_t& tree);
  // Forgets the error of an earlier parse.
  void ClearError();

 private:
  // A feature or property set by the caller, set again on a parser that replaces this one.
  struct Setting_t {
    XercesString_t name;
    bool feature;
    bool value;
    void* property;
  };
  // A parser with the layer's settings and the caller's, validating against the grammars.
  TreeParser_t* createParser(xercesc::XMLGrammarPool* grammars);
  xercesc::DOMDocument* parse(xercesc::DOMLSInput* input, Tree_t* tree);
  void remember(const XercesString_t& name, bool feature, bool value, void* property);
  // The schemas come from the platform's cache, loaded and checked the first time they are
  // asked for; the parser is replaced by one that uses them.
  void loadSchemas(const std::vector<NamespaceList_t::Entry_t>& entries);
  std::unique_ptr<xercesc::XMLGrammarPool> makeGrammars(const std::vector<NamespaceList_t::Entry_t>& entries);
  Lib_t mLib;
  std::unique_ptr<DomErrorHandler_t> mErrorHandler;
  std::unique_ptr<LSResourceResolver_t> mResolver;
  std::unique_ptr<xercesc::SecurityManager> mSecurity;
  std::vector<Setting_t> mSettings;
  xercesc::XMLGrammarPool* mGrammars = nullptr;  // the platform's
  TreeParser_t* mParser = nullptr;
};

class IStream_t : public glo::NonCopyable_t {
 public:
  explicit IStream_t(const NamespaceTable_t& table) : mTable(table) {}
  virtual ~IStream_t();
  virtual xercesc::DOMLSInput* InputSource() const = 0;
  // Adds the entries whose namespace is not there yet.
  void AddNamespaces(const NamespaceTable_t& table);
  const NamespaceTable_t& Namespaces() const { return mTable; }
  // Whether a document with a DOCTYPE declaration is refused (it is read by default).
  void RefuseDoctype(bool refuse) { mRefuseDoctype = refuse; }
  bool RefusesDoctype() const { return mRefuseDoctype; }
  // The table's binding for an element of the namespace (empty: none) and local name, or null
  // when the table has none. The last few answers are kept: an extension point repeats the
  // same element in every point of a track.
  const WildcardFactoryBase_t* Factory(std::u16string_view ns, std::u16string_view local) const;

 protected:
  Lib_t mLib;
  NamespaceTable_t mTable;
  bool mRefuseDoctype = false;
  xercesc::DOMLSInput* mInput = nullptr;  // owned

 private:
  struct Found_t {
    XercesString_t ns;
    XercesString_t local;
    const WildcardFactoryBase_t* factory;
  };
  mutable SpinLock_t mFoundLock;
  mutable std::vector<Found_t> mFound;
};

class IFileStream_t : public IStream_t {
 public:
  IFileStream_t(const std::wstring& path, const NamespaceTable_t& table);
  xercesc::DOMLSInput* InputSource() const override { return mInput; }
};

// A whole document in memory (a private copy); errors name it "String Stream".
class IStringStream_t : public IStream_t {
 public:
  IStringStream_t(const std::string& bytes, const NamespaceTable_t& table);
  ~IStringStream_t() override;
  xercesc::DOMLSInput* InputSource() const override { return mInput; }

 private:
  uint8_t* mOwnedBuffer = nullptr;
};

// The text of a schema resource of the program.
class IResourceStream_t : public IStringStream_t {
 public:
  explicit IResourceStream_t(const std::pair<const wchar_t*, const wchar_t*>& location);
};

class Reader_t : public glo::NonCopyable_t {
 public:
  // Parses the stream's input at once, validating against its table (and refusing a DOCTYPE
  // when the stream says so).
  explicit Reader_t(const IStream_t& stream);
  Reader_t(xercesc::DOMLSInput* input, const NamespaceTable_t& table);
  Reader_t(xercesc::DOMLSInput* input, const NamespaceList_t& list);
  // Drops the current document and parses another input with the same parser.
  void Read(xercesc::DOMLSInput* input, const NamespaceTable_t& table);
  void Read(xercesc::DOMLSInput* input, const NamespaceList_t& list);
  DomElement_t Node() const;
  DomDocument_t& Document() { return mDocument; }
  glo::Optional_t<uint32_t> Encoding() const { return mDocument.Encoding(); }
  // Hands the document over; the caller owns it.
  xercesc::DOMDocument* Reset();

 private:
  template <typename Namespaces>
  void doRead(xercesc::DOMLSInput* input, const Namespaces& namespaces);
  LSParser_t mParser;
  bool mRefuseDoctype = false;
  DomDocument_t mDocument;
};

// Reads as Reader_t does (the same settings, validation, limits and errors) into a tree for the
// bindings instead of a DOM.
class TreeReader_t : public glo::NonCopyable_t {
 public:
  explicit TreeReader_t(const IStream_t& stream);
  // The root element.
  const Node_t* Node() const { return mTree.Root(); }
  const Tree_t& Tree() const { return mTree; }
  // The string encoding named in the XML declaration, as Reader_t::Encoding.
  const glo::Optional_t<uint32_t>& Encoding() const { return mEncoding; }

 private:
  LSParser_t mParser;
  Tree_t mTree;
  glo::Optional_t<uint32_t> mEncoding;
};

}  // namespace xml

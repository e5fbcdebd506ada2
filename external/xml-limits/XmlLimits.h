#pragma once
// The shape of an XML document, counted from its bytes before (or while) a parser reads it, so
// that a document too large in shape is refused in time linear in its size: both parsers we use
// spend time growing with the square of the attributes of one element (each new attribute is
// compared with every earlier one), and memory with every element and attribute they keep.
//
// The counter reads the markup, not the content: start and end tags, attributes (one for each
// '=' of a tag outside its values), comments, CDATA sections, processing instructions and the
// DOCTYPE with its internal subset. There the attribute definitions of ATTLIST declarations and
// the markup a literal may carry (its '=', '<', '#' and inner quotes) count against the
// attributes of one element, since defaults and entities add them to elements without any bytes
// in a tag. The length of each attribute value is capped as well, and so is each run of character
// data (the text between two tags with the CDATA sections in it, a comment, a processing
// instruction, a literal of the DOCTYPE), and the document's own size. Documents in UTF-16 and UTF-32
// (by their first bytes) are read unit by unit; a declared encoding in which the markup
// characters are not their ASCII bytes (UTF-7, EBCDIC, ISO-2022) is refused, as the counter
// could not see the markup.
//
// Plain C++ (both the Qt side and the legacy layer use it).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace xmllimits {

struct Limits {
  // A real element carries a handful of attributes (the root of a description its namespace
  // declarations, a dozen at most): 64 is far above any document we read, and low enough that
  // the parsers' duplicate check stays linear in the document's size.
  uint32_t attributesPerElement = 64;
  // Descriptions hold tens to a few thousand elements, manifests a few per file.
  uint64_t elementsPerDocument = 250'000;
  uint64_t attributesPerDocument = 250'000;
  // As deep as libxml2 nests, and as long as it lets a value or a text be, without its "huge"
  // option.
  uint32_t depth = 256;
  uint64_t valueBytes = 10'000'000;
  uint64_t textBytes = 10'000'000;
  // The bytes of the whole document; 0: no limit of the counter's own (its reader checks).
  uint64_t documentBytes = 0;
};

class Counter {
 public:
  explicit Counter(Limits limits = {}) : mLimits(limits) {}

  // Counts the next bytes of the document; false from the first byte that passes a limit on
  // (the later calls count nothing more).
  bool feed(const char* data, size_t size);
  bool feed(std::string_view bytes) { return feed(bytes.data(), bytes.size()); }
  bool exceeded() const { return !mMessage.empty(); }
  // What passed which limit ("an element with more than 64 attributes"); empty while within.
  const std::string& message() const { return mMessage; }
  uint64_t elements() const { return mElements; }
  uint64_t attributes() const { return mAttributes; }

 private:
  enum class State {
    Text,
    Open,            // after '<'
    Bang,            // after "<!": a comment, CDATA or DOCTYPE
    Comment,         // after "<!--"
    CData,           // after "<![CDATA["
    Instruction,     // after "<?"
    EndTag,          // after "</"
    StartTag,        // inside a start tag, outside values
    Value,           // inside an attribute value
    Doctype,         // inside "<!DOCTYPE", outside the internal subset
    DoctypeLiteral,  // a quoted literal of the DOCTYPE outside the subset
    Subset,          // inside the internal subset, between declarations
    SubsetOpen,      // after '<' in the subset
    SubsetDecl,      // inside a markup declaration of the subset
    SubsetLiteral,   // a quoted literal of a declaration
    SubsetComment,   // a comment in the subset
    SubsetPI,        // a processing instruction in the subset
    Other,           // a "<!" declaration we do not know: to its '>'
  };
  void detectWidth();
  void consume(const char* data, size_t size);
  void consumeBytes(const char* p, const char* end);
  const char* wholeTags(const char* p, const char* end);
  void remember(const char* from, const char* to);
  void unit(uint32_t c);
  void bang(uint32_t c);
  void subsetOpen(uint32_t c);
  void subsetDecl(uint32_t c);
  void fail(const std::string& message);
  void addElement();
  void addAttribute();
  void addSubsetWeight();
  void declarationEnded();
  // A start or end tag begins: the text before it has ended.
  void tagBegins() { mTextBytes = 0; }
  // `bytes` more of the current text; false (failed) past the limit.
  bool addText(uint64_t bytes);
  // One more unit of a comment, processing instruction or literal (mRunBytes, started at 0 with
  // it), against `limit`.
  void addRun(uint64_t limit, const char* what);

  Limits mLimits;
  State mState = State::Text;
  std::string mMessage;
  // The first bytes, until their width and order are known.
  std::string mHead;
  bool mHeadDone = false;
  uint32_t mWidth = 1;
  bool mBigEndian = false;
  uint32_t mPending = 0;  // bytes of the current unit so far
  uint32_t mUnitValue = 0;
  // The document's first characters: the XML declaration is read for its encoding.
  bool mAtStart = true;
  bool mDeclarationCandidate = false;
  bool mInDeclaration = false;
  std::string mDeclaration;
  std::string mMarkup;  // the characters after "<!" or "<" in the subset so far
  uint32_t mQuote = 0;
  uint32_t mPrevious = 0;
  uint32_t mPrevious2 = 0;
  uint32_t mElementAttributes = 0;
  uint64_t mValueBytes = 0;
  uint64_t mTextBytes = 0;  // of the text since the last tag
  uint64_t mRunBytes = 0;   // of the comment, instruction or literal being read
  uint64_t mDocumentBytes = 0;
  uint64_t mElements = 0;
  uint64_t mAttributes = 0;
  uint64_t mSubsetWeight = 0;
  uint32_t mDepth = 0;
  bool mReadingName = false;
  bool mAttlist = false;
  bool mHash = false;
};

// Whether the whole document stays within the limits; the reason in `message` when not.
bool withinLimits(std::string_view document, const Limits& limits, std::string* message = nullptr);

}  // namespace xmllimits

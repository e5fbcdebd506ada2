#include "external/xml-limits/XmlLimits.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xmllimits {

namespace {

bool isLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isNameStart(uint32_t c) { return isLetter(c) || c == '_' || c == ':' || c >= 0x80; }
bool isSpace(uint32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isQuote(uint32_t c) { return c == '"' || c == '\''; }

// The first byte in [p, end) that is one of `Bytes`, or `end`. Tags and the text between them
// are mostly shorter than a call to memchr costs: sixteen bytes are looked at in one step.
template <char... Bytes>
const char* findAny(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits = (_mm_cmpeq_epi8(block, _mm_set1_epi8(Bytes)) | ...);
    if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
#endif
  while (p < end && ((*p != Bytes) && ...)) ++p;
  return p;
}

std::string upper(std::string text) {
  for (char& c : text) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
  return text;
}

// The encoding an XML declaration names ("" when it names none).
std::string declaredEncoding(const std::string& declaration) {
  const size_t at = declaration.find("encoding");
  if (at == std::string::npos) return {};
  size_t i = at + std::strlen("encoding");
  while (i < declaration.size() && isSpace(uint8_t(declaration[i]))) ++i;
  if (i >= declaration.size() || declaration[i] != '=') return {};
  ++i;
  while (i < declaration.size() && isSpace(uint8_t(declaration[i]))) ++i;
  if (i >= declaration.size() || !isQuote(uint8_t(declaration[i]))) return {};
  const char quote = declaration[i++];
  const size_t end = declaration.find(quote, i);
  return end == std::string::npos ? declaration.substr(i) : declaration.substr(i, end - i);
}

// Encodings of one-byte units in which every markup character is its ASCII byte and no byte of
// another character is one (the trailing bytes of the Asian double-byte sets lie above them).
bool byteEncodingKeepsMarkup(const std::string& name) {
  static const std::array<const char*, 22> kPrefixes = {
      "UTF-8",      "UTF8", "US-ASCII", "ASCII", "ISO-8859-", "ISO8859-",  "ISO_8859-", "LATIN",
      "WINDOWS-12", "CP12", "CP437",    "CP850", "SHIFT_JIS", "SHIFT-JIS", "SJIS",      "EUC-",
      "GB2312",     "GBK",  "GB18030",  "BIG5",  "KOI8-",     "TIS-620"};
  const std::string n = upper(name);
  return std::any_of(kPrefixes.begin(), kPrefixes.end(), [&](const char* prefix) { return n.rfind(prefix, 0) == 0; });
}

bool wideEncoding(const std::string& name) {
  const std::string n = upper(name);
  for (const char* prefix : {"UTF-16", "UTF16", "UCS-2", "UCS2", "UTF-32", "UTF32", "UCS-4", "UCS4", "ISO-10646-UCS"})
    if (n.rfind(prefix, 0) == 0) return true;
  return false;
}

}  // namespace

void Counter::fail(const std::string& message) {
  if (mMessage.empty()) mMessage = message;
}

void Counter::addElement() {
  mElementAttributes = 0;
  if (++mElements > mLimits.elementsPerDocument)
    fail("a document with more than " + std::to_string(mLimits.elementsPerDocument) + " elements");
}

void Counter::addAttribute() {
  if (++mElementAttributes > mLimits.attributesPerElement)
    fail("an element with more than " + std::to_string(mLimits.attributesPerElement) + " attributes");
  else if (++mAttributes > mLimits.attributesPerDocument)
    fail("a document with more than " + std::to_string(mLimits.attributesPerDocument) + " attributes");
}

bool Counter::addText(uint64_t bytes) {
  if ((mTextBytes += bytes) <= mLimits.textBytes) return true;
  fail("a text of more than " + std::to_string(mLimits.textBytes) + " bytes");
  return false;
}

void Counter::addRun(uint64_t limit, const char* what) {
  if ((mRunBytes += mWidth) > limit) fail(std::string(what) + " of more than " + std::to_string(limit) + " bytes");
}

void Counter::addSubsetWeight() {
  if (++mSubsetWeight > mLimits.attributesPerElement)
    fail("a DOCTYPE that declares more than " + std::to_string(mLimits.attributesPerElement) +
         " attributes or entity markup");
}

void Counter::declarationEnded() {
  mInDeclaration = false;
  // "xml" and a blank: the XML declaration, else some other processing instruction.
  if (mDeclaration.size() < 4 || mDeclaration.compare(0, 3, "xml") != 0 || !isSpace(uint8_t(mDeclaration[3]))) return;
  const std::string encoding = declaredEncoding(mDeclaration);
  if (encoding.empty()) return;
  if (mWidth == 1 ? !byteEncodingKeepsMarkup(encoding) : !wideEncoding(encoding))
    fail("a document in the encoding \"" + encoding.substr(0, 40) + "\"");
}

// Appendix F of XML 1.0: the width and order of the units from the first four bytes.
void Counter::detectWidth() {
  const auto b = [this](size_t i) { return i < mHead.size() ? uint8_t(mHead[i]) : 0x100u; };
  size_t skip = 0;
  if (b(0) == 0 && b(1) == 0 && b(2) == 0 && b(3) == 0x3C) mWidth = 4, mBigEndian = true;
  else if (b(0) == 0x3C && b(1) == 0 && b(2) == 0 && b(3) == 0) mWidth = 4;
  else if (b(0) == 0 && b(1) == 0 && b(2) == 0xFE && b(3) == 0xFF) mWidth = 4, mBigEndian = true, skip = 4;
  else if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0 && b(3) == 0) mWidth = 4, skip = 4;
  else if (b(0) == 0xFE && b(1) == 0xFF) mWidth = 2, mBigEndian = true, skip = 2;
  else if (b(0) == 0xFF && b(1) == 0xFE) mWidth = 2, skip = 2;
  else if (b(0) == 0 && b(1) == 0x3C) mWidth = 2, mBigEndian = true;
  else if (b(0) == 0x3C && b(1) == 0 && b(2) != 0) mWidth = 2;
  else if (b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) skip = 3;
  else if (b(0) == 0x4C && b(1) == 0x6F && b(2) == 0xA7 && b(3) == 0x94) fail("a document in EBCDIC");
  mHeadDone = true;
  const std::string head = mHead.substr(std::min(skip, mHead.size()));
  mHead.clear();
  consume(head.data(), head.size());
}

bool Counter::feed(const char* data, size_t size) {
  if (exceeded()) return false;
  if (mLimits.documentBytes && (mDocumentBytes += size) > mLimits.documentBytes) {
    fail("a document of more than " + std::to_string(mLimits.documentBytes) + " bytes");
    return false;
  }
  if (!mHeadDone) {
    const size_t taken = std::min(size, 4 - mHead.size());
    mHead.append(data, taken);
    data += taken;
    size -= taken;
    if (mHead.size() < 4) return true;
    detectWidth();
  }
  consume(data, size);
  return !exceeded();
}

void Counter::consume(const char* data, size_t size) {
  if (mWidth == 1) {
    consumeBytes(data, data + size);
    return;
  }
  for (size_t i = 0; i < size && !exceeded(); ++i) {
    const uint32_t byte = uint8_t(data[i]);
    mUnitValue = mBigEndian ? (mUnitValue << 8) | byte : mUnitValue | (byte << (8 * mPending));
    if (++mPending < mWidth) continue;
    const uint32_t value = mUnitValue;
    mPending = 0;
    mUnitValue = 0;
    unit(value);
  }
}

// What the unit-by-unit reading remembers of the units [from, to): the last two.
void Counter::remember(const char* from, const char* to) {
  if (to - from >= 2) {
    mPrevious2 = uint8_t(to[-2]);
    mPrevious = uint8_t(to[-1]);
  } else if (to - from == 1) {
    mPrevious2 = mPrevious;
    mPrevious = uint8_t(to[-1]);
  }
}

// A document of one-byte units. Text, tags and values hold nearly all of its bytes: in those
// states the bytes that change nothing are passed over in runs, and the byte that ends a run is
// taken as unit() would take it; every other state goes unit by unit.
void Counter::consumeBytes(const char* p, const char* end) {
  const auto find = [end](const char* from, char c) {
    const void* at = std::memchr(from, c, size_t(end - from));
    return at ? static_cast<const char*>(at) : end;
  };
  while (p < end && !exceeded()) {
    if (mAtStart) {
      unit(uint8_t(*p++));
      continue;
    }
    const char* const from = p;
    switch (mState) {
      case State::Text:
        p = wholeTags(p, end);
        if (p == end) return;
        mState = State::Open;
        mPrevious2 = mPrevious;
        mPrevious = '<';
        ++p;
        break;
      case State::Open:
        if (*p == '/') {
          mState = State::EndTag;
          tagBegins();
          mDeclarationCandidate = false;
        } else if (isNameStart(uint8_t(*p))) {
          mState = State::StartTag;
          tagBegins();
          mDeclarationCandidate = false;
          addElement();
        } else {
          unit(uint8_t(*p++));
          break;
        }
        remember(p, p + 1);
        ++p;
        break;
      case State::EndTag:
        p = find(p, '>');
        if (p == end) {
          remember(from, p);
          return;
        }
        mState = State::Text;
        if (mDepth > 0) --mDepth;
        remember(from, ++p);
        break;
      case State::Value:
        p = find(p, char(mQuote));
        if ((mValueBytes += uint64_t(p - from)) > mLimits.valueBytes) {
          fail("an attribute value of more than " + std::to_string(mLimits.valueBytes) + " bytes");
          return;
        }
        if (p == end) {
          remember(from, p);
          return;
        }
        mState = State::StartTag;
        remember(from, ++p);
        break;
      case State::StartTag: {
        while (p < end && *p != '"' && *p != '\'' && *p != '=' && *p != '>') ++p;
        if (p == end) {
          remember(from, p);
          return;
        }
        const uint32_t previous = p > from ? uint8_t(p[-1]) : mPrevious;
        const char c = *p;
        if (c == '=') {
          addAttribute();
        } else if (c == '>') {
          mState = State::Text;
          if (previous != '/' && ++mDepth > mLimits.depth)
            fail("elements nested more than " + std::to_string(mLimits.depth) + " deep");
        } else {
          mQuote = uint8_t(c);
          mState = State::Value;
          mValueBytes = 0;
        }
        remember(from, ++p);
        break;
      }
      default: unit(uint8_t(*p++)); break;
    }
  }
}

// The tags that lie whole in [p, end), each counted at its '>', from text to text; returns the
// '<' of the first one it leaves to the states (one that passes a limit, runs past the end or is
// no start or end tag), or `end`. A tag is counted only once it is known to stay within every
// limit, so the states read a tag it leaves as if nothing had come before it.
const char* Counter::wholeTags(const char* p, const char* end) {
  const char* last = nullptr;  // the '>' of the last tag counted
  const char* open = p;
  for (;;) {
    open = findAny<'<'>(p, end);
    if (!addText(uint64_t(open - p))) return end;
    p = open;
    if (open + 1 >= end) break;
    const char* t = open + 1;
    if (*t == '/') {
      t = findAny<'>'>(t, end);
      if (t == end) break;
      if (mDepth > 0) --mDepth;
      mDeclarationCandidate = false;
    } else if (isNameStart(uint8_t(*t))) {
      if (mElements >= mLimits.elementsPerDocument) break;
      uint64_t attributes = 0;
      for (;;) {
        t = findAny<'"', '\'', '=', '>'>(t, end);
        if (t == end || *t == '>') break;
        if (*t == '=') {
          ++attributes;
          ++t;
          continue;
        }
        const char* const value = t + 1;
        const void* close = std::memchr(value, *t, size_t(end - value));
        if (!close || uint64_t(static_cast<const char*>(close) - value) > mLimits.valueBytes) {
          t = end;
          break;
        }
        t = static_cast<const char*>(close) + 1;
      }
      if (t == end || attributes > mLimits.attributesPerElement ||
          mAttributes + attributes > mLimits.attributesPerDocument)
        break;
      const bool closed = t[-1] == '/';
      if (!closed && mDepth >= mLimits.depth) break;
      ++mElements;
      mElementAttributes = uint32_t(attributes);
      mAttributes += attributes;
      if (!closed) ++mDepth;
      mDeclarationCandidate = false;
    } else {
      break;
    }
    last = t;
    p = t + 1;
    tagBegins();
  }
  if (last) {
    // As the states would have left them after that '>'.
    mPrevious2 = uint8_t(last[-1]);
    mPrevious = '>';
  }
  return open;
}

void Counter::bang(uint32_t c) {
  mMarkup.push_back(c < 0x80 ? char(c) : '?');
  if (mMarkup == "--") {
    mState = State::Comment;
    mRunBytes = 0;
    mPrevious = mPrevious2 = 0;
  } else if (mMarkup == "[CDATA[") {
    mState = State::CData;
    mPrevious = mPrevious2 = 0;
  } else if (mMarkup == "DOCTYPE") {
    mState = State::Doctype;
  } else if (std::string_view("--").rfind(mMarkup, 0) != 0 && std::string_view("[CDATA[").rfind(mMarkup, 0) != 0 &&
             std::string_view("DOCTYPE").rfind(mMarkup, 0) != 0) {
    mState = c == '>' ? State::Text : State::Other;
  }
}

void Counter::subsetOpen(uint32_t c) {
  if (mMarkup.empty() && c == '?') {
    mState = State::SubsetPI;
    mRunBytes = 0;
    mPrevious = 0;
    return;
  }
  if ((mMarkup.empty() && c == '!') || (mMarkup == "!" && c == '-')) {
    mMarkup.push_back(char(c));
    return;
  }
  if (mMarkup == "!-" && c == '-') {
    mState = State::SubsetComment;
    mRunBytes = 0;
    mPrevious = mPrevious2 = 0;
    return;
  }
  // "<!" and a name: a markup declaration, whose name is read on in that state.
  mState = State::SubsetDecl;
  mAttlist = false;
  mHash = false;
  mReadingName = mMarkup == "!" && isLetter(c);
  if (mReadingName) mMarkup.push_back(char(c));
  else subsetDecl(c);
}

void Counter::subsetDecl(uint32_t c) {
  if (mReadingName) {
    if (isLetter(c)) {
      mMarkup.push_back(char(c));
      return;
    }
    mReadingName = false;
    mAttlist = mMarkup == "!ATTLIST";
  }
  if (mHash) {
    mHash = false;
    if (mAttlist && (c == 'R' || c == 'I')) addSubsetWeight();  // #REQUIRED, #IMPLIED
  }
  if (isQuote(c)) {
    mQuote = c;
    mState = State::SubsetLiteral;
    mRunBytes = 0;
    if (mAttlist) addSubsetWeight();  // a default value
  } else if (c == '#') {
    mHash = true;
  } else if (c == '>') {
    mState = State::Subset;
  }
}

void Counter::unit(uint32_t c) {
  if (mAtStart) {
    if (c == 0xFEFF) return;  // the order mark of a wide document
    mAtStart = false;
    mDeclarationCandidate = c == '<';
  }
  const uint32_t previous = mPrevious;
  const uint32_t previous2 = mPrevious2;
  mPrevious2 = mPrevious;
  mPrevious = c;
  switch (mState) {
    case State::Text:
      if (c == '<') {
        mState = State::Open;
      } else {
        mDeclarationCandidate = false;
        addText(mWidth);
      }
      break;
    case State::Open:
      if (c == '!') {
        mState = State::Bang;
        mMarkup.clear();
      } else if (c == '?') {
        mState = State::Instruction;
        mInDeclaration = mDeclarationCandidate;
        mDeclaration.clear();
        mPrevious = 0;
        mRunBytes = 0;
      } else if (c == '/') {
        mState = State::EndTag;
        tagBegins();
      } else if (isNameStart(c)) {
        mState = State::StartTag;
        tagBegins();
        addElement();
      } else {
        mState = c == '<' ? State::Open : State::Text;  // no markup: the parser refuses it
      }
      mDeclarationCandidate = false;
      break;
    case State::Bang: bang(c); break;
    case State::Comment:
      if (c == '>' && previous == '-' && previous2 == '-') mState = State::Text;
      else addRun(mLimits.textBytes, "a comment");
      break;
    case State::CData:
      if (c == '>' && previous == ']' && previous2 == ']') mState = State::Text;
      else addText(mWidth);
      break;
    case State::Instruction:
      addRun(mLimits.textBytes, "a processing instruction");
      if (c == '>' && previous == '?') {
        mState = State::Text;
        if (mInDeclaration) declarationEnded();
      } else if (mInDeclaration) {
        if (mDeclaration.size() < 1024) mDeclaration.push_back(c < 0x80 ? char(c) : '?');
      }
      break;
    case State::EndTag:
      if (c == '>') {
        mState = State::Text;
        if (mDepth > 0) --mDepth;
      }
      break;
    case State::StartTag:
      if (isQuote(c)) {
        mQuote = c;
        mState = State::Value;
        mValueBytes = 0;
      } else if (c == '=') {
        addAttribute();
      } else if (c == '>') {
        mState = State::Text;
        if (previous != '/' && ++mDepth > mLimits.depth)
          fail("elements nested more than " + std::to_string(mLimits.depth) + " deep");
      }
      break;
    case State::Value:
      if (c == mQuote) mState = State::StartTag;
      else if ((mValueBytes += mWidth) > mLimits.valueBytes)
        fail("an attribute value of more than " + std::to_string(mLimits.valueBytes) + " bytes");
      break;
    case State::Doctype:
      if (isQuote(c)) {
        mQuote = c;
        mState = State::DoctypeLiteral;
        mRunBytes = 0;
      } else if (c == '[') {
        mState = State::Subset;
      } else if (c == '>') {
        mState = State::Text;
      }
      break;
    case State::DoctypeLiteral:
      if (c == mQuote) mState = State::Doctype;
      else addRun(mLimits.valueBytes, "a literal of the DOCTYPE");
      break;
    case State::Subset:
      if (c == '<') {
        mState = State::SubsetOpen;
        mMarkup.clear();
      } else if (c == ']') {
        mState = State::Doctype;
      }
      break;
    case State::SubsetOpen: subsetOpen(c); break;
    case State::SubsetDecl: subsetDecl(c); break;
    case State::SubsetLiteral:
      if (c == mQuote) {
        mState = State::SubsetDecl;
        break;
      }
      // An attribute's default is a value, an entity's text a text.
      addRun(mAttlist ? mLimits.valueBytes : mLimits.textBytes, "a literal of the DOCTYPE");
      if (c == '=' || c == '#' || c == '<' || isQuote(c)) addSubsetWeight();
      break;
    case State::SubsetComment:
      if (c == '>' && previous == '-' && previous2 == '-') mState = State::Subset;
      else addRun(mLimits.textBytes, "a comment");
      break;
    case State::SubsetPI:
      if (c == '>' && previous == '?') mState = State::Subset;
      else addRun(mLimits.textBytes, "a processing instruction");
      break;
    case State::Other:
      if (c == '>') mState = State::Text;
      break;
  }
}

bool withinLimits(std::string_view document, const Limits& limits, std::string* message) {
  Counter counter(limits);
  if (counter.feed(document)) return true;
  if (message) *message = counter.message();
  return false;
}

}  // namespace xmllimits

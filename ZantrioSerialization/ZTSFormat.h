#pragma once
// The binary settings form of watch apps.
//
//   [0xABCDABCD, u32 S, S bytes of string entries]   only when the tree holds a string
//   0xDA7ADA7A, u32 D, D bytes of records
//
// A string entry is u16 (UTF-8 length + 1), the text and a zero byte; a string record points at
// its entry by offset. Records stand breadth-first: the root, then the children of each
// container in the order the containers were written; containers carry only their count.

#include "ZantrioSerialization/ZTSErrors.h"
#include "ZantrioSerialization/ZTSValue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zts {

class ByteWriter;

inline constexpr std::uint32_t ZTSStringBlockSentinel = 0xABCDABCD;
inline constexpr std::uint32_t ZTSDataBlockSentinel = 0xDA7ADA7A;
// The longest text an entry can hold (its length field is the byte count + 1).
inline constexpr std::size_t kMaxStringBytes = 65534;
// Containers nest at most this deep; deeper files are refused.
inline constexpr std::size_t kMaxDepth = 256;

enum class ZTSTag : std::uint8_t {
  Null = 0,
  Integer = 1,
  Float = 2,
  String = 3,
  Array = 5,
  Bool = 9,
  Dictionary = 11,
  Long = 14,
  Double = 15,
};

// One record as read: its tag and payload.
struct ZTSObject {
  ZTSTag objectID = ZTSTag::Null;
  union {
    std::int32_t integer;
    float real32;
    std::uint32_t offset;  // String
    std::uint32_t count;   // Array (elements), Dictionary (pairs)
    bool boolean;
    std::uint64_t bits64;  // Long
    double real64;
  };
  ZTSObject() : bits64(0) {}

  bool isContainer() const { return objectID == ZTSTag::Array || objectID == ZTSTag::Dictionary; }
  // The number of records a container's children take.
  std::uint64_t childRecords() const {
    return objectID == ZTSTag::Dictionary ? 2 * std::uint64_t(count) : objectID == ZTSTag::Array ? count : 0;
  }
  // For logs: "ZTSArray: 2 children", "ZTSString: Offset 0" ...
  std::string description() const;
};

class ZTSStringBlock {
 public:
  // Collects the strings of a tree (depth first, each value before its members); fails with
  // ZTSErrorCode::unsupportedValue for a text that is not UTF-8 or longer than kMaxStringBytes.
  static ZTSExpected<ZTSStringBlock> withObject(const Value& root);
  // Reads string entries; a bad entry ends the reading, the entries before it stay.
  static ZTSStringBlock withData(std::span<const std::uint8_t> entries);

  bool empty() const { return mEntries.empty(); }
  std::optional<std::uint32_t> offsetOfString(std::string_view text) const;
  const std::string* stringWithOffset(std::uint32_t offset) const;
  // The entries' bytes in ascending offset order; empty when the block holds no string.
  Bytes serialize() const;
  void serializeInto(ByteWriter& w) const;
  // The byte count of the entries.
  std::uint64_t nextOffset() const { return mNextOffset; }

 private:
  struct Entry {
    std::uint64_t offset;
    std::string text;
    std::uint64_t hash;
  };
  friend struct ZTSDataBlock;
  // The offset of a text, added when new; nothing for a text the format cannot hold.
  std::optional<std::uint64_t> addString(const std::string& text);
  // The entry of a text, or null; `hash` is textHash(text).
  const Entry* findEntry(std::string_view text, std::uint64_t hash) const;
  void insertIntoTable(std::uint32_t entry);
  static std::uint64_t textHash(std::string_view text);

  std::vector<Entry> mEntries;  // ascending offsets
  // Open addressing over mEntries (entry index + 1; 0 is free), sized to a power of two and
  // kept at most half full: the writer looks up every text of the tree here.
  std::vector<std::uint32_t> mTable;
  std::uint64_t mNextOffset = 0;
};

struct ZTSDataBlock {
  // The records of a tree; collects its strings into `strings` on the way, in the order of
  // the string block.
  static std::optional<ZTSError> serializeObject(const Value& root, ZTSStringBlock& strings, Bytes& records);
  // Reads records into a tree.
  static ZTSExpected<Value> parseData(std::span<const std::uint8_t> records, const ZTSStringBlock* strings);
};

struct ZTSSerializer {
  static ZTSExpected<Bytes> serializeObject(const Value& root);
};

struct ZTSParser {
  static ZTSExpected<Value> parseData(std::span<const std::uint8_t> data);
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool isValidUtf8(std::string_view bytes);

}  // namespace zts

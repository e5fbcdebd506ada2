#include "ZantrioSerialization/ZTSFormat.h"

#include "ZantrioSerialization/ZTSByteStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zts {

namespace {

constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

std::optional<ZTSError> writeNumber(const Number& number, ByteWriter& w) {
  switch (number.kind()) {
    case Number::Kind::Char:
    case Number::Kind::UnsignedChar:
    case Number::Kind::Bool:
      w.appendInt8(std::uint8_t(ZTSTag::Bool));
      w.appendInt8(number.boolValue() ? 1 : 0);
      return std::nullopt;
    case Number::Kind::Short:
    case Number::Kind::Int:
    case Number::Kind::LongLong:
    case Number::Kind::UnsignedShort:
    case Number::Kind::UnsignedInt:
    case Number::Kind::UnsignedLongLong: {
      const std::int64_t v = number.int64Value();
      if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
        w.appendInt8(std::uint8_t(ZTSTag::Integer));
        w.appendInt32Big(std::uint32_t(std::int32_t(v)));
      } else {
        w.appendInt8(std::uint8_t(ZTSTag::Long));
        w.appendInt64Big(std::uint64_t(v));
      }
      return std::nullopt;
    }
    case Number::Kind::Float:
      w.appendInt8(std::uint8_t(ZTSTag::Float));
      w.appendFloatBig(number.floatValue());
      return std::nullopt;
    case Number::Kind::Double: {
      const double d = number.doubleValue();
      // A double that a float holds to within 1e-5 is written as a float.
      if (std::isfinite(d) && std::fabs(d - double(number.floatValue())) < 1e-5) {
        w.appendInt8(std::uint8_t(ZTSTag::Float));
        w.appendFloatBig(number.floatValue());
      } else {
        w.appendInt8(std::uint8_t(ZTSTag::Double));
        w.appendDoubleBig(d);
      }
      return std::nullopt;
    }
  }
  return ZTSError{ZTSErrorCode::unsupportedValue, {}};
}

std::optional<ZTSError> writeRecord(const Value& value, const ZTSStringBlock& strings, ByteWriter& w) {
  if (value.isString()) {
    const auto offset = strings.offsetOfString(value.asString());
    if (!offset) return ZTSError{ZTSErrorCode::cannotWrite, {}};
    w.appendInt8(std::uint8_t(ZTSTag::String));
    w.appendInt32Big(*offset);
  } else if (value.isArray() || value.isDictionary()) {
    const std::size_t count = value.isArray() ? value.asArray().size() : value.asDictionary().size();
    if (count > kMaxU32) return ZTSError{ZTSErrorCode::cannotWrite, {}};
    w.appendInt8(std::uint8_t(value.isArray() ? ZTSTag::Array : ZTSTag::Dictionary));
    w.appendInt32Big(std::uint32_t(count));
  } else if (value.isNull()) {
    w.appendInt8(std::uint8_t(ZTSTag::Null));
  } else {
    return writeNumber(value.asNumber(), w);
  }
  return std::nullopt;
}

std::optional<ZTSObject> readRecord(ByteReader& r, bool& unknownTag) {
  const auto tag = r.readUInt8();
  if (!tag) return std::nullopt;
  ZTSObject o;
  o.objectID = ZTSTag(*tag);
  switch (o.objectID) {
    case ZTSTag::Null:
      return o;
    case ZTSTag::Integer:
      if (const auto v = r.readInt32Big()) {
        o.integer = *v;
        return o;
      }
      return std::nullopt;
    case ZTSTag::Float:
      if (const auto v = r.readFloatBig()) {
        o.real32 = *v;
        return o;
      }
      return std::nullopt;
    case ZTSTag::String:
    case ZTSTag::Array:
    case ZTSTag::Dictionary:
      if (const auto v = r.readUInt32Big()) {
        o.count = *v;
        return o;
      }
      return std::nullopt;
    case ZTSTag::Bool:
      // A missing byte reads as false.
      o.boolean = r.readUInt8().value_or(0) != 0;
      return o;
    case ZTSTag::Long:
      if (const auto v = r.readInt64Big()) {
        o.bits64 = std::uint64_t(*v);
        return o;
      }
      return std::nullopt;
    case ZTSTag::Double:
      if (const auto v = r.readDoubleBig()) {
        o.real64 = *v;
        return o;
      }
      return std::nullopt;
  }
  unknownTag = true;
  return std::nullopt;
}

// The value of a record that is not a container; nothing for a string offset without entry.
std::optional<Value> scalarValue(const ZTSObject& o, const ZTSStringBlock* strings) {
  switch (o.objectID) {
    case ZTSTag::Null:
      return Value();
    case ZTSTag::Integer:
      return Value(Number::int32(o.integer));
    case ZTSTag::Float:
      return Value(Number::float32(o.real32));
    case ZTSTag::String: {
      const std::string* text = strings ? strings->stringWithOffset(o.offset) : nullptr;
      if (!text) return std::nullopt;
      return Value(*text);
    }
    case ZTSTag::Bool:
      return Value(Number::boolean(o.boolean));
    case ZTSTag::Long:
      return Value(Number::uint64(o.bits64));
    case ZTSTag::Double:
      return Value(Number::float64(o.real64));
    case ZTSTag::Array:
    case ZTSTag::Dictionary:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::string ZTSObject::description() const {
  switch (objectID) {
    case ZTSTag::Null:
      return "ZTSNull";
    case ZTSTag::Integer:
      return "ZTSInteger: " + std::to_string(integer);
    case ZTSTag::Float:
      return "ZTSFloat: " + std::to_string(real32);
    case ZTSTag::String:
      return "ZTSString: Offset " + std::to_string(offset);
    case ZTSTag::Array:
      return "ZTSArray: " + std::to_string(count) + " children";
    case ZTSTag::Bool:
      return std::string("ZTSBool: ") + (boolean ? "YES" : "NO");
    case ZTSTag::Dictionary:
      return "ZTSDictionary: " + std::to_string(count) + " children";
    case ZTSTag::Long:
      return "ZTSLong: " + std::to_string(bits64);
    case ZTSTag::Double:
      return "ZTSDouble: " + std::to_string(real64);
  }
  return "ZTSObject: tag " + std::to_string(int(objectID));
}

// ---- string block

bool isValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (std::size_t(end - p) <= n) return false;
    for (std::size_t i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += n + 1;
  }
  return true;
}

bool ZTSStringBlock::addString(const std::string& text) {
  if (mOffsets.count(text)) return true;
  if (text.size() > kMaxStringBytes || !isValidUtf8(text)) return false;
  mEntries.push_back({mNextOffset, text});
  mOffsets.emplace(mEntries.back().text, mNextOffset);
  mNextOffset += text.size() + 3;
  return true;
}

ZTSExpected<ZTSStringBlock> ZTSStringBlock::withObject(const Value& root) {
  ZTSStringBlock block;
  // Depth first, each value before its members, without recursion.
  std::vector<const Value*> stack{&root};
  while (!stack.empty()) {
    const Value* v = stack.back();
    stack.pop_back();
    if (v->isString()) {
      if (!block.addString(v->asString())) return ZTSErrorCode::unsupportedValue;
    } else if (v->isArray()) {
      const auto& a = v->asArray();
      for (auto it = a.rbegin(); it != a.rend(); ++it) stack.push_back(&*it);
    } else if (v->isDictionary()) {
      const auto& pairs = v->asDictionary().pairs();
      for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        stack.push_back(&it->second);
        stack.push_back(&it->first);
      }
    }
  }
  return block;
}

ZTSStringBlock ZTSStringBlock::withData(std::span<const std::uint8_t> entries) {
  ZTSStringBlock block;
  ByteReader r(entries);
  while (!r.atEnd()) {
    const std::size_t position = r.position();
    const auto length = r.readUInt16Big();
    if (!length) break;
    const auto bytes = r.readData(*length);
    if (!bytes) break;
    // The text ends at its zero byte; an entry without one is bad.
    const auto zero = std::find(bytes->begin(), bytes->end(), std::uint8_t(0));
    if (zero == bytes->end()) break;
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), std::size_t(zero - bytes->begin()));
    if (!isValidUtf8(text)) break;
    block.mEntries.push_back({position, std::string(text)});
    block.mNextOffset = r.position();
  }
  return block;
}

std::optional<std::uint32_t> ZTSStringBlock::offsetOfString(std::string_view text) const {
  const auto it = mOffsets.find(text);
  if (it == mOffsets.end() || it->second > kMaxU32) return std::nullopt;
  return std::uint32_t(it->second);
}

const std::string* ZTSStringBlock::stringWithOffset(std::uint32_t offset) const {
  const auto it = std::lower_bound(mEntries.begin(), mEntries.end(), std::uint64_t(offset),
                                   [](const Entry& e, std::uint64_t o) { return e.offset < o; });
  if (it == mEntries.end() || it->offset != offset) return nullptr;
  return &it->text;
}

Bytes ZTSStringBlock::serialize() const {
  Bytes out;
  out.reserve(std::size_t(mNextOffset));
  ByteWriter w(out);
  for (const Entry& e : mEntries) {
    w.appendInt16Big(std::uint16_t(e.text.size() + 1));
    w.append(e.text.data(), e.text.size());
    w.appendInt8(0);
  }
  return out;
}

// ---- data block

std::optional<ZTSError> ZTSDataBlock::serializeObject(const Value& root, const ZTSStringBlock& strings, Bytes& out) {
  ByteWriter w(out);
  // Breadth first: a queue of values whose records are still to be written.
  std::vector<const Value*> queue{&root};
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const Value* v = queue[head];
    if (auto error = writeRecord(*v, strings, w)) return error;
    if (v->isArray()) {
      for (const Value& element : v->asArray()) queue.push_back(&element);
    } else if (v->isDictionary()) {
      for (const auto& [key, value] : v->asDictionary()) {
        queue.push_back(&key);
        queue.push_back(&value);
      }
    }
  }
  return std::nullopt;
}

ZTSExpected<Value> ZTSDataBlock::parseData(std::span<const std::uint8_t> data, const ZTSStringBlock* strings) {
  // 1. Every record, in order. Each takes at least one byte, so the list never outgrows the input.
  std::vector<ZTSObject> records;
  ByteReader r(data);
  while (!r.atEnd()) {
    bool unknownTag = false;
    auto record = readRecord(r, unknownTag);
    if (!record) return unknownTag ? ZTSErrorCode::unsupportedValue : ZTSErrorCode::cannotRead;
    records.push_back(*record);
  }
  if (records.empty()) return ZTSErrorCode::cannotRead;

  // 2. Hand out children breadth-first: each container takes the next records it needs, or
  //    none when fewer remain. Children always stand after their container.
  const std::size_t n = records.size();
  std::vector<std::uint32_t> firstChild(n, 0);
  std::vector<bool> hasChildren(n, false);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> walk;  // record, depth
  if (records[0].isContainer()) walk.emplace_back(0, 1);
  std::size_t next = 1;
  for (std::size_t head = 0; head < walk.size(); ++head) {
    const auto [index, depth] = walk[head];
    const std::uint64_t need = records[index].childRecords();
    if (need > n - next) {
      // A dictionary that gets fewer children than its pairs need fails the read.
      if (records[index].objectID == ZTSTag::Dictionary) return ZTSErrorCode::cannotRead;
      continue;
    }
    firstChild[index] = std::uint32_t(next);
    hasChildren[index] = true;
    for (std::size_t c = next; c < next + need; ++c) {
      if (!records[c].isContainer()) continue;
      if (depth + 1 > kMaxDepth) return ZTSErrorCode::cannotRead;
      walk.emplace_back(std::uint32_t(c), depth + 1);
    }
    next += std::size_t(need);
  }

  // 3. Build the tree from the root down. Containers are sized before their children go in,
  //    so the places of unfinished children stay put.
  Value root;
  std::vector<std::pair<Value*, std::uint32_t>> pending;
  std::vector<Dictionary*> dictionaries;
  const auto place = [&](Value& target, std::uint32_t index) -> bool {
    const ZTSObject& o = records[index];
    if (o.objectID == ZTSTag::Array) {
      target = Value(Value::Array());
      if (hasChildren[index]) target.asArray().reserve(o.count);
      pending.emplace_back(&target, index);
      return true;
    }
    if (o.objectID == ZTSTag::Dictionary) {
      target = Value(Dictionary());
      target.asDictionary().pairs().reserve(o.count);
      pending.emplace_back(&target, index);
      return true;
    }
    auto value = scalarValue(o, strings);
    if (!value) return false;
    target = std::move(*value);
    return true;
  };
  if (!place(root, 0)) return ZTSErrorCode::cannotRead;
  while (!pending.empty()) {
    const auto [target, index] = pending.back();
    pending.pop_back();
    const ZTSObject& o = records[index];
    if (!hasChildren[index]) continue;
    const std::uint32_t first = firstChild[index];
    if (o.objectID == ZTSTag::Array) {
      auto& array = target->asArray();
      for (std::uint32_t i = 0; i < o.count; ++i) {
        array.emplace_back();
        if (!place(array.back(), first + i)) return ZTSErrorCode::cannotRead;
      }
    } else {
      auto& pairs = target->asDictionary().pairs();
      for (std::uint32_t i = 0; i < o.count; ++i) {
        pairs.emplace_back();
        if (!place(pairs.back().first, first + 2 * i) || !place(pairs.back().second, first + 2 * i + 1)) {
          return ZTSErrorCode::cannotRead;
        }
      }
      dictionaries.push_back(&target->asDictionary());
    }
  }
  // 4. A later equal key replaces an earlier one. Inner dictionaries first: merging moves the
  //    members of a dictionary, never the storage of one made before it.
  for (auto it = dictionaries.rbegin(); it != dictionaries.rend(); ++it) (*it)->removeDuplicateKeys();
  return root;
}

// ---- file

ZTSExpected<Bytes> ZTSSerializer::serializeObject(const Value& root) {
  auto strings = ZTSStringBlock::withObject(root);
  if (!strings) return strings.error();
  Bytes records;
  if (auto error = ZTSDataBlock::serializeObject(root, *strings, records)) return *error;
  if (strings->nextOffset() > kMaxU32 || records.size() > kMaxU32) return ZTSErrorCode::cannotWrite;

  Bytes out;
  out.reserve(std::size_t(strings->nextOffset()) + records.size() + 16);
  ByteWriter w(out);
  if (!strings->empty()) {
    const Bytes entries = strings->serialize();
    w.appendInt32Big(ZTSStringBlockSentinel);
    w.appendInt32Big(std::uint32_t(entries.size()));
    w.append(entries);
  }
  w.appendInt32Big(ZTSDataBlockSentinel);
  w.appendInt32Big(std::uint32_t(records.size()));
  w.append(records);
  return out;
}

ZTSExpected<Value> ZTSParser::parseData(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  auto word = r.readUInt32Big();
  if (!word) return ZTSErrorCode::cannotRead;
  std::optional<ZTSStringBlock> strings;
  if (*word == ZTSStringBlockSentinel) {
    const auto length = r.readUInt32Big();
    if (!length) return ZTSErrorCode::cannotRead;
    const auto entries = r.readData(*length);
    if (!entries) return ZTSErrorCode::cannotRead;
    strings = ZTSStringBlock::withData(*entries);
    word = r.readUInt32Big();
    if (!word) return ZTSErrorCode::cannotRead;
  }
  if (*word != ZTSDataBlockSentinel) return ZTSErrorCode::cannotRead;
  const auto length = r.readUInt32Big();
  if (!length) return ZTSErrorCode::cannotRead;
  const auto records = r.readData(*length);
  if (!records) return ZTSErrorCode::cannotRead;
  return ZTSDataBlock::parseData(*records, strings ? &*strings : nullptr);
}

}  // namespace zts

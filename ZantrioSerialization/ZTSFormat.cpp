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
        w.appendTagged32(std::uint8_t(ZTSTag::Integer), std::uint32_t(std::int32_t(v)));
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

// One record; `number` is a string's offset.
std::optional<ZTSError> writeRecord(const Value& value, std::uint32_t number, ByteWriter& w) {
  switch (value.storage().index()) {
    case 0:  // null
      w.appendInt8(std::uint8_t(ZTSTag::Null));
      return std::nullopt;
    case 1:  // string
      w.appendTagged32(std::uint8_t(ZTSTag::String), number);
      return std::nullopt;
    case 2: return writeNumber(value.asNumber(), w);
    case 3:
      if (value.asArray().size() > kMaxU32) return ZTSError{ZTSErrorCode::cannotWrite, {}};
      w.appendTagged32(std::uint8_t(ZTSTag::Array), std::uint32_t(value.asArray().size()));
      return std::nullopt;
    default:
      if (value.asDictionary().size() > kMaxU32) return ZTSError{ZTSErrorCode::cannotWrite, {}};
      w.appendTagged32(std::uint8_t(ZTSTag::Dictionary), std::uint32_t(value.asDictionary().size()));
      return std::nullopt;
  }
}

std::optional<ZTSObject> readRecord(ByteReader& r, bool& unknownTag) {
  const auto tag = r.readUInt8();
  if (!tag) return std::nullopt;
  ZTSObject o;
  o.objectID = ZTSTag(*tag);
  switch (o.objectID) {
    case ZTSTag::Null: return o;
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
    case ZTSTag::Null: return Value();
    case ZTSTag::Integer: return Value(Number::int32(o.integer));
    case ZTSTag::Float: return Value(Number::float32(o.real32));
    case ZTSTag::String: {
      const std::string* text = strings ? strings->stringWithOffset(o.offset) : nullptr;
      if (!text) return std::nullopt;
      return Value(*text);
    }
    case ZTSTag::Bool: return Value(Number::boolean(o.boolean));
    case ZTSTag::Long: return Value(Number::uint64(o.bits64));
    case ZTSTag::Double: return Value(Number::float64(o.real64));
    case ZTSTag::Array:
    case ZTSTag::Dictionary: break;
  }
  return std::nullopt;
}

}  // namespace

std::string ZTSObject::description() const {
  switch (objectID) {
    case ZTSTag::Null: return "ZTSNull";
    case ZTSTag::Integer: return "ZTSInteger: " + std::to_string(integer);
    case ZTSTag::Float: return "ZTSFloat: " + std::to_string(real32);
    case ZTSTag::String: return "ZTSString: Offset " + std::to_string(offset);
    case ZTSTag::Array: return "ZTSArray: " + std::to_string(count) + " children";
    case ZTSTag::Bool: return std::string("ZTSBool: ") + (boolean ? "YES" : "NO");
    case ZTSTag::Dictionary: return "ZTSDictionary: " + std::to_string(count) + " children";
    case ZTSTag::Long: return "ZTSLong: " + std::to_string(bits64);
    case ZTSTag::Double: return "ZTSDouble: " + std::to_string(real64);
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

std::uint64_t ZTSStringBlock::textHash(std::string_view text) {
  // FNV-1a, then a final mix so the low bits that pick the slot depend on every byte.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  return h ^ (h >> 32);
}

const ZTSStringBlock::Entry* ZTSStringBlock::findEntry(std::string_view text, std::uint64_t hash) const {
  if (mTable.empty()) return nullptr;
  const std::size_t mask = mTable.size() - 1;
  for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = mTable[i];
    if (slot == 0) return nullptr;
    const Entry& e = mEntries[slot - 1];
    if (e.hash == hash && e.text == text) return &e;
  }
}

void ZTSStringBlock::insertIntoTable(std::uint32_t entry) {
  if (2 * (mEntries.size() + 1) > mTable.size()) {
    mTable.assign(std::max<std::size_t>(64, mTable.size() * 2), 0);
    for (std::uint32_t e = 0; e < entry; ++e) insertIntoTable(e);
  }
  const std::size_t mask = mTable.size() - 1;
  std::size_t i = std::size_t(mEntries[entry].hash) & mask;
  while (mTable[i] != 0) i = (i + 1) & mask;
  mTable[i] = entry + 1;
}

std::optional<std::uint64_t> ZTSStringBlock::addString(const std::string& text) {
  const std::uint64_t hash = textHash(text);
  if (const Entry* known = findEntry(text, hash)) return known->offset;
  if (text.size() > kMaxStringBytes || !isValidUtf8(text)) return std::nullopt;
  const std::uint64_t offset = mNextOffset;
  mEntries.push_back({offset, text, hash});
  insertIntoTable(std::uint32_t(mEntries.size() - 1));
  mNextOffset += text.size() + 3;
  return offset;
}

ZTSExpected<ZTSStringBlock> ZTSStringBlock::withObject(const Value& root) {
  ZTSStringBlock block;
  Bytes records;
  if (auto error = ZTSDataBlock::serializeObject(root, block, records)) return *error;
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
    block.mEntries.push_back({position, std::string(text), 0});
    block.mNextOffset = r.position();
  }
  return block;
}

std::optional<std::uint32_t> ZTSStringBlock::offsetOfString(std::string_view text) const {
  const Entry* e = findEntry(text, textHash(text));
  if (!e || e->offset > kMaxU32) return std::nullopt;
  return std::uint32_t(e->offset);
}

const std::string* ZTSStringBlock::stringWithOffset(std::uint32_t offset) const {
  const auto it = std::lower_bound(mEntries.begin(), mEntries.end(), std::uint64_t(offset),
                                   [](const Entry& e, std::uint64_t o) { return e.offset < o; });
  if (it == mEntries.end() || it->offset != offset) return nullptr;
  return &it->text;
}

Bytes ZTSStringBlock::serialize() const {
  Bytes out;
  ByteWriter w(out);
  serializeInto(w);
  return out;
}

void ZTSStringBlock::serializeInto(ByteWriter& w) const {
  for (const Entry& e : mEntries) {
    w.appendInt16Big(std::uint16_t(e.text.size() + 1));
    w.append(e.text.data(), e.text.size());
    w.appendInt8(0);
  }
}

// ---- data block

namespace {

// The bytes a record takes, from its tag.
std::size_t recordSize(std::uint8_t tag) {
  switch (ZTSTag(tag)) {
    case ZTSTag::Null: return 1;
    case ZTSTag::Bool: return 2;
    case ZTSTag::Long:
    case ZTSTag::Double: return 9;
    default: return 5;
  }
}

}  // namespace

std::optional<ZTSError> ZTSDataBlock::serializeObject(const Value& root, ZTSStringBlock& strings, Bytes& records) {
  // One walk, depth first, so that strings get their offsets in the order of the string
  // block. Each container, when the walk reaches it, writes the records of all its members
  // into a segment of its own (a string's offset is filled in when the walk passes it). The
  // file's breadth-first order is then the segments in the order of a walk over the
  // containers alone, and the tree is read only once.
  struct Container {
    std::size_t begin, end;  // its segment in `segments`
    std::size_t firstChild;  // its containers among its members, in `childIds`
    std::size_t childCount;
  };
  struct Frame {
    const Value* container;
    std::size_t next;    // member index (dictionaries: key 2i, value 2i + 1)
    std::size_t cursor;  // that member's record in `segments`
    std::size_t childSlot;
  };
  Bytes segments;
  std::vector<Container> containers;
  std::vector<std::uint32_t> childIds;
  std::vector<Frame> frames;
  {
    ByteWriter w(segments);
    const auto memberOf = [](const Value& c, std::size_t i) -> const Value& {
      if (c.isArray()) return c.asArray()[i];
      const auto& pair = c.asDictionary().pairs()[i / 2];
      return i % 2 == 0 ? pair.first : pair.second;
    };
    const auto memberCount = [](const Value& c) {
      return c.isArray() ? c.asArray().size() : 2 * c.asDictionary().size();
    };
    const auto open = [&](const Value& c) -> std::optional<ZTSError> {
      Container plan{w.size(), 0, childIds.size(), 0};
      const std::size_t members = memberCount(c);
      for (std::size_t i = 0; i < members; ++i) {
        const Value& m = memberOf(c, i);
        if (m.isArray() || m.isDictionary()) ++plan.childCount;
        if (auto error = writeRecord(m, 0, w)) return error;
      }
      plan.end = w.size();
      if (containers.size() >= kMaxU32) return ZTSError{ZTSErrorCode::cannotWrite, {}};
      childIds.resize(childIds.size() + plan.childCount);
      frames.push_back({&c, 0, plan.begin, plan.firstChild});
      containers.push_back(plan);
      return std::nullopt;
    };

    if (root.isArray() || root.isDictionary()) {
      if (auto error = open(root)) return error;
    }
    while (!frames.empty()) {
      Frame& f = frames.back();
      const Value& c = *f.container;
      const std::size_t members = memberCount(c);
      const Value* descend = nullptr;
      while (f.next < members && !descend) {
        const Value& m = memberOf(c, f.next++);
        const std::size_t at = f.cursor;
        f.cursor += recordSize(segments[at]);
        if (m.isString()) {
          const auto offset = strings.addString(m.asString());
          if (!offset) return ZTSError{ZTSErrorCode::unsupportedValue, {}};
          if (*offset > kMaxU32) return ZTSError{ZTSErrorCode::cannotWrite, {}};
          w.patchInt32Big(at + 1, std::uint32_t(*offset));
        } else if (m.isArray() || m.isDictionary()) {
          childIds[f.childSlot++] = std::uint32_t(containers.size());
          descend = &m;
        }
      }
      if (!descend) {
        frames.pop_back();
      } else if (auto error = open(*descend)) {
        return error;
      }
    }
  }

  // The root's record, then the segments breadth-first.
  ByteWriter w(records);
  std::uint32_t rootOffset = 0;
  if (root.isString()) {
    const auto offset = strings.addString(root.asString());
    if (!offset) return ZTSError{ZTSErrorCode::unsupportedValue, {}};
    rootOffset = std::uint32_t(*offset);
  }
  if (auto error = writeRecord(root, rootOffset, w)) return error;
  if (containers.empty()) return std::nullopt;
  std::vector<std::uint32_t> queue{0};
  queue.reserve(containers.size());
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const Container& c = containers[queue[head]];
    w.append(std::span<const std::uint8_t>(segments.data() + c.begin, c.end - c.begin));
    queue.insert(queue.end(), childIds.begin() + std::ptrdiff_t(c.firstChild),
                 childIds.begin() + std::ptrdiff_t(c.firstChild + c.childCount));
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
  ZTSStringBlock strings;
  Bytes records;
  if (auto error = ZTSDataBlock::serializeObject(root, strings, records)) return *error;
  if (strings.nextOffset() > kMaxU32 || records.size() > kMaxU32) return ZTSErrorCode::cannotWrite;

  Bytes out;
  {
    out.reserve(std::size_t(strings.nextOffset()) + records.size() + 16);
    ByteWriter w(out);
    if (!strings.empty()) {
      w.appendInt32Big(ZTSStringBlockSentinel);
      w.appendInt32Big(std::uint32_t(strings.nextOffset()));
      strings.serializeInto(w);
    }
    w.appendInt32Big(ZTSDataBlockSentinel);
    w.appendInt32Big(std::uint32_t(records.size()));
    w.append(records);
  }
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

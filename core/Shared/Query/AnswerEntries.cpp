#include "core/Shared/Query/AnswerEntries.h"

#include "platform/Log.h"

#include <cstdint>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <limits>

namespace answer {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// The wire types of the protobuf encoding.
enum WireType : uint32_t {
  kVarint = 0,
  kFixed64 = 1,
  kLengthDelimited = 2,
  kStartGroup = 3,
  kEndGroup = 4,
  kFixed32 = 5
};

// The decoder's own nesting limit: deeper messages do not decode.
constexpr int kMaximumDepth = 100;

WireType wireTypeOf(const FieldDescriptor& field) {
  switch (field.type()) {
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
    case FieldDescriptor::TYPE_DOUBLE: return kFixed64;
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32:
    case FieldDescriptor::TYPE_FLOAT: return kFixed32;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE: return kLengthDelimited;
    case FieldDescriptor::TYPE_GROUP: return kStartGroup;
    default: return kVarint;
  }
}

// Walks the encoded fields of a message the way the decoder stores them, counting the entries.
class EntryCounter {
 public:
  explicit EntryCounter(qsizetype stopAfter) : mStopAfter(stopAfter) {}

  qsizetype entries() const { return mEntries; }
  bool pastLimit() const { return mEntries > mStopAfter; }

  // The fields from `p` to `end` of a message of `type` (null: fields nobody knows); within a
  // group, up to its end tag of `group`. False when the bytes are malformed.
  bool message(const char*& p, const char* end, const Descriptor* type, int depth, uint32_t group = 0) {
    if (depth > kMaximumDepth) return false;
    while (p < end && !pastLimit()) {
      uint64_t tag = 0;
      if (!varint(p, end, &tag) || tag > std::numeric_limits<uint32_t>::max()) return false;
      const auto number = uint32_t(tag >> 3);
      const auto wire = uint32_t(tag & 7);
      if (number == 0) return false;
      if (wire == kEndGroup) return group == number;
      const FieldDescriptor* field = type ? type->FindFieldByNumber(int(number)) : nullptr;
      // A packed list of a repeated number field: one entry per element.
      const bool packed = field && field->is_packable() && wire == kLengthDelimited;
      // A field sent with another wire type than its own is kept as one nobody knows.
      if (field && !packed && wireTypeOf(*field) != wire) field = nullptr;
      // Every element of a list, every message (each is an object of its own) and every field
      // nobody knows is an entry.
      if (!field || field->is_repeated() || field->message_type()) ++mEntries;
      if (!skipValue(p, end, wire, number, field, packed, depth)) return false;
    }
    return group == 0 || pastLimit();
  }

 private:
  static bool varint(const char*& p, const char* end, uint64_t* value) {
    uint64_t result = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
      const auto byte = uint8_t(*p++);
      result |= uint64_t(byte & 0x7f) << shift;
      if (!(byte & 0x80)) {
        *value = result;
        return true;
      }
    }
    return false;
  }

  static bool skip(const char*& p, const char* end, uint64_t bytes) {
    if (bytes > uint64_t(end - p)) return false;
    p += bytes;
    return true;
  }

  bool skipValue(const char*& p, const char* end, uint32_t wire, uint32_t number, const FieldDescriptor* field,
                 bool packed, int depth) {
    uint64_t value = 0;
    switch (wire) {
      case kVarint: return varint(p, end, &value);
      case kFixed64: return skip(p, end, 8);
      case kFixed32: return skip(p, end, 4);
      case kStartGroup: return message(p, end, field ? field->message_type() : nullptr, depth + 1, number);
      case kLengthDelimited: {
        if (!varint(p, end, &value) || value > uint64_t(end - p)) return false;
        const char* const valueEnd = p + value;
        if (packed) {
          // The first entry is counted with the field.
          mEntries += packedElements(*field, p, valueEnd) - 1;
        } else if (field && field->type() == FieldDescriptor::TYPE_MESSAGE) {
          const char* inner = p;
          if (!message(inner, valueEnd, field->message_type(), depth + 1)) return false;
        }
        p = valueEnd;
        return true;
      }
      default: return false;
    }
  }

  static qsizetype packedElements(const FieldDescriptor& field, const char* p, const char* end) {
    switch (wireTypeOf(field)) {
      case kFixed64: return (end - p) / 8;
      case kFixed32: return (end - p) / 4;
      default: {
        qsizetype elements = 0;
        for (; p < end; ++p) elements += (uint8_t(*p) & 0x80) ? 0 : 1;
        return elements;
      }
    }
  }

  const qsizetype mStopAfter;
  qsizetype mEntries = 0;
};

}  // namespace

qsizetype countProtoEntries(const QByteArray& data, const Descriptor& type, qsizetype stopAfter) {
  EntryCounter counter(stopAfter);
  const char* p = data.constData();
  if (!counter.message(p, p + data.size(), &type, 0)) return -1;
  return counter.entries();
}

ProtoDecoding decodeProto(const QByteArray& data, google::protobuf::Message& message, qsizetype maximumEntries) {
  if (data.size() > std::numeric_limits<int>::max()) return ProtoDecoding::Unparsable;
  const qsizetype entries = countProtoEntries(data, *message.GetDescriptor(), maximumEntries);
  if (entries > maximumEntries) {
    DLOG_WARN("Web answer {} of {} bytes refused: more than the {} entries read at most", message.GetTypeName(),
              data.size(), maximumEntries);
    return ProtoDecoding::TooManyEntries;
  }
  if (entries < 0) return ProtoDecoding::Unparsable;
  return message.ParseFromArray(data.constData(), int(data.size())) ? ProtoDecoding::Decoded
                                                                    : ProtoDecoding::Unparsable;
}

}  // namespace answer

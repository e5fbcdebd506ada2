#pragma once
// The entry points of the watch-app settings library: value trees, JSON, URL-encoded and plain
// text into the binary settings form, and the binary form back into a value tree or JSON.
// Stateless; any thread may call them. Failures carry a code of ZTSErrorDomain.

#include "ZantrioSerialization/ZTSErrors.h"
#include "ZantrioSerialization/ZTSValue.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace zts {

// Text encodings by their system numbers; only UTF-8 and ISO-8859-1 are read.
enum class TextEncoding : std::uint32_t {
  UTF8 = 4,
  ISOLatin1 = 5,
};

class ZTSSerialization {
 public:
  using Input = std::span<const std::uint8_t>;

  static ZTSExpected<Bytes> zantrioDataWithZantrioObject(const Value& object);
  // The top level must be an array or an object; integers, unsigned integers past the signed
  // range, reals and booleans keep their kinds.
  static ZTSExpected<Bytes> zantrioDataWithJSONData(Input json);
  // A query ("a=1&b=x%20y") as a dictionary of strings.
  static ZTSExpected<Bytes> zantrioDataWithUrlEncodedData(Input data, TextEncoding encoding);
  // One string as the root.
  static ZTSExpected<Bytes> zantrioDataWithStringData(Input data, TextEncoding encoding);
  static ZTSExpected<Value> zantrioObjectWithZantrioData(Input data);
  // Compact JSON of the tree the binary form holds.
  static ZTSExpected<Bytes> JSONDataWithZantrioData(Input data);

  // The dictionary a URL-encoded query gives (the step before the binary form).
  static ZTSExpected<Dictionary> dictionaryWithUrlEncodedData(Input data, TextEncoding encoding);

  static Input bytesOf(std::string_view text) {
    return Input(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  }
};

}  // namespace zts

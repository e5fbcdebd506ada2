#include "ZantrioSerialization/ZTSSerialization.h"

#include "ZantrioSerialization/ZTSFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zts {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Builds the value tree straight from the JSON reader's events, refusing deep nesting before
// it costs anything.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return add(Value()); }
  bool boolean(bool v) override { return add(Value(Number::boolean(v))); }
  bool number_integer(number_integer_t v) override { return add(Value(Number::int64(v))); }
  bool number_unsigned(number_unsigned_t v) override {
    if (v <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) return add(Value(Number::int64(std::int64_t(v))));
    return add(Value(Number::uint64(v)));
  }
  bool number_float(number_float_t v, const string_t&) override { return add(Value(Number::float64(v))); }
  bool string(string_t& v) override { return add(Value(std::move(v))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(Value(Dictionary())); }
  bool key(string_t& k) override {
    mKey = std::move(k);
    return true;
  }
  bool end_object() override {
    // A later member of the same name wins.
    mOpen.back()->asDictionary().removeDuplicateKeys();
    mOpen.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return open(Value(Value::Array())); }
  bool end_array() override {
    mOpen.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    mError = e.what();
    return false;
  }

  std::optional<Value>& root() { return mRoot; }
  const std::string& error() const { return mError; }

 private:
  // The new value's place. A container's place stays put while it is open: its parent gets
  // no other member until it closes.
  Value* insert(Value v) {
    if (mOpen.empty()) {
      mRoot = std::move(v);
      return &*mRoot;
    }
    Value& parent = *mOpen.back();
    if (parent.isArray()) {
      parent.asArray().push_back(std::move(v));
      return &parent.asArray().back();
    }
    auto& pairs = parent.asDictionary().pairs();
    pairs.emplace_back(Value(std::move(mKey)), std::move(v));
    return &pairs.back().second;
  }
  bool add(Value v) {
    insert(std::move(v));
    return true;
  }
  bool open(Value container) {
    if (mOpen.size() >= kMaxDepth) {
      mError = "JSON nests deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    mOpen.push_back(insert(std::move(container)));
    return true;
  }

  std::optional<Value> mRoot;
  std::vector<Value*> mOpen;  // the containers still open, innermost last
  std::string mKey;
  std::string mError;
};

struct JsonWriteError {
  std::string message;
};

// A float as the shortest decimal that reads back as the same float, widened to double, so
// 0.1f is written as 0.1.
double shortestDouble(float f) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
  if (ec != std::errc()) return double(f);
  double d = 0;
  std::from_chars(buffer, end, d);
  return d;
}

OrderedJson toJson(const Value& value) {
  if (value.isNull()) return nullptr;
  if (value.isString()) return value.asString();
  if (value.isNumber()) {
    const Number& n = value.asNumber();
    if (n.isBoolean()) return n.boolValue();
    if (n.isReal()) {
      const double d = n.kind() == Number::Kind::Float ? shortestDouble(n.floatValue()) : n.doubleValue();
      if (!std::isfinite(d)) throw JsonWriteError{"Invalid number value (" + std::to_string(d) + ") in JSON write"};
      return d;
    }
    if (n.isUnsigned()) return n.uint64Value();
    return n.int64Value();
  }
  if (value.isArray()) {
    OrderedJson array = OrderedJson::array();
    auto& elements = array.get_ref<OrderedJson::array_t&>();
    elements.reserve(value.asArray().size());
    for (const Value& element : value.asArray()) elements.push_back(toJson(element));
    return array;
  }
  OrderedJson object = OrderedJson::object();
  auto& members = object.get_ref<OrderedJson::object_t&>();
  members.reserve(value.asDictionary().size());
  for (const auto& [key, member] : value.asDictionary()) {
    if (!key.isString()) throw JsonWriteError{"Invalid (non-string) key in JSON dictionary"};
    // Keys of a dictionary are distinct already: append without the map's own search.
    members.emplace_back(key.asString(), toJson(member));
  }
  return object;
}

// The text of the bytes in the encoding, as UTF-8; nothing when they do not decode.
std::optional<std::string> decodeText(ZTSSerialization::Input data, TextEncoding encoding) {
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  switch (encoding) {
    case TextEncoding::UTF8:
      if (!isValidUtf8(bytes)) return std::nullopt;
      return std::string(bytes);
    case TextEncoding::ISOLatin1: {
      std::string text;
      text.reserve(bytes.size());
      for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
          text.push_back(c);
        } else {
          text.push_back(char(0xC0 | (u >> 6)));
          text.push_back(char(0x80 | (u & 0x3F)));
        }
      }
      return text;
    }
  }
  return std::nullopt;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters a URL's query and fragment may hold unescaped.
bool isQueryCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':  // unreserved
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':  // sub-delims
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?': return true;
    default: return false;
  }
}

// The query of "<placeholder>?<text>", or nothing when that is no valid URL.
std::optional<std::string_view> queryOfUrl(std::string_view text) {
  bool inFragment = false;
  std::size_t queryEnd = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      if (hexDigit(text[i + 1]) < 0 || hexDigit(text[i + 2]) < 0) return std::nullopt;
      i += 2;
    } else if (c == '#') {
      if (inFragment) return std::nullopt;
      inFragment = true;
      queryEnd = i;
    } else if (!isQueryCharacter(c)) {
      return std::nullopt;
    }
  }
  return text.substr(0, queryEnd);
}

// Percent-decoding (a plus sign stays); nothing when the result is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 && hexDigit(s[i + 2]) >= 0) {
      out.push_back(char(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

ZTSExpected<Bytes> ZTSSerialization::zantrioDataWithZantrioObject(const Value& object) {
  return ZTSSerializer::serializeObject(object);
}

ZTSExpected<Bytes> ZTSSerialization::zantrioDataWithJSONData(Input json) {
  TreeBuilder builder;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(json.begin(), json.end(), &builder);
  } catch (const std::exception& e) {
    return ZTSError{ZTSErrorCode::cannotWrite, e.what()};
  }
  if (!parsed || !builder.root()) {
    return ZTSError{ZTSErrorCode::cannotWrite, builder.error().empty() ? "JSON text did not parse" : builder.error()};
  }
  const Value& root = *builder.root();
  if (!root.isArray() && !root.isDictionary()) {
    return ZTSError{ZTSErrorCode::cannotWrite, "JSON text did not start with array or object"};
  }
  return zantrioDataWithZantrioObject(root);
}

ZTSExpected<Dictionary> ZTSSerialization::dictionaryWithUrlEncodedData(Input data, TextEncoding encoding) {
  const auto text = decodeText(data, encoding);
  if (!text) return ZTSErrorCode::cannotWrite;
  const auto query = queryOfUrl(*text);
  if (!query) return ZTSErrorCode::cannotWrite;
  // Items in order; a later item of a name replaces the earlier one, an item without a value
  // removes it.
  std::vector<std::optional<std::pair<std::string, std::string>>> items;
  std::unordered_map<std::string, std::size_t> itemOfName;
  std::size_t start = 0;
  while (!query->empty() && start <= query->size()) {
    std::size_t end = query->find('&', start);
    if (end == std::string_view::npos) end = query->size();
    const std::string_view item = query->substr(start, end - start);
    start = end + 1;
    const std::size_t equals = item.find('=');
    auto name = percentDecoded(item.substr(0, equals));
    if (!name) return ZTSErrorCode::cannotWrite;
    const auto known = itemOfName.find(*name);
    if (equals == std::string_view::npos) {
      if (known != itemOfName.end()) {
        items[known->second].reset();
        itemOfName.erase(known);
      }
      continue;
    }
    auto value = percentDecoded(item.substr(equals + 1));
    if (!value) return ZTSErrorCode::cannotWrite;
    if (known != itemOfName.end()) {
      items[known->second]->second = std::move(*value);
    } else {
      itemOfName.emplace(*name, items.size());
      items.emplace_back(std::in_place, std::move(*name), std::move(*value));
    }
  }
  Dictionary dictionary;
  dictionary.pairs().reserve(itemOfName.size());
  for (auto& item : items) {
    if (item) dictionary.append(Value(std::move(item->first)), Value(std::move(item->second)));
  }
  return dictionary;
}

ZTSExpected<Bytes> ZTSSerialization::zantrioDataWithUrlEncodedData(Input data, TextEncoding encoding) {
  auto dictionary = dictionaryWithUrlEncodedData(data, encoding);
  if (!dictionary) return dictionary.error();
  return zantrioDataWithZantrioObject(Value(std::move(*dictionary)));
}

ZTSExpected<Bytes> ZTSSerialization::zantrioDataWithStringData(Input data, TextEncoding encoding) {
  auto text = decodeText(data, encoding);
  if (!text) return ZTSErrorCode::cannotWrite;
  return zantrioDataWithZantrioObject(Value(std::move(*text)));
}

ZTSExpected<Value> ZTSSerialization::zantrioObjectWithZantrioData(Input data) { return ZTSParser::parseData(data); }

ZTSExpected<Bytes> ZTSSerialization::JSONDataWithZantrioData(Input data) {
  auto tree = zantrioObjectWithZantrioData(data);
  if (!tree) return tree.error();
  std::string text;
  try {
    text = toJson(*tree).dump();
  } catch (const JsonWriteError& e) {
    return ZTSError{ZTSErrorCode::cannotRead, e.message};
  } catch (const std::exception& e) {
    return ZTSError{ZTSErrorCode::cannotRead, e.what()};
  }
  return Bytes(text.begin(), text.end());
}

}  // namespace zts

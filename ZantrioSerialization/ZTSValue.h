#pragma once
// The value tree that the settings format is written from and read into: null, text, numbers
// that remember the kind they were made with, arrays, and dictionaries whose keys may be any
// value and whose pairs keep their insertion order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zts {

using Bytes = std::vector<std::uint8_t>;

struct Null {
  friend bool operator==(Null, Null) { return true; }
};

// A number with its kind, given by the type code of the C type it was made from.
class Number {
 public:
  enum class Kind : char {
    Char = 'c',  // also the boolean kind
    UnsignedChar = 'C',
    Bool = 'B',
    Short = 's',
    Int = 'i',
    LongLong = 'q',
    UnsignedShort = 'S',
    UnsignedInt = 'I',
    UnsignedLongLong = 'Q',
    Float = 'f',
    Double = 'd',
  };

  Number() : Number(Kind::Int, std::int64_t(0)) {}
  // A value of the given kind; integer kinds keep the value's bits as that kind would.
  Number(Kind kind, std::int64_t value);
  Number(Kind kind, std::uint64_t value);
  Number(Kind kind, double value);

  // The boolean kind ("c", marked as a truth value).
  static Number boolean(bool value);
  static Number int32(std::int32_t value) { return Number(Kind::Int, std::int64_t(value)); }
  static Number int64(std::int64_t value) { return Number(Kind::LongLong, value); }
  static Number uint64(std::uint64_t value) { return Number(Kind::UnsignedLongLong, value); }
  static Number float32(float value) { return Number(Kind::Float, double(value)); }
  static Number float64(double value) { return Number(Kind::Double, value); }

  Kind kind() const { return mKind; }
  char typeCode() const { return static_cast<char>(mKind); }
  bool isBoolean() const { return mBoolean; }
  bool isReal() const { return mStorage == Storage::Real; }
  bool isUnsigned() const { return mStorage == Storage::Unsigned; }

  bool boolValue() const;
  std::int32_t int32Value() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(int64Value())); }
  // Integers give their two's-complement bits; reals are cut toward zero and held to the range.
  std::int64_t int64Value() const;
  std::uint64_t uint64Value() const;
  float floatValue() const;
  double doubleValue() const;

  // Numbers are equal when their values are, whatever their kinds.
  friend bool operator==(const Number& a, const Number& b);

 private:
  enum class Storage : std::uint8_t { Signed, Unsigned, Real };
  Kind mKind;
  Storage mStorage;
  bool mBoolean = false;
  union {
    std::int64_t mSigned;
    std::uint64_t mUnsigned;
    double mReal;
  };
};

class Value;

// Pairs in insertion order. set() replaces the value of an equal key in place.
class Dictionary {
 public:
  using Pair = std::pair<Value, Value>;

  Dictionary() = default;
  Dictionary(std::initializer_list<Pair> pairs);

  // Defined after Value, which the pairs need whole.
  std::size_t size() const;
  bool empty() const;
  const std::vector<Pair>& pairs() const { return mPairs; }
  std::vector<Pair>& pairs() { return mPairs; }
  std::vector<Pair>::const_iterator begin() const;
  std::vector<Pair>::const_iterator end() const;

  void set(Value key, Value value);
  void remove(const Value& key);
  const Value* find(const Value& key) const;
  // Adds a pair without looking for an equal key (call removeDuplicateKeys() afterwards).
  void append(Value key, Value value);
  // For each key that appears more than once, the first pair keeps its place and takes the
  // value of the last one; the later pairs go.
  void removeDuplicateKeys();

  friend bool operator==(const Dictionary& a, const Dictionary& b);

 private:
  std::vector<Pair> mPairs;
};

class Value {
 public:
  using Array = std::vector<Value>;
  using Storage = std::variant<Null, std::string, Number, Array, Dictionary>;

  Value() = default;
  Value(Null) {}
  Value(std::string text) : mStorage(std::move(text)) {}
  Value(const char* text) : mStorage(std::string(text)) {}
  Value(Number number) : mStorage(number) {}
  Value(Array array) : mStorage(std::move(array)) {}
  Value(Dictionary dictionary) : mStorage(std::move(dictionary)) {}

  bool isNull() const { return std::holds_alternative<Null>(mStorage); }
  bool isString() const { return std::holds_alternative<std::string>(mStorage); }
  bool isNumber() const { return std::holds_alternative<Number>(mStorage); }
  bool isArray() const { return std::holds_alternative<Array>(mStorage); }
  bool isDictionary() const { return std::holds_alternative<Dictionary>(mStorage); }

  const std::string& asString() const { return std::get<std::string>(mStorage); }
  const Number& asNumber() const { return std::get<Number>(mStorage); }
  const Array& asArray() const { return std::get<Array>(mStorage); }
  Array& asArray() { return std::get<Array>(mStorage); }
  const Dictionary& asDictionary() const { return std::get<Dictionary>(mStorage); }
  Dictionary& asDictionary() { return std::get<Dictionary>(mStorage); }

  const Storage& storage() const { return mStorage; }
  Storage& storage() { return mStorage; }

  friend bool operator==(const Value& a, const Value& b) { return a.mStorage == b.mStorage; }

 private:
  Storage mStorage;
};

inline std::size_t Dictionary::size() const { return mPairs.size(); }
inline bool Dictionary::empty() const { return mPairs.empty(); }
inline std::vector<Dictionary::Pair>::const_iterator Dictionary::begin() const { return mPairs.begin(); }
inline std::vector<Dictionary::Pair>::const_iterator Dictionary::end() const { return mPairs.end(); }

// A hash that agrees with operator== (equal numbers of different kinds hash alike).
std::size_t hashValue(const Value& value);

}  // namespace zts

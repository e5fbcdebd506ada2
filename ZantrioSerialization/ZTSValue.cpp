#include "ZantrioSerialization/ZTSValue.h"

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

namespace zts {

namespace {

bool isUnsignedKind(Number::Kind kind) {
  switch (kind) {
    case Number::Kind::UnsignedChar:
    case Number::Kind::Bool:
    case Number::Kind::UnsignedShort:
    case Number::Kind::UnsignedInt:
    case Number::Kind::UnsignedLongLong: return true;
    default: return false;
  }
}

bool isRealKind(Number::Kind kind) { return kind == Number::Kind::Float || kind == Number::Kind::Double; }

// The value's bits as the kind's C type holds them.
std::uint64_t narrowed(Number::Kind kind, std::uint64_t bits) {
  switch (kind) {
    case Number::Kind::Char: return std::uint64_t(std::int64_t(std::int8_t(bits)));
    case Number::Kind::UnsignedChar: return std::uint8_t(bits);
    case Number::Kind::Bool: return bits != 0 ? 1 : 0;
    case Number::Kind::Short: return std::uint64_t(std::int64_t(std::int16_t(bits)));
    case Number::Kind::UnsignedShort: return std::uint16_t(bits);
    case Number::Kind::Int: return std::uint64_t(std::int64_t(std::int32_t(bits)));
    case Number::Kind::UnsignedInt: return std::uint32_t(bits);
    default: return bits;
  }
}

// A real cut toward zero and held to the range of T (NaN gives 0).
template <typename T>
T clampedInteger(double value) {
  if (std::isnan(value)) return 0;
  if (value <= double(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (value >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

}  // namespace

Number::Number(Kind kind, std::int64_t value) : Number(kind, static_cast<std::uint64_t>(value)) {}

Number::Number(Kind kind, std::uint64_t value) : mKind(kind) {
  if (isRealKind(kind)) {
    mStorage = Storage::Real;
    mReal = kind == Kind::Float ? double(float(value)) : double(value);
  } else if (isUnsignedKind(kind)) {
    mStorage = Storage::Unsigned;
    mUnsigned = narrowed(kind, value);
  } else {
    mStorage = Storage::Signed;
    mSigned = static_cast<std::int64_t>(narrowed(kind, value));
  }
}

Number::Number(Kind kind, double value) : mKind(kind) {
  if (isRealKind(kind)) {
    mStorage = Storage::Real;
    mReal = kind == Kind::Float ? double(Number(Kind::Double, value).floatValue()) : value;
  } else if (isUnsignedKind(kind)) {
    mStorage = Storage::Unsigned;
    mUnsigned = narrowed(kind, clampedInteger<std::uint64_t>(value));
  } else {
    mStorage = Storage::Signed;
    mSigned = static_cast<std::int64_t>(narrowed(kind, std::uint64_t(clampedInteger<std::int64_t>(value))));
  }
}

Number Number::boolean(bool value) {
  Number n(Kind::Char, std::int64_t(value ? 1 : 0));
  n.mBoolean = true;
  return n;
}

bool Number::boolValue() const {
  switch (mStorage) {
    case Storage::Signed: return mSigned != 0;
    case Storage::Unsigned: return mUnsigned != 0;
    case Storage::Real: return mReal != 0.0;
  }
  return false;
}

std::int64_t Number::int64Value() const {
  switch (mStorage) {
    case Storage::Signed: return mSigned;
    case Storage::Unsigned: return static_cast<std::int64_t>(mUnsigned);
    case Storage::Real: return clampedInteger<std::int64_t>(mReal);
  }
  return 0;
}

std::uint64_t Number::uint64Value() const {
  switch (mStorage) {
    case Storage::Signed: return static_cast<std::uint64_t>(mSigned);
    case Storage::Unsigned: return mUnsigned;
    case Storage::Real:
      return mReal < 0 ? static_cast<std::uint64_t>(clampedInteger<std::int64_t>(mReal))
                       : clampedInteger<std::uint64_t>(mReal);
  }
  return 0;
}

float Number::floatValue() const {
  const double d = doubleValue();
  // Out of the float range the conversion is not defined by the language: give the infinity.
  if (d > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (d < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

double Number::doubleValue() const {
  switch (mStorage) {
    case Storage::Signed: return double(mSigned);
    case Storage::Unsigned: return double(mUnsigned);
    case Storage::Real: return mReal;
  }
  return 0;
}

bool operator==(const Number& a, const Number& b) {
  using S = Number::Storage;
  if (a.mStorage == S::Real || b.mStorage == S::Real) return a.doubleValue() == b.doubleValue();
  if (a.mStorage == S::Signed && b.mStorage == S::Signed) return a.mSigned == b.mSigned;
  if (a.mStorage == S::Unsigned && b.mStorage == S::Unsigned) return a.mUnsigned == b.mUnsigned;
  const std::int64_t s = a.mStorage == S::Signed ? a.mSigned : b.mSigned;
  const std::uint64_t u = a.mStorage == S::Unsigned ? a.mUnsigned : b.mUnsigned;
  return s >= 0 && std::uint64_t(s) == u;
}

Dictionary::Dictionary(std::initializer_list<Pair> pairs) {
  for (const Pair& p : pairs) set(p.first, p.second);
}

const Value* Dictionary::find(const Value& key) const {
  for (const Pair& p : mPairs) {
    if (p.first == key) return &p.second;
  }
  return nullptr;
}

void Dictionary::set(Value key, Value value) {
  for (Pair& p : mPairs) {
    if (p.first == key) {
      p.second = std::move(value);
      return;
    }
  }
  mPairs.emplace_back(std::move(key), std::move(value));
}

void Dictionary::remove(const Value& key) {
  std::erase_if(mPairs, [&key](const Pair& p) { return p.first == key; });
}

void Dictionary::append(Value key, Value value) { mPairs.emplace_back(std::move(key), std::move(value)); }

void Dictionary::removeDuplicateKeys() {
  const std::size_t n = mPairs.size();
  if (n < 2) return;
  std::vector<bool> dropped(n, false);
  bool any = false;
  const auto merge = [&](std::size_t kept, std::size_t later) {
    mPairs[kept].second = std::move(mPairs[later].second);
    dropped[later] = true;
    any = true;
  };
  if (n <= 16) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (!dropped[j] && mPairs[j].first == mPairs[i].first) {
          merge(j, i);
          break;
        }
      }
    }
  } else {
    std::unordered_multimap<std::size_t, std::size_t> seen;
    seen.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t h = hashValue(mPairs[i].first);
      bool found = false;
      for (auto [it, end] = seen.equal_range(h); it != end; ++it) {
        if (mPairs[it->second].first == mPairs[i].first) {
          merge(it->second, i);
          found = true;
          break;
        }
      }
      if (!found) seen.emplace(h, i);
    }
  }
  if (!any) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    if (out != i) mPairs[out] = std::move(mPairs[i]);
    ++out;
  }
  mPairs.resize(out);
}

bool operator==(const Dictionary& a, const Dictionary& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a.mPairs) {
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

std::size_t hashValue(const Value& value) {
  struct Hasher {
    std::size_t operator()(Null) const { return 0x9e3779b9u; }
    std::size_t operator()(const std::string& s) const { return std::hash<std::string>()(s); }
    std::size_t operator()(const Number& n) const {
      // Equal numbers have equal doubles; -0 and 0 are equal, NaN equals nothing.
      double d = n.doubleValue();
      if (d == 0.0) d = 0.0;
      return std::hash<double>()(d);
    }
    std::size_t operator()(const Value::Array& a) const { return 0x51ed270bu ^ a.size(); }
    std::size_t operator()(const Dictionary& d) const { return 0x2545f491u ^ d.size(); }
  };
  return std::visit(Hasher{}, value.storage());
}

}  // namespace zts

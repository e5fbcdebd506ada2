#pragma once
// The one error domain of the watch-app settings library, its closed list of codes, and the
// value-or-error result its operations return.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zts {

inline constexpr char kZTSErrorDomain[] = "ZTSErrorDomain";

enum class ZTSErrorCode : int {
  // The input cannot be turned into the binary form: JSON or URL-encoded text that does not
  // parse, text that does not decode, or a write that failed without an error of its own.
  cannotWrite = 0,
  // The binary form cannot be read, or the JSON writer refused the tree.
  cannotRead = 1,
  // A value of a kind the format cannot hold (writing), or an unknown record tag (reading).
  unsupportedValue = 2,
};

struct ZTSError {
  ZTSErrorCode code = ZTSErrorCode::cannotWrite;
  // The message of the underlying error (the JSON reader's or writer's), empty when none.
  std::string underlying;

  static constexpr const char* domain() { return kZTSErrorDomain; }
  friend bool operator==(const ZTSError& a, const ZTSError& b) { return a.code == b.code; }
};

// A value, or the error that prevented it.
template <typename T>
class [[nodiscard]] ZTSExpected {
 public:
  ZTSExpected(T value) : mData(std::in_place_index<0>, std::move(value)) {}
  ZTSExpected(ZTSError error) : mData(std::in_place_index<1>, std::move(error)) {}
  ZTSExpected(ZTSErrorCode code) : mData(std::in_place_index<1>, ZTSError{code, {}}) {}

  bool hasValue() const { return mData.index() == 0; }
  explicit operator bool() const { return hasValue(); }

  T& value() & {
    assert(hasValue());
    return std::get<0>(mData);
  }
  const T& value() const& {
    assert(hasValue());
    return std::get<0>(mData);
  }
  T&& value() && {
    assert(hasValue());
    return std::get<0>(std::move(mData));
  }
  const ZTSError& error() const {
    assert(!hasValue());
    return std::get<1>(mData);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, ZTSError> mData;
};

}  // namespace zts

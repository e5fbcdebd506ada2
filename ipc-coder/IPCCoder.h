#pragma once
// The positional value coder of the IPC connection and of keyed record archives.
//
// A record writes its fields one after another through a `Coder`; the receiver reads them back in
// the same order through a `Decoder`. Every entry starts with one type-code byte; numbers are
// little-endian:
//
//   scalars  'c' bool (1 byte 0/1) or int8 (1 signed byte)   'i' int32   'C' uint8   'S' uint16   'I' uint32
//            'Q' uint64   'q' int64   'f' float32   'd' float64
//   objects  'N' nil                          's' string: uint32 byte length, UTF-8
//            'n' number: scalar code, value    'D' date: int64 ms since 1970 UTC
//            'b' data: uint32 length, bytes    'u' URL: uint32 length, UTF-8 of the encoded URL
//            'a' array: uint32 count, entries  'm' dictionary: uint32 count, key/value entries
//            'E' error: domain, int64 code, user info, underlying error or nil
//            'r' record: uint8 name length, class name, the record's fields, ')' end mark
//
// Machine-word kinds share the codes of the 64-bit kinds. The decoder is strict: a wrong type
// code, an unknown class, a length past the end of the data or nesting deeper than kMaxDepth
// sets a sticky error (the first one is kept); later reads return zero values and read nothing.
// No count or length is trusted beyond the bytes that remain.
//
// A record class `T` has `static constexpr char kClassName[]`, `void encodeWithCoder(Coder&)
// const` and `static T initWithCoder(Decoder&)`. Mutable subclasses inherit the name, so they
// are written as their immutable class. To appear inside an untyped object (a QVariant) a record
// class must be registered with `CoderRegistry`.

#include "platform/Error.h"
#include "platform/Expected.h"
#include "platform/FileErrors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <concepts>
#include <limits>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <type_traits>

class Coder;
class Decoder;

// Generic element coding for typed containers: QVariant as any object, QString as a string,
// records by their class, numbers as number objects, and classes with their own
// `encodeWithCoder` / `static T decode(Decoder&)` (update keys of any class).
template <typename T>
void encodeValue(Coder& coder, const T& value);
template <typename T>
T decodeValue(Decoder& decoder);

// A class that writes itself (mutable forms, which are written as their immutable class).
template <typename T>
concept EncodableRecord = requires(const T& record, Coder& coder) {
  { T::kClassName } -> std::convertible_to<const char*>;
  record.encodeWithCoder(coder);
};
// A class that also reads itself back.
template <typename T>
concept CodedRecord = EncodableRecord<T> && requires(Decoder& decoder) {
  { T::initWithCoder(decoder) } -> std::convertible_to<T>;
};

namespace coder_codes {
inline constexpr char kBool = 'c';
inline constexpr char kInt = 'i';
inline constexpr char kUInt8 = 'C';
inline constexpr char kUInt16 = 'S';
inline constexpr char kUInt32 = 'I';
inline constexpr char kUInt64 = 'Q';
inline constexpr char kInt64 = 'q';
inline constexpr char kFloat = 'f';
inline constexpr char kDouble = 'd';
inline constexpr char kNil = 'N';
inline constexpr char kString = 's';
inline constexpr char kNumber = 'n';
inline constexpr char kDate = 'D';
inline constexpr char kData = 'b';
inline constexpr char kURL = 'u';
inline constexpr char kArray = 'a';
inline constexpr char kDictionary = 'm';
inline constexpr char kError = 'E';
inline constexpr char kRecord = 'r';
inline constexpr char kRecordEnd = ')';
}  // namespace coder_codes

// Maps class names to record classes for untyped objects. Registration is idempotent and
// thread-safe; lookups may run on any thread.
class CoderRegistry {
 public:
  struct Entry {
    QByteArray name;
    QMetaType type;
    void (*encode)(const QVariant& value, Coder& coder) = nullptr;
    QVariant (*decode)(Decoder& decoder) = nullptr;  // null for sender-only (mutable) classes
  };

  static CoderRegistry& shared();

  // A record class that crosses as itself.
  template <CodedRecord T>
  void registerClass() {
    add(Entry{QByteArray(T::kClassName), QMetaType::fromType<T>(), &encodeAs<T>, &decodeAs<T>});
  }
  // A mutable class held in an untyped object: written as the immutable class it derives from.
  template <EncodableRecord M>
  void registerSenderClass() {
    add(Entry{QByteArray(M::kClassName), QMetaType::fromType<M>(), &encodeAs<M>, nullptr});
  }

  std::optional<Entry> entryForName(QByteArrayView name) const;
  std::optional<Entry> entryForType(QMetaType type) const;
  QList<QByteArray> classNames() const;

 private:
  template <typename T>
  static void encodeAs(const QVariant& value, Coder& coder);
  template <typename T>
  static QVariant decodeAs(Decoder& decoder);
  void add(const Entry& entry);

  mutable std::shared_mutex mLock;  // a standard lock, which ThreadSanitizer sees (Qt's is opaque to it)
  QHash<QByteArray, Entry> mByName;
  QHash<int, Entry> mByType;
};

class Coder {
 public:
  Coder() = default;

  // Scalars.
  void encodeBool(bool value);
  // A signed byte, written with the boolean's type code (0 and 1 read back as booleans too).
  void encodeInt8(qint8 value);
  void encodeInt(qint32 value);
  void encodeUInt8(quint8 value);
  void encodeUInt16(quint16 value);
  void encodeUInt32(quint32 value);
  void encodeUint64(quint64 value);
  void encodeInt64(qint64 value);
  void encodeInteger(qint64 value) { encodeInt64(value); }
  void encodeUnsignedInteger(quint64 value) { encodeUint64(value); }
  void encodeFloat(float value);
  void encodeDouble(double value);

  // Objects. A null string, data block, invalid date or empty or invalid URL is written as nil.
  void encodeNil();
  void encodeObject(const QVariant& value);
  void encodeString(const QString& value);
  void encodeData(const QByteArray& value);
  void encodeDate(const QDateTime& value);
  void encodeURL(const QUrl& value);
  // A URL written as its text (what records do for their URL fields); none as nil.
  void encodeURLString(const std::optional<QUrl>& value);
  void encodeError(const std::optional<Error>& value);
  void encodeErrorValue(const Error& value);
  void encodeStringArray(const QStringList& values);
  void encodeArray(const QVariantList& values);
  void encodeDictionary(const QVariantMap& values);

  template <EncodableRecord T>
  void encodeRecord(const T& record) {
    if (!beginRecord(QByteArrayView(T::kClassName))) return;
    record.encodeWithCoder(*this);
    endRecord();
  }
  template <EncodableRecord T>
  void encodeOptionalRecord(const std::optional<T>& record) {
    if (record) encodeRecord(*record);
    else encodeNil();
  }
  // An array whose elements are written by `each(coder, element)`.
  template <typename Container, typename Each>
  void encodeArrayOf(const Container& values, Each&& each) {
    beginArray(quint64(values.size()));
    for (const auto& value : values) each(*this, value);
    leaveContainer();
  }
  template <EncodableRecord T, typename Container>
  void encodeRecordArray(const Container& records) {
    encodeArrayOf(records, [](Coder& c, const T& record) { c.encodeRecord(record); });
  }
  // A dictionary: `each(coder, key, value)` writes one key entry and one value entry.
  template <typename Map, typename Each>
  void encodeDictionaryOf(const Map& map, Each&& each) {
    beginDictionary(quint64(map.size()));
    for (auto it = map.cbegin(); it != map.cend(); ++it) each(*this, it.key(), it.value());
    leaveContainer();
  }

  // The symmetric "code" calls used by records that share one field list between writing and
  // reading (see `Decoder`).
  void codeBool(const bool& v) { encodeBool(v); }
  void codeInt8(const qint8& v) { encodeInt8(v); }
  void codeInt(const qint32& v) { encodeInt(v); }
  void codeUInt8(const quint8& v) { encodeUInt8(v); }
  void codeUInt16(const quint16& v) { encodeUInt16(v); }
  void codeUInt32(const quint32& v) { encodeUInt32(v); }
  void codeUint64(const quint64& v) { encodeUint64(v); }
  void codeInt64(const qint64& v) { encodeInt64(v); }
  template <std::signed_integral T>
  void codeInteger(const T& v) {
    encodeInteger(qint64(v));
  }
  template <std::unsigned_integral T>
  void codeUnsignedInteger(const T& v) {
    encodeUnsignedInteger(quint64(v));
  }
  void codeFloat(const float& v) { encodeFloat(v); }
  void codeDouble(const double& v) { encodeDouble(v); }
  void codeObject(const QVariant& v) { encodeObject(v); }
  void codeString(const QString& v) { encodeString(v); }
  void codeData(const QByteArray& v) { encodeData(v); }
  void codeDate(const QDateTime& v) { encodeDate(v); }
  void codeURLString(const std::optional<QUrl>& v) { encodeURLString(v); }
  void codeURL(const QUrl& v) { encodeURL(v); }
  // A URL as its text; an empty one as nil.
  void codeURLText(const QUrl& v) { encodeURLString(v.isEmpty() ? std::nullopt : std::optional<QUrl>(v)); }
  void codeError(const std::optional<Error>& v) { encodeError(v); }
  void codeStringArray(const QStringList& v) { encodeStringArray(v); }
  void codeArray(const QVariantList& v) { encodeArray(v); }
  void codeDictionary(const QVariantMap& v) { encodeDictionary(v); }
  // A number object holding a boolean, or nil.
  void codeOptionalBoolNumber(const std::optional<bool>& v);
  // Values that may be absent, written as nil when they are (an absent date also when invalid).
  void codeOptionalString(const std::optional<QString>& v) { encodeString(v ? *v : QString()); }
  void codeOptionalStringArray(const std::optional<QStringList>& v);
  void codeOptionalDate(const std::optional<QDateTime>& v) { encodeDate(v.value_or(QDateTime())); }
  void codeOptionalArray(const std::optional<QVariantList>& v);
  // JSON carried unchanged: written as the array of its values' objects (strings, numbers, arrays,
  // dictionaries), as an untyped array of the same values is.
  void codeJsonArray(const QJsonArray& v) { encodeArray(v.toVariantList()); }
  void codeOptionalJsonArray(const std::optional<QJsonArray>& v);
  // A whole number that may be absent, as a number object.
  void codeOptionalIntegerNumber(const std::optional<qint64>& v);
  // A URL as a URL object (not as its text), or nil.
  void codeURLObject(const std::optional<QUrl>& v);
  void codeURLList(const QList<QUrl>& v);
  void codeURLSet(const QSet<QUrl>& v);
  // An unsigned size written as a signed 64-bit value.
  void codeUnsignedAsSigned(const quint64& v) { encodeInt64(qint64(v)); }
  // A number as a number object of its own type.
  template <typename T>
  void codeNumber(const T& v) {
    encodeObject(QVariant::fromValue(v));
  }
  // A list of numbers, each a number object.
  template <typename T>
  void codeNumberList(const QList<T>& values) {
    encodeArrayOf(values, [](Coder& c, const T& value) { c.encodeObject(QVariant::fromValue(value)); });
  }
  template <EncodableRecord T>
  void codeOptionalRecordArray(const std::optional<QList<T>>& v) {
    if (v) encodeRecordArray<T>(*v);
    else encodeNil();
  }
  // Records held by shared pointers, each written as T (its own fields only); a null pointer
  // as nil.
  template <EncodableRecord T, typename P>
  void codeOptionalPointer(const std::shared_ptr<P>& v) {
    if (v) encodeRecord(static_cast<const T&>(*v));
    else encodeNil();
  }
  template <EncodableRecord T, typename P>
  void codePointerList(const QList<std::shared_ptr<P>>& values) {
    encodeArrayOf(values, [](Coder& c, const std::shared_ptr<P>& v) { c.codeOptionalPointer<T>(v); });
  }
  template <EncodableRecord T>
  void codeRecord(const T& v) {
    encodeRecord(v);
  }
  template <EncodableRecord T>
  void codeOptionalRecord(const std::optional<T>& v) {
    encodeOptionalRecord(v);
  }
  template <EncodableRecord T>
  void codeRecordArray(const QList<T>& v) {
    encodeRecordArray<T>(v);
  }
  // Each scalar by its own type.
  void code(bool v) { encodeBool(v); }
  void code(qint8 v) { encodeInt8(v); }
  void code(qint32 v) { encodeInt(v); }
  void code(quint8 v) { encodeUInt8(v); }
  void code(quint16 v) { encodeUInt16(v); }
  void code(quint32 v) { encodeUInt32(v); }
  void code(quint64 v) { encodeUint64(v); }
  void code(qint64 v) { encodeInt64(v); }
  void code(float v) { encodeFloat(v); }
  void code(double v) { encodeDouble(v); }
  // A value held as another type (an enum, an alias, a narrower or wider number), written as
  // the scalar `Wire`.
  template <typename Wire, typename T>
  void codeConverted(const T& v) {
    Wire wire = Wire(v);
    code(wire);
  }
  // A value of a type that writes itself (encodeWithCoder), or any other encodeValue writes.
  template <typename T>
  void codeValue(const T& v) {
    encodeValue(*this, v);
  }
  // Typed containers whose elements go through encodeValue.
  template <typename V>
  void codeList(const QList<V>& values) {
    encodeArrayOf(values, [](Coder& c, const V& value) { encodeValue(c, value); });
  }
  template <typename Map>
  void codeMap(const Map& map) {
    encodeDictionaryOf(map, [](Coder& c, const auto& key, const auto& value) {
      encodeValue(c, key);
      encodeValue(c, value);
    });
  }
  // A dictionary, or nil for none.
  template <typename Map>
  void codeOptionalMap(const std::optional<Map>& map) {
    if (map) codeMap(*map);
    else encodeNil();
  }

  // Low-level pieces for containers written element by element: each begin is matched by
  // leaveContainer() (endRecord() for records).
  void beginArray(quint64 count);
  void beginDictionary(quint64 count);
  void leaveContainer() { --mDepth; }
  bool beginRecord(QByteArrayView className);
  void endRecord();

  const QByteArray& data() const { return mData; }
  // Set when a value could not be written (an unregistered type in an untyped object).
  bool hasError() const { return mError.has_value(); }
  const std::optional<Error>& error() const { return mError; }
  void fail(const QString& message);

 private:
  void putCode(char code);
  void putLength(quint64 length);
  void putBytes(QByteArrayView bytes);
  template <typename T>
  void putLittleEndian(T value);
  template <typename T>
  void putScalar(char code, T value);
  void encodeNumber(const QVariant& value);
  void enterContainer();

  QByteArray mData;
  std::optional<Error> mError;
  int mDepth = 0;
};

class Decoder {
 public:
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxClassNameLength = 128;

  explicit Decoder(QByteArrayView data);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Scalars: each asks for its own type code.
  bool decodeBool();
  // The signed byte of a boolean-coded entry, any value.
  qint8 decodeInt8();
  qint32 decodeInt();
  quint8 decodeUInt8();
  quint16 decodeUInt16();
  quint32 decodeUInt32();
  quint64 decodeUint64();
  qint64 decodeInt64();
  qint64 decodeInteger() { return decodeInt64(); }
  quint64 decodeUnsignedInteger() { return decodeUint64(); }
  float decodeFloat();
  double decodeDouble();

  // Any object; nil gives an invalid QVariant. Dictionaries need string keys here.
  QVariant decodeObject();
  // Typed objects: nil gives the empty value; an entry of another kind is an error.
  QString decodeString();
  QByteArray decodeData();
  QDateTime decodeDate();
  QUrl decodeURL();
  std::optional<QUrl> decodeURLString();  // a URL text read back with safeURLWithString
  std::optional<Error> decodeError();
  QStringList decodeStringArray();
  QVariantList decodeArray();
  QVariantMap decodeDictionary();
  std::optional<bool> decodeOptionalBoolNumber();

  template <CodedRecord T>
  std::optional<T> decodeOptionalRecord() {
    if (!beginEntry()) return std::nullopt;
    if (peekCode() == coder_codes::kNil) {
      skipCode();
      return std::nullopt;
    }
    return decodeRecordBody<T>();
  }
  // A record that must be there: nil is an error.
  template <CodedRecord T>
  T decodeRecord() {
    if (!beginEntry()) return T{};
    return decodeRecordBody<T>().value_or(T{});
  }
  // An array of records of class T (nil reads as empty); an element of another class fails.
  template <CodedRecord T>
  QList<T> decodeRecordArray() {
    QList<T> out;
    decodeArrayOf([&](Decoder& d) { out.append(d.decodeRecord<T>()); });
    return out;
  }
  // An array whose elements are read by `each(decoder)`; nil reads as an empty array. False
  // on error.
  template <typename Each>
  bool decodeArrayOf(Each&& each) {
    const auto count = beginContainer(coder_codes::kArray);
    if (!count) return false;
    for (quint64 i = 0; i < *count && !hasError(); ++i) each(*this);
    endContainer();
    return !hasError();
  }
  // A dictionary whose pairs are read by `each(decoder)` (one key entry, one value entry).
  template <typename Each>
  bool decodeDictionaryOf(Each&& each) {
    const auto count = beginContainer(coder_codes::kDictionary);
    if (!count) return false;
    for (quint64 i = 0; i < *count && !hasError(); ++i) each(*this);
    endContainer();
    return !hasError();
  }

  // The symmetric "code" calls: a record that lists its fields once in a template
  //     template <class Self, class C> static void codeFields(Self& self, C& c) { c.codeUInt32(self.mUnitID); ... }
  // writes with a Coder and reads with a Decoder.
  void codeBool(bool& v) { v = decodeBool(); }
  void codeInt8(qint8& v) { v = decodeInt8(); }
  void codeInt(qint32& v) { v = decodeInt(); }
  void codeUInt8(quint8& v) { v = decodeUInt8(); }
  void codeUInt16(quint16& v) { v = decodeUInt16(); }
  void codeUInt32(quint32& v) { v = decodeUInt32(); }
  void codeUint64(quint64& v) { v = decodeUint64(); }
  void codeInt64(qint64& v) { v = decodeInt64(); }
  // A field narrower than its kind is read in full and cut back.
  template <std::signed_integral T>
  void codeInteger(T& v) {
    v = T(decodeInteger());
  }
  template <std::unsigned_integral T>
  void codeUnsignedInteger(T& v) {
    v = T(decodeUnsignedInteger());
  }
  void codeFloat(float& v) { v = decodeFloat(); }
  void codeDouble(double& v) { v = decodeDouble(); }
  void codeObject(QVariant& v) { v = decodeObject(); }
  void codeString(QString& v) { v = decodeString(); }
  void codeData(QByteArray& v) { v = decodeData(); }
  void codeDate(QDateTime& v) { v = decodeDate(); }
  void codeURLString(std::optional<QUrl>& v) { v = decodeURLString(); }
  void codeURL(QUrl& v) { v = decodeURL(); }
  void codeURLText(QUrl& v) { v = decodeURLString().value_or(QUrl()); }
  void codeError(std::optional<Error>& v) { v = decodeError(); }
  void codeStringArray(QStringList& v) { v = decodeStringArray(); }
  void codeArray(QVariantList& v) { v = decodeArray(); }
  void codeDictionary(QVariantMap& v) { v = decodeDictionary(); }
  void codeOptionalBoolNumber(std::optional<bool>& v) { v = decodeOptionalBoolNumber(); }
  void codeOptionalString(std::optional<QString>& v);
  void codeOptionalStringArray(std::optional<QStringList>& v);
  void codeOptionalDate(std::optional<QDateTime>& v);
  void codeOptionalArray(std::optional<QVariantList>& v);
  void codeJsonArray(QJsonArray& v) { v = QJsonArray::fromVariantList(decodeArray()); }
  void codeOptionalJsonArray(std::optional<QJsonArray>& v);
  void codeOptionalIntegerNumber(std::optional<qint64>& v);
  void codeURLObject(std::optional<QUrl>& v);
  void codeURLList(QList<QUrl>& v);
  // Empty URLs are left out.
  void codeURLSet(QSet<QUrl>& v);
  void codeUnsignedAsSigned(quint64& v) { v = quint64(decodeInt64()); }
  // A number object read as T: another number is converted; a value that is no number, or (for
  // whole numbers) one outside T's range, is an error. Nil reads as 0.
  template <typename T>
  void codeNumber(T& v) {
    if constexpr (std::is_floating_point_v<T>) {
      v = T(decodeFloatingNumber());
    } else {
      v = T(decodeNumberOf(std::is_signed_v<T>, qint64(std::numeric_limits<T>::min()),
                           quint64(std::numeric_limits<T>::max())));
    }
  }
  template <typename T>
  void codeNumberList(QList<T>& values) {
    values.clear();
    decodeArrayOf([&](Decoder& d) {
      T value{};
      d.codeNumber(value);
      values.append(value);
    });
    if (hasError()) values.clear();
  }
  template <CodedRecord T, typename P>
  void codeOptionalPointer(std::shared_ptr<P>& v) {
    const auto record = decodeOptionalRecord<T>();
    v = record ? std::make_shared<T>(*record) : nullptr;
  }
  // Every element is read as a record of T (nil is an error, as in codeRecordArray).
  template <CodedRecord T, typename P>
  void codePointerList(QList<std::shared_ptr<P>>& values) {
    values.clear();
    decodeArrayOf([&](Decoder& d) { values.append(std::make_shared<T>(d.decodeRecord<T>())); });
    if (hasError()) values.clear();
  }
  template <CodedRecord T>
  void codeOptionalRecordArray(std::optional<QList<T>>& v) {
    v.reset();
    if (!beginEntry()) return;
    if (peekCode() == coder_codes::kNil) {
      skipCode();
      return;
    }
    v = decodeRecordArray<T>();
  }
  template <CodedRecord T>
  void codeRecord(T& v) {
    v = decodeRecord<T>();
  }
  template <CodedRecord T>
  void codeOptionalRecord(std::optional<T>& v) {
    v = decodeOptionalRecord<T>();
  }
  template <CodedRecord T>
  void codeRecordArray(QList<T>& v) {
    v = decodeRecordArray<T>();
  }
  void code(bool& v) { v = decodeBool(); }
  void code(qint8& v) { v = decodeInt8(); }
  void code(qint32& v) { v = decodeInt(); }
  void code(quint8& v) { v = decodeUInt8(); }
  void code(quint16& v) { v = decodeUInt16(); }
  void code(quint32& v) { v = decodeUInt32(); }
  void code(quint64& v) { v = decodeUint64(); }
  void code(qint64& v) { v = decodeInt64(); }
  void code(float& v) { v = decodeFloat(); }
  void code(double& v) { v = decodeDouble(); }
  // A value held as another type, read as the scalar `Wire` (a signed wire value becomes an
  // unsigned one bit for bit at the wire's width).
  template <typename Wire, typename T>
  void codeConverted(T& v) {
    Wire wire{};
    code(wire);
    if constexpr (std::is_integral_v<Wire> && std::is_signed_v<Wire> && std::is_unsigned_v<T>) {
      v = T(std::make_unsigned_t<Wire>(wire));
    } else {
      v = T(wire);
    }
  }
  // A value of a type that reads itself (T::decode), or any other decodeValue reads.
  template <typename T>
  void codeValue(T& v) {
    v = decodeValue<T>(*this);
  }
  template <typename V>
  void codeList(QList<V>& values) {
    values.clear();
    decodeArrayOf([&](Decoder& d) { values.append(decodeValue<V>(d)); });
    if (hasError()) values.clear();
  }
  // A dictionary into a QMap or QHash; keys and values go through decodeValue.
  template <typename Map>
  void codeMap(Map& map) {
    using K = std::decay_t<decltype(map.cbegin().key())>;
    using V = std::decay_t<decltype(map.cbegin().value())>;
    map.clear();
    decodeDictionaryOf([&](Decoder& d) {
      K key = decodeValue<K>(d);
      V value = decodeValue<V>(d);
      if (!d.hasError()) map.insert(key, value);
    });
    if (hasError()) map.clear();
  }
  // A dictionary, or none for nil (an empty dictionary stays one).
  template <typename Map>
  void codeOptionalMap(std::optional<Map>& map) {
    map.reset();
    if (!beginEntry()) return;
    if (peekCode() == coder_codes::kNil) {
      skipCode();
      return;
    }
    Map values;
    codeMap(values);
    if (!hasError()) map = std::move(values);
  }

  bool hasError() const { return mError.has_value(); }
  const std::optional<Error>& error() const { return mError; }
  // Records the first error; later reads return zero values.
  void fail(const QString& message, qint64 code = kCoderReadCorruptError);
  bool atEnd() const { return mPos >= mData.size(); }
  qsizetype position() const { return mPos; }
  qsizetype remaining() const { return mData.size() - mPos; }
  // The error of the whole read, also when bytes are left over after the last entry.
  std::optional<Error> finish();

  // Low-level pieces for readers that walk containers themselves.
  bool beginEntry();
  char peekCode() const;
  void skipCode() { ++mPos; }
  // Reads an array or dictionary header (nil reads as 0 elements); nothing on error.
  std::optional<quint64> beginContainer(char code);
  void endContainer() { --mDepth; }

 private:
  template <CodedRecord T>
  std::optional<T> decodeRecordBody() {
    const auto name = beginRecordBody(QByteArrayView(T::kClassName));
    if (!name) return std::nullopt;
    T record = T::initWithCoder(*this);
    if (!endRecordBody()) return std::nullopt;
    return record;
  }
  // Reads 'r' and the class name; with an expected name, another name is an error.
  std::optional<QByteArray> beginRecordBody(QByteArrayView expectedName);
  bool endRecordBody();
  bool expectCode(char code);
  // True when a value of this type code follows (the code is read); a nil (read as well) or an
  // error gives false.
  bool expectValue(char code);
  bool take(qsizetype count, const char** bytes);
  template <typename T>
  T readLittleEndian();
  std::optional<quint64> readLength(qsizetype minimumElementSize);
  QString readUtf8();
  QVariant decodeNumberBody();
  Error decodeErrorBody();
  QVariant decodeRecordObjectBody();
  bool enter();
  // A number object as a 64-bit value (the bits of a signed one when `isSigned`), checked against
  // the range; 0 after an error.
  quint64 decodeNumberOf(bool isSigned, qint64 minimum, quint64 maximum);
  double decodeFloatingNumber();

  QByteArrayView mData;
  qsizetype mPos = 0;
  int mDepth = 0;
  std::optional<Error> mError;
};

// One record as a whole buffer, and back. Decoding fails on trailing bytes.
template <EncodableRecord T>
QByteArray encodedRecord(const T& record) {
  Coder coder;
  coder.encodeRecord(record);
  return coder.data();
}
template <CodedRecord T>
Expected<T> decodedRecord(QByteArrayView data) {
  Decoder decoder(data);
  T record = decoder.decodeRecord<T>();
  if (auto error = decoder.finish()) return *error;
  return record;
}
Expected<QVariant> decodedObject(QByteArrayView data);

template <typename T>
struct IsQList : std::false_type {};
template <typename E>
struct IsQList<QList<E>> : std::true_type {};
template <typename T>
struct IsQMap : std::false_type {};
template <typename K, typename V>
struct IsQMap<QMap<K, V>> : std::true_type {};
template <typename K, typename V>
struct IsQMap<QHash<K, V>> : std::true_type {};

template <typename T>
void encodeValue(Coder& coder, const T& value) {
  if constexpr (std::is_same_v<T, QVariant>) {
    coder.encodeObject(value);
  } else if constexpr (IsQList<T>::value) {
    coder.codeList(value);
  } else if constexpr (IsQMap<T>::value) {
    coder.codeMap(value);
  } else if constexpr (std::is_same_v<T, QString>) {
    coder.encodeString(value);
  } else if constexpr (EncodableRecord<T>) {
    coder.encodeRecord(value);
  } else if constexpr (std::is_arithmetic_v<T>) {
    coder.codeNumber(value);
  } else {
    value.encodeWithCoder(coder);
  }
}

// The two members of a record that lists its fields once in
//   template <class Self, class C> static void codeFields(Self& self, C& c)
#define CODED_RECORD_FROM_FIELDS(Class)                                  \
  void encodeWithCoder(Coder& coder) const { codeFields(*this, coder); } \
  static Class initWithCoder(Decoder& decoder) {                         \
    Class record;                                                        \
    codeFields(record, decoder);                                         \
    return record;                                                       \
  }

template <typename T>
T decodeValue(Decoder& decoder) {
  if constexpr (std::is_same_v<T, QVariant>) {
    return decoder.decodeObject();
  } else if constexpr (IsQList<T>::value) {
    T values;
    decoder.codeList(values);
    return values;
  } else if constexpr (IsQMap<T>::value) {
    T map;
    decoder.codeMap(map);
    return map;
  } else if constexpr (std::is_same_v<T, QString>) {
    QString text = decoder.decodeString();
    if (text.isNull() && !decoder.hasError()) decoder.fail(QStringLiteral("A nil where a string is needed"));
    return text;
  } else if constexpr (CodedRecord<T>) {
    return decoder.decodeRecord<T>();
  } else if constexpr (std::is_arithmetic_v<T>) {
    T number{};
    decoder.codeNumber(number);
    return number;
  } else {
    return T::decode(decoder);
  }
}

template <typename T>
void CoderRegistry::encodeAs(const QVariant& value, Coder& coder) {
  coder.encodeRecord(*static_cast<const T*>(value.constData()));
}
template <typename T>
QVariant CoderRegistry::decodeAs(Decoder& decoder) {
  T record = T::initWithCoder(decoder);
  return QVariant::fromValue(record);
}

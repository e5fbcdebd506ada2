#include "ipc-coder/IPCCoder.h"

#include "UtilLib/URLAdditions.h"

#include <QtEndian>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>

using namespace coder_codes;

namespace {

// The room a coder takes for its first entry: a call's arguments or a small record fit in it.
constexpr qsizetype kFirstCapacity = 64;

// Class names are plain identifiers.
bool isValidClassName(QByteArrayView name) {
  if (name.isEmpty() || name.size() > Decoder::kMaxClassNameLength) return false;
  for (char ch : name) {
    const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
    if (!ok) return false;
  }
  return true;
}

QString emptyString() { return QString::fromUtf8("", 0); }

QString codeText(char code) {
  if (code >= 0x21 && code <= 0x7E) return QStringLiteral("'%1'").arg(QChar::fromLatin1(code));
  return QStringLiteral("0x%1").arg(quint8(code), 2, 16, QLatin1Char('0'));
}

// True when an entry other than nil follows (nothing of it read); a nil (read) or an error gives
// false.
bool beginValue(Decoder& decoder) {
  if (!decoder.beginEntry()) return false;
  if (decoder.peekCode() == kNil) {
    decoder.skipCode();
    return false;
  }
  return true;
}

}  // namespace

// ---- CoderRegistry ----

CoderRegistry& CoderRegistry::shared() {
  static CoderRegistry registry;
  return registry;
}

void CoderRegistry::add(const Entry& entry) {
  std::unique_lock lock(mLock);
  mByType.insert(entry.type.id(), entry);
  if (entry.decode) mByName.insert(entry.name, entry);
}

std::optional<CoderRegistry::Entry> CoderRegistry::entryForName(QByteArrayView name) const {
  std::shared_lock lock(mLock);
  auto it = mByName.constFind(name.toByteArray());
  if (it == mByName.constEnd()) return std::nullopt;
  return *it;
}

std::optional<CoderRegistry::Entry> CoderRegistry::entryForType(QMetaType type) const {
  std::shared_lock lock(mLock);
  auto it = mByType.constFind(type.id());
  if (it == mByType.constEnd()) return std::nullopt;
  return *it;
}

QList<QByteArray> CoderRegistry::classNames() const {
  std::shared_lock lock(mLock);
  QList<QByteArray> names = mByName.keys();
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Coder ----

void Coder::fail(const QString& message) {
  if (!mError)
    mError = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kCoderInvalidValueError, message);
}

void Coder::putCode(char code) {
  // Every entry starts with its code: the first one makes room for a small value at once, where
  // growing from nothing would move the bytes at each of the next few entries.
  if (mData.capacity() == 0) mData.reserve(kFirstCapacity);
  mData.append(code);
}

template <typename T>
void Coder::putLittleEndian(T value) {
  char bytes[sizeof(T)];
  qToLittleEndian(value, bytes);
  mData.append(bytes, sizeof(T));
}

void Coder::putLength(quint64 length) {
  if (length > std::numeric_limits<quint32>::max()) {
    fail(QStringLiteral("A value of %1 elements is too large to encode").arg(length));
    length = 0;
  }
  putLittleEndian(quint32(length));
}

void Coder::putBytes(QByteArrayView bytes) { mData.append(bytes.data(), bytes.size()); }

template <typename T>
void Coder::putScalar(char code, T value) {
  putCode(code);
  putLittleEndian(value);
}

void Coder::encodeBool(bool value) { putScalar(kBool, quint8(value ? 1 : 0)); }
void Coder::encodeInt8(qint8 value) { putScalar(kBool, quint8(value)); }
void Coder::encodeInt(qint32 value) { putScalar(kInt, value); }
void Coder::encodeUInt8(quint8 value) { putScalar(kUInt8, value); }
void Coder::encodeUInt16(quint16 value) { putScalar(kUInt16, value); }
void Coder::encodeUInt32(quint32 value) { putScalar(kUInt32, value); }
void Coder::encodeUint64(quint64 value) { putScalar(kUInt64, value); }
void Coder::encodeInt64(qint64 value) { putScalar(kInt64, value); }
void Coder::encodeFloat(float value) { putScalar(kFloat, std::bit_cast<quint32>(value)); }
void Coder::encodeDouble(double value) { putScalar(kDouble, std::bit_cast<quint64>(value)); }

void Coder::encodeNil() { putCode(kNil); }

void Coder::encodeString(const QString& value) {
  if (value.isNull()) return encodeNil();
  const QByteArray utf8 = value.toUtf8();
  putCode(kString);
  putLength(quint64(utf8.size()));
  putBytes(utf8);
}

void Coder::encodeData(const QByteArray& value) {
  if (value.isNull()) return encodeNil();
  putCode(kData);
  putLength(quint64(value.size()));
  putBytes(value);
}

void Coder::encodeDate(const QDateTime& value) {
  if (!value.isValid()) return encodeNil();
  putCode(kDate);
  putLittleEndian(qint64(value.toMSecsSinceEpoch()));
}

void Coder::encodeURL(const QUrl& value) {
  if (value.isEmpty() || !value.isValid()) return encodeNil();
  const QByteArray text = value.toEncoded();
  putCode(kURL);
  putLength(quint64(text.size()));
  putBytes(text);
}

void Coder::encodeURLString(const std::optional<QUrl>& value) {
  if (!value || value->isEmpty() || !value->isValid()) return encodeNil();
  encodeString(value->toString(QUrl::FullyEncoded));
}

void Coder::encodeError(const std::optional<Error>& value) {
  if (!value) return encodeNil();
  encodeErrorValue(*value);
}

void Coder::encodeErrorValue(const Error& value) {
  putCode(kError);
  enterContainer();
  encodeString(value.domain());
  encodeInt64(value.code());
  encodeDictionary(value.userInfo());
  if (const Error* underlying = value.underlyingError()) encodeErrorValue(*underlying);
  else encodeNil();
  --mDepth;
}

void Coder::encodeStringArray(const QStringList& values) {
  encodeArrayOf(values, [](Coder& c, const QString& value) { c.encodeString(value.isNull() ? emptyString() : value); });
}

void Coder::encodeArray(const QVariantList& values) {
  encodeArrayOf(values, [](Coder& c, const QVariant& value) { c.encodeObject(value); });
}

void Coder::encodeDictionary(const QVariantMap& values) {
  encodeDictionaryOf(values, [](Coder& c, const QString& key, const QVariant& value) {
    c.encodeString(key.isNull() ? emptyString() : key);
    c.encodeObject(value);
  });
}

void Coder::codeOptionalBoolNumber(const std::optional<bool>& v) {
  if (!v) return encodeNil();
  encodeObject(QVariant(*v));
}

void Coder::codeOptionalStringArray(const std::optional<QStringList>& v) {
  if (v) encodeStringArray(*v);
  else encodeNil();
}

void Coder::codeOptionalArray(const std::optional<QVariantList>& v) {
  if (v) encodeArray(*v);
  else encodeNil();
}

void Coder::codeOptionalJsonArray(const std::optional<QJsonArray>& v) {
  if (v) codeJsonArray(*v);
  else encodeNil();
}

void Coder::codeOptionalIntegerNumber(const std::optional<qint64>& v) {
  if (v) encodeObject(QVariant(*v));
  else encodeNil();
}

void Coder::codeURLObject(const std::optional<QUrl>& v) {
  if (v) encodeURL(*v);
  else encodeNil();
}

void Coder::codeURLList(const QList<QUrl>& v) {
  encodeArrayOf(v, [](Coder& coder, const QUrl& url) { coder.encodeURL(url); });
}

void Coder::codeURLSet(const QSet<QUrl>& v) {
  encodeArrayOf(v, [](Coder& coder, const QUrl& url) { coder.encodeURL(url); });
}

void Coder::beginArray(quint64 count) {
  putCode(kArray);
  putLength(count);
  enterContainer();
}

void Coder::beginDictionary(quint64 count) {
  putCode(kDictionary);
  putLength(count);
  enterContainer();
}

void Coder::enterContainer() {
  if (++mDepth > Decoder::kMaxDepth)
    fail(QStringLiteral("Values nested deeper than %1 levels").arg(Decoder::kMaxDepth));
}

bool Coder::beginRecord(QByteArrayView className) {
  if (!isValidClassName(className)) {
    fail(QStringLiteral("Invalid record class name \"%1\"").arg(QString::fromLatin1(className)));
    encodeNil();
    return false;
  }
  putCode(kRecord);
  mData.append(char(className.size()));
  putBytes(className);
  enterContainer();
  return true;
}

void Coder::endRecord() {
  putCode(kRecordEnd);
  leaveContainer();
}

void Coder::encodeNumber(const QVariant& value) {
  putCode(kNumber);
  switch (value.typeId()) {
    case QMetaType::Bool: return encodeBool(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char: return encodeInt(value.toInt());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar: return encodeUInt32(value.toUInt());
    case QMetaType::LongLong:
    case QMetaType::Long: return encodeInt64(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong: return encodeUint64(value.toULongLong());
    case QMetaType::Float: return encodeFloat(value.toFloat());
    default: return encodeDouble(value.toDouble());
  }
}

void Coder::encodeObject(const QVariant& value) {
  if (!value.isValid() || value.typeId() == QMetaType::Nullptr) return encodeNil();
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong: return encodeNumber(value);
    case QMetaType::QString: {
      const QString text = value.toString();
      return encodeString(text.isNull() ? QString(emptyString()) : text);
    }
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      return encodeData(bytes.isNull() ? QByteArray("") : bytes);
    }
    case QMetaType::QDateTime: return encodeDate(value.toDateTime());
    case QMetaType::QUrl: return encodeURL(value.toUrl());
    case QMetaType::QStringList: return encodeStringArray(value.toStringList());
    case QMetaType::QVariantList: return encodeArray(value.toList());
    case QMetaType::QVariantMap: return encodeDictionary(value.toMap());
    case QMetaType::QVariantHash: {
      const QVariantHash hash = value.toHash();
      QVariantMap map;
      for (auto it = hash.cbegin(); it != hash.cend(); ++it) map.insert(it.key(), it.value());
      return encodeDictionary(map);
    }
    default: break;
  }
  if (value.metaType() == QMetaType::fromType<Error>()) return encodeErrorValue(value.value<Error>());
  if (const auto entry = CoderRegistry::shared().entryForType(value.metaType())) {
    entry->encode(value, *this);
  } else {
    fail(QStringLiteral("No coding for a value of type %1").arg(QString::fromLatin1(value.metaType().name())));
    encodeNil();
  }
}

// ---- Decoder ----

Decoder::Decoder(QByteArrayView data) : mData(data) {}

void Decoder::fail(const QString& message, qint64 code) {
  if (mError) return;
  mError = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), code,
                                  QStringLiteral("%1 (at byte %2)").arg(message).arg(mPos));
}

std::optional<Error> Decoder::finish() {
  if (!mError && !atEnd()) fail(QStringLiteral("%1 bytes left after the last value").arg(remaining()));
  return mError;
}

bool Decoder::beginEntry() {
  if (mError) return false;
  if (atEnd()) {
    fail(QStringLiteral("Expected a value, found the end of the data"), kCoderValueNotFoundError);
    return false;
  }
  return true;
}

char Decoder::peekCode() const { return atEnd() ? '\0' : mData[mPos]; }

bool Decoder::expectCode(char code) {
  if (!beginEntry()) return false;
  const char found = mData[mPos];
  if (found != code) {
    fail(QStringLiteral("Expected type code %1, found %2").arg(codeText(code), codeText(found)));
    return false;
  }
  ++mPos;
  return true;
}

bool Decoder::expectValue(char code) { return beginValue(*this) && expectCode(code); }

bool Decoder::take(qsizetype count, const char** bytes) {
  if (mError) return false;
  if (count < 0 || count > remaining()) {
    fail(QStringLiteral("A value of %1 bytes runs past the end of the data (%2 left)").arg(count).arg(remaining()));
    return false;
  }
  *bytes = mData.data() + mPos;
  mPos += count;
  return true;
}

template <typename T>
T Decoder::readLittleEndian() {
  const char* bytes = nullptr;
  if (!take(qsizetype(sizeof(T)), &bytes)) return T{};
  return qFromLittleEndian<T>(bytes);
}

std::optional<quint64> Decoder::readLength(qsizetype minimumElementSize) {
  const quint32 length = readLittleEndian<quint32>();
  if (mError) return std::nullopt;
  // Each element takes at least `minimumElementSize` bytes, so no count may promise more
  // elements than the remaining bytes can hold.
  if (quint64(length) * quint64(minimumElementSize) > quint64(remaining())) {
    fail(QStringLiteral("A length of %1 runs past the end of the data (%2 bytes left)").arg(length).arg(remaining()));
    return std::nullopt;
  }
  return length;
}

QString Decoder::readUtf8() {
  const auto length = readLength(1);
  if (!length) return {};
  const char* bytes = nullptr;
  if (!take(qsizetype(*length), &bytes)) return {};
  return QString::fromUtf8(bytes, qsizetype(*length));
}

bool Decoder::enter() {
  if (++mDepth > kMaxDepth) {
    fail(QStringLiteral("Values nested deeper than %1 levels").arg(kMaxDepth));
    return false;
  }
  return true;
}

bool Decoder::decodeBool() {
  if (!expectCode(kBool)) return false;
  const char* bytes = nullptr;
  if (!take(1, &bytes)) return false;
  if (bytes[0] != 0 && bytes[0] != 1) {
    fail(QStringLiteral("A boolean of value %1").arg(int(quint8(bytes[0]))));
    return false;
  }
  return bytes[0] == 1;
}

qint8 Decoder::decodeInt8() { return expectCode(kBool) ? qint8(readLittleEndian<quint8>()) : 0; }
qint32 Decoder::decodeInt() { return expectCode(kInt) ? readLittleEndian<qint32>() : 0; }
quint8 Decoder::decodeUInt8() { return expectCode(kUInt8) ? readLittleEndian<quint8>() : 0; }
quint16 Decoder::decodeUInt16() { return expectCode(kUInt16) ? readLittleEndian<quint16>() : 0; }
quint32 Decoder::decodeUInt32() { return expectCode(kUInt32) ? readLittleEndian<quint32>() : 0; }
quint64 Decoder::decodeUint64() { return expectCode(kUInt64) ? readLittleEndian<quint64>() : 0; }
qint64 Decoder::decodeInt64() { return expectCode(kInt64) ? readLittleEndian<qint64>() : 0; }
float Decoder::decodeFloat() { return expectCode(kFloat) ? std::bit_cast<float>(readLittleEndian<quint32>()) : 0.0f; }
double Decoder::decodeDouble() {
  return expectCode(kDouble) ? std::bit_cast<double>(readLittleEndian<quint64>()) : 0.0;
}

QVariant Decoder::decodeNumberBody() {
  switch (peekCode()) {
    case kBool: return QVariant(decodeBool());
    case kInt: return QVariant(decodeInt());
    case kUInt32: return QVariant(decodeUInt32());
    case kInt64: return QVariant(qlonglong(decodeInt64()));
    case kUInt64: return QVariant(qulonglong(decodeUint64()));
    case kFloat: return QVariant(decodeFloat());
    case kDouble: return QVariant(decodeDouble());
    default:
      if (beginEntry()) fail(QStringLiteral("A number of type code %1").arg(codeText(peekCode())));
      return {};
  }
}

std::optional<quint64> Decoder::beginContainer(char code) {
  if (!beginEntry()) return std::nullopt;
  if (peekCode() == kNil) {
    skipCode();
    if (!enter()) return std::nullopt;
    return 0;
  }
  if (!expectCode(code)) return std::nullopt;
  // Keys and values take at least one byte each.
  const auto count = readLength(code == kDictionary ? 2 : 1);
  if (!count) return std::nullopt;
  if (!enter()) return std::nullopt;
  return count;
}

std::optional<QByteArray> Decoder::beginRecordBody(QByteArrayView expectedName) {
  if (!expectCode(kRecord)) return std::nullopt;
  const quint8 length = readLittleEndian<quint8>();
  const char* bytes = nullptr;
  if (!take(length, &bytes)) return std::nullopt;
  const QByteArray name(bytes, length);
  if (!isValidClassName(name)) {
    fail(QStringLiteral("An invalid class name"));
    return std::nullopt;
  }
  if (!expectedName.isNull() && name != expectedName) {
    fail(QStringLiteral("Expected a record of class %1, found %2")
             .arg(QString::fromLatin1(expectedName), QString::fromLatin1(name)));
    return std::nullopt;
  }
  if (!enter()) return std::nullopt;
  return name;
}

bool Decoder::endRecordBody() {
  --mDepth;
  if (mError) return false;
  if (!expectCode(kRecordEnd)) return false;
  return true;
}

QVariant Decoder::decodeRecordObjectBody() {
  const auto name = beginRecordBody({});
  if (!name) return {};
  const auto entry = CoderRegistry::shared().entryForName(*name);
  if (!entry || !entry->decode) {
    --mDepth;
    fail(QStringLiteral("Unknown record class %1").arg(QString::fromLatin1(*name)));
    return {};
  }
  QVariant value = entry->decode(*this);
  if (!endRecordBody()) return {};
  return value;
}

Error Decoder::decodeErrorBody() {
  if (!expectCode(kError) || !enter()) return {};
  const QString domain = decodeString();
  const qint64 code = decodeInt64();
  const QVariantMap userInfo = decodeDictionary();
  const std::optional<Error> underlying = decodeError();
  --mDepth;
  Error error(domain, code, userInfo);
  if (underlying) error.setUnderlyingError(*underlying);
  return error;
}

QVariant Decoder::decodeObject() {
  if (!beginEntry()) return {};
  switch (peekCode()) {
    case kNil: skipCode(); return {};
    case kString: return QVariant(decodeString());
    case kNumber: skipCode(); return decodeNumberBody();
    case kDate: return QVariant(decodeDate());
    case kData: return QVariant(decodeData());
    case kURL: return QVariant(decodeURL());
    case kArray: return QVariant(decodeArray());
    case kDictionary: return QVariant(decodeDictionary());
    case kError: {
      Error error = decodeErrorBody();
      if (mError) return {};
      return QVariant::fromValue(error);
    }
    case kRecord: return decodeRecordObjectBody();
    default: fail(QStringLiteral("Expected an object, found type code %1").arg(codeText(peekCode()))); return {};
  }
}

QString Decoder::decodeString() {
  if (!expectValue(kString)) return {};
  QString text = readUtf8();
  if (text.isNull() && !mError) text = QString(emptyString());
  return mError ? QString() : text;
}

QByteArray Decoder::decodeData() {
  if (!expectValue(kData)) return {};
  const auto length = readLength(1);
  const char* bytes = nullptr;
  if (!length || !take(qsizetype(*length), &bytes)) return {};
  return QByteArray(bytes, qsizetype(*length));
}

QDateTime Decoder::decodeDate() {
  if (!expectValue(kDate)) return {};
  const qint64 ms = readLittleEndian<qint64>();
  if (mError) return {};
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QUrl Decoder::decodeURL() {
  if (!expectValue(kURL)) return {};
  const auto length = readLength(1);
  const char* bytes = nullptr;
  if (!length || !take(qsizetype(*length), &bytes)) return {};
  // Text that is no valid URL reads as no URL.
  const QUrl url = QUrl::fromEncoded(QByteArray(bytes, qsizetype(*length)));
  return url.isValid() ? url : QUrl();
}

std::optional<QUrl> Decoder::decodeURLString() {
  const QString text = decodeString();
  if (text.isNull()) return std::nullopt;
  // Text in the encoded form of a valid URL (what encodeURLString writes) reads back as it was;
  // other text is tidied by the safe URL construction.
  const QUrl exact(text, QUrl::StrictMode);
  if (exact.isValid() && !exact.isEmpty() && exact.toString(QUrl::FullyEncoded) == text) return exact;
  return safeURLWithString(text);
}

std::optional<Error> Decoder::decodeError() {
  if (!beginValue(*this)) return std::nullopt;
  Error error = decodeErrorBody();
  if (mError) return std::nullopt;
  return error;
}

QStringList Decoder::decodeStringArray() {
  QStringList out;
  decodeArrayOf([&](Decoder& d) {
    QString value = d.decodeString();
    if (value.isNull() && !d.hasError()) d.fail(QStringLiteral("A nil element in an array of strings"));
    out.append(value);
  });
  return hasError() ? QStringList() : out;
}

QVariantList Decoder::decodeArray() {
  QVariantList out;
  decodeArrayOf([&](Decoder& d) { out.append(d.decodeObject()); });
  return hasError() ? QVariantList() : out;
}

QVariantMap Decoder::decodeDictionary() {
  QVariantMap out;
  decodeDictionaryOf([&](Decoder& d) {
    if (!d.beginEntry()) return;
    if (d.peekCode() != kString) {
      d.fail(QStringLiteral("A dictionary key of type code %1 where a string is needed").arg(codeText(d.peekCode())));
      return;
    }
    const QString key = d.decodeString();
    QVariant value = d.decodeObject();
    if (!d.hasError()) out.insert(key, value);
  });
  return hasError() ? QVariantMap() : out;
}

void Decoder::codeOptionalString(std::optional<QString>& v) {
  const QString text = decodeString();
  if (text.isNull()) v.reset();
  else v = text;
}

void Decoder::codeOptionalStringArray(std::optional<QStringList>& v) {
  v.reset();
  if (beginValue(*this)) v = decodeStringArray();
}

void Decoder::codeOptionalDate(std::optional<QDateTime>& v) {
  const QDateTime date = decodeDate();
  v = date.isValid() ? std::optional<QDateTime>(date) : std::nullopt;
}

void Decoder::codeOptionalArray(std::optional<QVariantList>& v) {
  v.reset();
  if (beginValue(*this)) v = decodeArray();
}

void Decoder::codeOptionalJsonArray(std::optional<QJsonArray>& v) {
  v.reset();
  if (beginValue(*this)) v = QJsonArray::fromVariantList(decodeArray());
}

void Decoder::codeOptionalIntegerNumber(std::optional<qint64>& v) {
  const QVariant object = decodeObject();
  v.reset();
  if (hasError() || !object.isValid()) return;
  bool ok = false;
  const qint64 number = object.toLongLong(&ok);
  if (ok) v = number;
  else fail(QStringLiteral("A number was expected"));
}

void Decoder::codeURLObject(std::optional<QUrl>& v) {
  const QUrl url = decodeURL();
  v = url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
}

void Decoder::codeURLList(QList<QUrl>& v) {
  v.clear();
  decodeArrayOf([&](Decoder& decoder) { v.append(decoder.decodeURL()); });
  if (hasError()) v.clear();
}

void Decoder::codeURLSet(QSet<QUrl>& v) {
  v.clear();
  decodeArrayOf([&](Decoder& decoder) {
    const QUrl url = decoder.decodeURL();
    if (!url.isEmpty()) v.insert(url);
  });
}

quint64 Decoder::decodeNumberOf(bool isSigned, qint64 minimum, quint64 maximum) {
  const QVariant object = decodeObject();
  if (hasError() || !object.isValid()) return 0;
  bool ok = false;
  if (isSigned) {
    const qint64 number = object.toLongLong(&ok);
    if (ok && number >= minimum && quint64(number) <= maximum) return quint64(number);
  } else {
    const quint64 number = object.toULongLong(&ok);
    const bool negative = object.toLongLong() < 0 && object.typeId() != QMetaType::ULongLong;
    if (ok && !negative && number <= maximum) return number;
  }
  fail(QStringLiteral("A number was expected"));
  return 0;
}

double Decoder::decodeFloatingNumber() {
  const QVariant object = decodeObject();
  if (hasError() || !object.isValid()) return 0.0;
  bool ok = false;
  const double number = object.toDouble(&ok);
  if (!ok) fail(QStringLiteral("A number was expected"));
  return ok ? number : 0.0;
}

std::optional<bool> Decoder::decodeOptionalBoolNumber() {
  const QVariant value = decodeObject();
  if (mError || !value.isValid()) return std::nullopt;
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double: return value.toBool();
    default:
      fail(QStringLiteral("Expected a number, found %1").arg(QString::fromLatin1(value.metaType().name())));
      return std::nullopt;
  }
}

Expected<QVariant> decodedObject(QByteArrayView data) {
  Decoder decoder(data);
  QVariant value = decoder.decodeObject();
  if (auto error = decoder.finish()) return *error;
  return value;
}

#include "platform/PropertyList.h"

#include "platform/Log.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

namespace platform {

namespace {

const QString kDomain = QString::fromLatin1(kPropertyListErrorDomain);

Error parseError(const QXmlStreamReader& xml, const QString& what) {
  return Error::errorWithDomain(
      kDomain, kPropertyListMalformedError,
      QStringLiteral("Property list is malformed at line %1: %2").arg(xml.lineNumber()).arg(what));
}

// Stores the error where one is asked for; the empty value of a read that failed.
QVariant failed(const Error& failure, Error* error) {
  failure.assignTo(error);
  return QVariant();
}

class Reader {
 public:
  explicit Reader(const QByteArray& data) : mXml(data) {}

  QVariant run(Error* error) {
    // Skip to <plist>, then read its single value.
    while (!mXml.atEnd()) {
      mXml.readNext();
      if (mXml.isDTD()) continue;  // a DOCTYPE is accepted but never loaded
      if (mXml.isStartElement()) {
        if (mXml.name() != QLatin1String("plist"))
          return failed(parseError(mXml, QStringLiteral("root element is not plist")), error);
        if (!nextStart()) return failed(failure(QStringLiteral("empty plist")), error);
        QVariant v;
        if (!readValue(v, 0)) return failed(failure(mMessage), error);
        return v;
      }
    }
    return failed(failure(QStringLiteral("no plist element")), error);
  }

 private:
  Error failure(const QString& message) {
    if (mXml.hasError()) return parseError(mXml, mXml.errorString());
    return parseError(mXml, message.isEmpty() ? QStringLiteral("unexpected content") : message);
  }

  bool fail(const QString& message) {
    mMessage = message;
    return false;
  }

  // Advances to the next start element inside the current one; false at its end.
  bool nextStart() {
    while (!mXml.atEnd()) {
      mXml.readNext();
      if (mXml.isStartElement()) return true;
      if (mXml.isEndElement()) return false;
      if (mXml.isCharacters() && !mXml.isWhitespace()) {
        mMessage = QStringLiteral("unexpected text");
        return false;
      }
    }
    return false;
  }

  bool readText(QString& out) {
    out = mXml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    return !mXml.hasError() || fail(mXml.errorString());
  }

  bool readValue(QVariant& out, int depth) {
    if (depth > PropertyList::kMaxDepth) return fail(QStringLiteral("nesting too deep"));
    const auto name = mXml.name();
    QString text;
    if (name == QLatin1String("dict")) {
      QVariantMap map;
      while (nextStart()) {
        if (mXml.name() != QLatin1String("key")) return fail(QStringLiteral("dict entry without key"));
        QString key;
        if (!readText(key)) return false;
        if (!nextStart()) return fail(QStringLiteral("key without value"));
        QVariant value;
        if (!readValue(value, depth + 1)) return false;
        map.insert(key, value);
      }
      if (mXml.hasError() || !mMessage.isEmpty()) return false;
      out = map;
      return true;
    }
    if (name == QLatin1String("array")) {
      QVariantList list;
      while (nextStart()) {
        QVariant value;
        if (!readValue(value, depth + 1)) return false;
        list.append(value);
      }
      if (mXml.hasError() || !mMessage.isEmpty()) return false;
      out = list;
      return true;
    }
    if (name == QLatin1String("string")) {
      if (!readText(text)) return false;
      out = text;
      return true;
    }
    if (name == QLatin1String("integer")) {
      if (!readText(text)) return false;
      text = text.trimmed();
      bool ok = false;
      const qint64 v = text.toLongLong(&ok);
      if (ok) {
        out = v;
        return true;
      }
      const quint64 u = text.toULongLong(&ok);
      if (ok) {
        out = u;
        return true;
      }
      return fail(QStringLiteral("bad integer"));
    }
    if (name == QLatin1String("real")) {
      if (!readText(text)) return false;
      bool ok = false;
      const double v = text.trimmed().toDouble(&ok);
      if (!ok) return fail(QStringLiteral("bad real"));
      out = v;
      return true;
    }
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
      const bool v = name == QLatin1String("true");
      if (!readText(text)) return false;
      out = v;
      return true;
    }
    if (name == QLatin1String("date")) {
      if (!readText(text)) return false;
      QDateTime d = QDateTime::fromString(text.trimmed(), Qt::ISODate);
      if (!d.isValid()) return fail(QStringLiteral("bad date"));
      out = d.toUTC();
      return true;
    }
    if (name == QLatin1String("data")) {
      if (!readText(text)) return false;
      QString compact = text;
      compact.remove(QRegularExpression(QStringLiteral("\\s")));
      auto decoded = QByteArray::fromBase64Encoding(compact.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) return fail(QStringLiteral("bad data"));
      out = *decoded;
      return true;
    }
    return fail(QStringLiteral("unknown element %1").arg(name.toString()));
  }

  QXmlStreamReader mXml;
  QString mMessage;
};

bool writeValue(QXmlStreamWriter& w, const QVariant& v, QString& problem) {
  switch (v.typeId()) {
    case QMetaType::QVariantMap: {
      w.writeStartElement(QStringLiteral("dict"));
      const QVariantMap map = v.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        w.writeTextElement(QStringLiteral("key"), it.key());
        if (!writeValue(w, it.value(), problem)) return false;
      }
      w.writeEndElement();
      return true;
    }
    case QMetaType::QVariantHash: {
      QVariantMap map;
      const QVariantHash hash = v.toHash();
      for (auto it = hash.cbegin(); it != hash.cend(); ++it) map.insert(it.key(), it.value());
      return writeValue(w, map, problem);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      w.writeStartElement(QStringLiteral("array"));
      for (const QVariant& item : v.toList()) {
        if (!writeValue(w, item, problem)) return false;
      }
      w.writeEndElement();
      return true;
    }
    case QMetaType::QString:
    case QMetaType::QUrl: w.writeTextElement(QStringLiteral("string"), v.toString()); return true;
    case QMetaType::Bool:
      w.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
      return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar: w.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong())); return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: w.writeTextElement(QStringLiteral("integer"), QString::number(v.toULongLong())); return true;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (!std::isfinite(d)) {
        problem = QStringLiteral("a real that is not finite");
        return false;
      }
      w.writeTextElement(QStringLiteral("real"), QString::number(d, 'g', 17));
      return true;
    }
    case QMetaType::QDateTime:
      w.writeTextElement(QStringLiteral("date"), v.toDateTime().toUTC().toString(Qt::ISODate));
      return true;
    case QMetaType::QByteArray:
      w.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64()));
      return true;
    default:
      problem = QStringLiteral("a value of type %1").arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"));
      return false;
  }
}

}  // namespace

QVariant PropertyList::fromData(const QByteArray& xml, Error* error) { return Reader(xml).run(error); }

QByteArray PropertyList::toData(const QVariant& value, Error* error) {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(-1);  // one tab
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("plist"));
  w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
  QString problem;
  if (!writeValue(w, value, problem)) {
    Error::errorWithDomain(kDomain, kPropertyListUnwritableValueError,
                           QStringLiteral("Cannot write %1 to a property list").arg(problem))
        .assignTo(error);
    return QByteArray();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

QVariant PropertyList::read(const QString& path, Error* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    return failed(Error::posix(f.error() == QFileDevice::OpenError && !f.exists() ? ENOENT : EACCES, path), error);
  }
  return fromData(f.readAll(), error);
}

std::optional<QVariantMap> PropertyList::readDictionary(const QString& path, Error* error) {
  const QVariant v = read(path, error);
  if (!v.isValid()) return std::nullopt;
  if (v.typeId() != QMetaType::QVariantMap) {
    Error::errorWithDomain(kDomain, kPropertyListNotDictionaryError,
                           QStringLiteral("Property list %1 is not a dictionary").arg(path))
        .assignTo(error);
    return std::nullopt;
  }
  return v.toMap();
}

QVariantMap PropertyList::readDictionaryOrEmpty(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  Error error;
  auto v = readDictionary(path, &error);
  if (!v) {
    DLOG_ERROR("Cannot read property list {}: {}", path, error.localizedDescription());
    return {};
  }
  return *v;
}

QVariantMap PropertyList::readDictionaryForRewrite(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  Error error;
  auto v = readDictionary(path, &error);
  if (v) return *v;
  DLOG_ERROR("Cannot read property list {}: {}", path, error.localizedDescription());
  if (info.isFile() && info.isReadable()) {
    const QString aside = path + QStringLiteral(".corrupt");
    QFile::remove(aside);
    if (QFile::copy(path, aside)) DLOG_WARN("Kept the unreadable property list as {}", aside);
    else DLOG_ERROR("Cannot keep the unreadable property list as {}", aside);
  }
  return {};
}

bool PropertyList::write(const QString& path, const QVariant& value, bool createParents, Error* error,
                         WholeFile::Durability durability) {
  const QByteArray data = toData(value, error);
  if (data.isEmpty()) return false;
  WholeFile file(path, -1, durability);
  Error failure;
  if (file.open(&failure, createParents) && file.write(data, &failure) && file.commit(&failure)) return true;
  Error::errorWithDomain(kDomain, kPropertyListWriteFailedError, failure.localizedDescription())
      .setUnderlyingError(failure)
      .assignTo(error);
  return false;
}

}  // namespace platform

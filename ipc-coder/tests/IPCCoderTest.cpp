#include "ipc-coder/IPCCoder.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A small record with a nested record, registered for untyped objects.
struct Probe {
  static constexpr char kClassName[] = "Probe";
  qint32 number = 0;
  QString name;
  std::optional<Probe> child() const { return mChild ? std::optional<Probe>(*mChild) : std::nullopt; }
  std::shared_ptr<Probe> mChild;

  void encodeWithCoder(Coder& c) const {
    c.encodeInt(number);
    c.encodeString(name);
    c.encodeOptionalRecord(child());
  }
  static Probe initWithCoder(Decoder& d) {
    Probe p;
    p.number = d.decodeInt();
    p.name = d.decodeString();
    if (auto child = d.decodeOptionalRecord<Probe>()) p.mChild = std::make_shared<Probe>(*child);
    return p;
  }
  bool operator==(const Probe& o) const {
    return number == o.number && name == o.name && bool(mChild) == bool(o.mChild) && (!mChild || *mChild == *o.mChild);
  }
};

struct Other {
  static constexpr char kClassName[] = "Other";
  void encodeWithCoder(Coder&) const {}
  static Other initWithCoder(Decoder&) { return {}; }
};

void registerProbe() {
  CoderRegistry::shared().registerClass<Probe>();
  CoderRegistry::shared().registerClass<Other>();
}

TEST(IPCCoder, ScalarsRoundTripWithTheirTypeCodes) {
  Coder c;
  c.encodeBool(true);
  c.encodeInt(std::numeric_limits<qint32>::min());
  c.encodeUInt8(255);
  c.encodeUInt16(65535);
  c.encodeUInt32(0xDEADBEEF);
  c.encodeUint64(std::numeric_limits<quint64>::max());
  c.encodeInt64(std::numeric_limits<qint64>::min());
  c.encodeInteger(-5);
  c.encodeUnsignedInteger(quint32(4000000000u));  // a 32-bit field written as machine word
  c.encodeFloat(1.5f);
  c.encodeDouble(-0.25);
  ASSERT_FALSE(c.hasError());

  Decoder d(c.data());
  EXPECT_TRUE(d.decodeBool());
  EXPECT_EQ(d.decodeInt(), std::numeric_limits<qint32>::min());
  EXPECT_EQ(d.decodeUInt8(), 255);
  EXPECT_EQ(d.decodeUInt16(), 65535);
  EXPECT_EQ(d.decodeUInt32(), 0xDEADBEEFu);
  EXPECT_EQ(d.decodeUint64(), std::numeric_limits<quint64>::max());
  EXPECT_EQ(d.decodeInt64(), std::numeric_limits<qint64>::min());
  EXPECT_EQ(d.decodeInteger(), -5);
  quint32 narrow = 0;
  d.codeUnsignedInteger(narrow);
  EXPECT_EQ(narrow, 4000000000u);
  EXPECT_EQ(d.decodeFloat(), 1.5f);
  EXPECT_EQ(d.decodeDouble(), -0.25);
  EXPECT_FALSE(d.finish().has_value());

  // Layout: type code, then the value little-endian.
  const QByteArray& bytes = c.data();
  EXPECT_EQ(bytes.mid(0, 2), QByteArray("c\x01", 2));
  EXPECT_EQ(bytes.mid(2, 5), QByteArray("i\x00\x00\x00\x80", 5));
}

TEST(IPCCoder, ObjectsRoundTrip) {
  registerProbe();
  Probe inner{7, QStringLiteral("inner"), nullptr};
  Probe outer{1, QString(), std::make_shared<Probe>(inner)};
  Error error =
      Error::errorWithDomain(QStringLiteral("VastelErrorDomain"), 104, QStringLiteral("Incorrect continue called"));
  error.setUnderlyingError(Error::posix(2, QStringLiteral("/tmp/x")));

  const QVariantList values{
      QVariant(),
      QVariant(QStringLiteral("Grüße, 日本")),
      QVariant(QString::fromUtf8("", 0)),
      QVariant(true),
      QVariant(qint32(-3)),
      QVariant(quint32(3)),
      QVariant(qlonglong(-1) << 40),
      QVariant(qulonglong(1) << 63),
      QVariant(2.5),
      QVariant(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)),
      QVariant(QByteArray("\x00\x01\xFF", 3)),
      QVariant(QUrl(QStringLiteral("https://example.com/a b?x=1"))),
      QVariant(QVariantList{QVariant(1), QVariant(QStringLiteral("two")), QVariant(QVariantList{})}),
      QVariant(QVariantMap{{QStringLiteral("progress_error"), QVariant::fromValue(error)},
                           {QStringLiteral("n"), QVariant(qlonglong(4))}}),
      QVariant::fromValue(outer),
  };
  for (const QVariant& value : values) {
    SCOPED_TRACE(value.metaType().name() ? value.metaType().name() : "nil");
    Coder c;
    c.encodeObject(value);
    ASSERT_FALSE(c.hasError());
    auto decoded = decodedObject(c.data());
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
    EXPECT_EQ(decoded->metaType(), value.metaType());
    if (value.metaType() == QMetaType::fromType<Probe>()) {
      EXPECT_EQ(decoded->value<Probe>(), outer);
    } else if (value.typeId() == QMetaType::QVariantMap) {
      const QVariantMap map = decoded->toMap();
      const Error back = map.value(QStringLiteral("progress_error")).value<Error>();
      EXPECT_EQ(back, error);
      EXPECT_EQ(back.message(), error.message());
      ASSERT_NE(back.underlyingError(), nullptr);
      EXPECT_EQ(back.underlyingError()->userInfo(), error.underlyingError()->userInfo());
      EXPECT_EQ(map.value(QStringLiteral("n")), QVariant(qlonglong(4)));
    } else {
      EXPECT_EQ(*decoded, value);
    }
  }
}

TEST(IPCCoder, NilStringsStayNilAndLaterFieldsStillRead) {
  Coder c;
  c.encodeString(QString());
  c.encodeString(QString::fromUtf8("", 0));
  c.encodeInt(42);
  Decoder d(c.data());
  EXPECT_TRUE(d.decodeString().isNull());
  const QString empty = d.decodeString();
  EXPECT_FALSE(empty.isNull());
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(d.decodeInt(), 42);
  EXPECT_FALSE(d.finish());
}

TEST(IPCCoder, TypedRecordReadsRefuseOtherClasses) {
  registerProbe();
  Coder c;
  c.encodeRecord(Other{});
  Decoder d(c.data());
  (void)d.decodeRecord<Probe>();
  ASSERT_TRUE(d.hasError());
  EXPECT_TRUE(d.error()->message().contains(QStringLiteral("Expected a record of class Probe, found Other")));

  Coder nil;
  nil.encodeNil();
  EXPECT_FALSE(decodedRecord<Probe>(nil.data()).hasValue());
}

// A typed dictionary of records is written as the untyped dictionary of the same records was, and
// the optional form tells none (nil) from an empty dictionary.
TEST(IPCCoder, TypedDictionariesWriteAsUntypedOnesAndTellNoneFromEmpty) {
  registerProbe();
  Probe first;
  first.number = 1;
  first.name = QStringLiteral("first");
  Probe second;
  second.number = 2;
  const QMap<QString, Probe> typed{{QStringLiteral("b"), second}, {QStringLiteral("a"), first}};
  const QVariantMap untyped{{QStringLiteral("b"), QVariant::fromValue(second)},
                            {QStringLiteral("a"), QVariant::fromValue(first)}};
  Coder typedCoder;
  typedCoder.codeOptionalMap(std::optional(typed));
  Coder untypedCoder;
  untypedCoder.encodeObject(untyped);
  EXPECT_EQ(typedCoder.data().toHex(), untypedCoder.data().toHex());

  using Dictionary = std::optional<QMap<QString, Probe>>;
  for (const Dictionary& sent : {Dictionary(typed), Dictionary(QMap<QString, Probe>()), Dictionary()}) {
    Coder c;
    c.codeOptionalMap(sent);
    Decoder d(c.data());
    Dictionary read = QMap<QString, Probe>{{QStringLiteral("left over"), first}};
    d.codeOptionalMap(read);
    EXPECT_FALSE(d.finish());
    EXPECT_EQ(read, sent);
  }
}

QByteArray le32(quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  return QByteArray(b, 4);
}

QByteArray nested(int depth) {
  QByteArray out;
  for (int i = 0; i < depth; ++i) out += "a" + le32(1);
  out += "N";
  return out;
}

TEST(IPCCoder, MalformedInputFailsWithAnError) {
  registerProbe();
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* messagePart;
  };
  const QList<Case> cases{
      {"empty", QByteArray(), "end of the data"},
      {"unknown type code", QByteArray("Z"), "Expected an object"},
      {"unknown class", QByteArray("r\x05Ghost)", 8), "Unknown record class Ghost"},
      {"class name with bad characters",
       QByteArray("r\x02"
                  "a/)",
                  5),
       "invalid class name"},
      {"string longer than the data", "s" + le32(100) + "abc", "runs past the end"},
      {"array count beyond the data", "a" + le32(0xFFFFFFFF) + "N", "runs past the end"},
      {"dictionary count beyond the data", "m" + le32(3) + "sN", "runs past the end"},
      {"truncated number", QByteArray("ni\x01\x02", 4), "runs past the end"},
      {"number of a non-scalar code", QByteArray("ns"), "A number of type code"},
      {"boolean other than 0 or 1", QByteArray("nc\x02", 3), "A boolean of value 2"},
      {"dictionary with a number key", "m" + le32(1) + "ni" + le32(1) + "N", "dictionary key"},
      {"record without its end mark", QByteArray("r\x05Probe", 7) + "i" + le32(1) + "NNN", "Expected type code ')'"},
      {"too deeply nested", nested(Decoder::kMaxDepth + 1), "nested deeper"},
      {"trailing bytes", QByteArray("NN"), "left after the last value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = decodedObject(c.bytes);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().domain(), QString::fromLatin1(kCocoaErrorDomain));
    EXPECT_TRUE(result.error().message().contains(QString::fromLatin1(c.messagePart), Qt::CaseInsensitive))
        << result.error().message().toStdString();
  }
  // Nesting right at the bound is fine.
  EXPECT_TRUE(decodedObject(nested(Decoder::kMaxDepth)).hasValue());
}

TEST(IPCCoder, FirstErrorIsKeptAndLaterReadsGiveZero) {
  Coder c;
  c.encodeInt64(9);
  c.encodeInt(5);
  Decoder d(c.data());
  EXPECT_EQ(d.decodeInt(), 0);  // written as "q"
  const QString first = d.error()->message();
  EXPECT_TRUE(first.contains(QStringLiteral("Expected type code 'i', found 'q'")));
  EXPECT_EQ(d.decodeInt(), 0);
  EXPECT_TRUE(d.decodeString().isNull());
  EXPECT_EQ(d.error()->message(), first);
  EXPECT_EQ(d.position(), 0);
}

TEST(IPCCoder, EncodingRefusesUnknownTypesAndTooDeepValues) {
  struct Unregistered {
    int x = 0;
  };
  Coder c;
  c.encodeObject(QVariant::fromValue(Unregistered{}));
  EXPECT_TRUE(c.hasError());

  QVariant deep;
  for (int i = 0; i < Decoder::kMaxDepth + 1; ++i) deep = QVariant(QVariantList{deep});
  Coder d;
  d.encodeObject(deep);
  EXPECT_TRUE(d.hasError());

  // Containers side by side are no nesting, however many there are.
  const QVariantList wide(Decoder::kMaxDepth + 2, QVariant(QStringList{QStringLiteral("a")}));
  Coder w;
  w.encodeObject(wide);
  EXPECT_FALSE(w.hasError());
  auto decoded = decodedObject(w.data());
  ASSERT_TRUE(decoded.hasValue()) << decoded.error().message().toStdString();
  EXPECT_EQ(decoded->toList().size(), wide.size());
}

}  // namespace

namespace {

TEST(IPCCoder, InvalidURLsReadAndWriteAsNil) {
  const QByteArray text("https://e!ample.com/x");
  QByteArray bytes("u");
  bytes += le32(quint32(text.size()));
  bytes += text;
  auto decoded = decodedObject(bytes);
  ASSERT_TRUE(decoded.hasValue());
  EXPECT_TRUE(decoded->toUrl().isEmpty());

  Coder c;
  c.encodeURL(QUrl(QStringLiteral("https://e!ample.com/x")));
  EXPECT_EQ(c.data(), QByteArray("N"));
}

}  // namespace

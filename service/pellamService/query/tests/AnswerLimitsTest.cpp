// The readers of web answers against answers with one text far too long (made here): each reader
// leaves the text out, so nothing that long is stored, shown or logged; an answer too long as a
// whole is refused before any reader sees it, also while it is still coming in.

#include "AllUnitSoftwareUpdatesResponse.pb.h"
#include "ApplicationUpdateResponse.pb.h"
#include "CustomServerError.pb.h"
#include "ProductPriceResponse.pb.h"
#include "UnitManualsResponse.pb.h"
#include "core/Shared/Query/AnswerEntries.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/GetCurrentCountryDelegate.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/Shared/Query/Shop/PriceQueries.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/tests/web/WebTestSupport.h"
#include "service/pellamService/query/AppUpdateDelegate.h"
#include "service/pellamService/query/ProtoMessages.h"
#include "service/pellamService/query/UnitQueries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

namespace {

using webtest::outcomeFor;
namespace proto = Dodoze::Cartography::Services::Interface::Proto;

QByteArray json(const QJsonValue& value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Every text a reader kept of its answer.
using Texts = std::function<QStringList(const ServerRequest::Outcome& outcome)>;

struct Case {
  const char* reader;
  std::function<std::unique_ptr<ServerRequestDelegate>()> make;
  QByteArray answer;  // with one field longer than its cap
  Texts texts;
  int status = 200;
  qsizetype maximum = answer::kMaximumFieldLength;  // the cap of the long field
};

TEST(AnswerLimits, EveryReaderLeavesOutATextTooLong) {
  const QString kLong(answer::kMaximumFieldLength + 1, QLatin1Char('x'));
  const std::string kLongUtf8 = kLong.toStdString();
  const QString kFine = QStringLiteral("fine");

  proto::Unit::UnitManualsResponse manuals;
  auto* manual = manuals.add_manuals();
  manual->set_name(kLongUtf8);
  manual->set_url("https://static.dodoze.com/manual.pdf");
  proto::Application::ApplicationUpdateResponse update;
  update.set_versionnumber(std::string(answer::kMaximumCodeLength + 1, '9'));
  update.mutable_fileurl()->set_url("https://static.dodoze.com/ostrel.deb");
  proto::Application::CustomServerError custom;
  custom.set_customservererrormessage(kLongUtf8);

  const Case cases[] = {
      {"the country of whereami", [] { return std::make_unique<GetCurrentCountryDelegate>(QStringLiteral("US")); },
       json(QJsonObject{{"country", QString(answer::kMaximumCodeLength + 1, QLatin1Char('U'))}}),
       [](const ServerRequest::Outcome& o) {
         return o.result.has_value() ? QStringList{std::any_cast<QString>(o.result)} : QStringList{};
       },
       200, answer::kMaximumCodeLength},
      {"the tokens of a sign-on ticket",
       [] { return std::make_unique<ServicesTicketToTokenDelegate>(QStringLiteral("t")); },
       json(QJsonObject{{"access_token", kLong}, {"token_type", "Bearer"}, {"refresh_token", kFine}}),
       [](const ServerRequest::Outcome& o) {
         const auto info = std::any_cast<ServicesOAuthInfo>(o.result);
         return QStringList{info.accessToken(), info.tokenType(), info.refreshToken()};
       }},
      {"the customer record", [] { return std::make_unique<DodozeCustomerDelegate>(ServicesOAuthInfo()); },
       json(QJsonObject{{"id", kFine}, {"primaryEmailAddress", QJsonObject{{"emailAddress", kLong}}}}),
       [](const ServerRequest::Outcome& o) {
         const auto info = std::any_cast<DodozeCustomerInfo>(o.result);
         return QStringList{info.customerId, info.email};
       }},
      {"the account id", [] { return std::make_unique<MyDodozeDelegate>(ServicesOAuthInfo()); },
       json(QJsonArray{QJsonObject{{"foreignSystemName", kLong}, {"identifier", kFine}}}),
       [](const ServerRequest::Outcome& o) {
         const auto info = std::any_cast<MyDodozeAccountInfo>(o.result);
         return QStringList{info.foreignSystemName, info.identifier};
       }},
      {"the device's manuals (protobuf)", [] { return std::make_unique<GetDeviceManualsDelegate>(1u); },
       serializedMessage(manuals),
       [](const ServerRequest::Outcome& o) {
         QStringList out;
         for (const Hyperlink& link : std::any_cast<QList<Hyperlink>>(o.result)) out << link.name() << link.url();
         return out;
       }},
      {"the program's update (protobuf)", [] { return std::make_unique<AppUpdateDelegate>(); },
       serializedMessage(update),
       [](const ServerRequest::Outcome& o) {
         return o.result.has_value() ? QStringList{std::any_cast<AppUpdate>(o.result).version()} : QStringList{};
       },
       200, answer::kMaximumCodeLength},
      {"the server's own error message (status 555)",
       [] { return std::make_unique<GetCurrentCountryDelegate>(QStringLiteral("US")); }, serializedMessage(custom),
       [](const ServerRequest::Outcome&) { return QStringList{}; }, kCustomServerErrorStatus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    const auto reader = c.make();
    const ServerRequest::Outcome outcome = outcomeFor(*reader, c.status, c.answer);
    QStringList kept;
    if (outcome.result.has_value()) kept = c.texts(outcome);
    if (outcome.error) kept << outcome.error->localizedDescription();
    for (const QString& text : kept) EXPECT_LE(text.size(), c.maximum) << text.left(40).toStdString();
    // The short fields beside the long one are still read.
    if (c.answer.contains("fine")) {
      EXPECT_TRUE(kept.contains(kFine));
    }
  }
}

TEST(AnswerLimits, TextsShownWholeMayBeLonger) {
  const QString document(answer::kMaximumFieldLength * 4, QLatin1Char('d'));
  EXPECT_EQ(answer::text(document, u"copy", answer::kMaximumDocumentLength), document);
  EXPECT_FALSE(answer::text(document, u"name").has_value());
  EXPECT_FALSE(answer::text(std::string(size_t(answer::kMaximumDocumentLength) * 4 + 1, 'd'), u"copy",
                            answer::kMaximumDocumentLength)
                   .has_value());
  // Three bytes of UTF-8 are one character: the cap counts characters.
  std::string euros;
  for (int i = 0; i < answer::kMaximumCodeLength; ++i) euros += "\xE2\x82\xAC";
  EXPECT_EQ(answer::protoText(euros, u"code", answer::kMaximumCodeLength).size(), answer::kMaximumCodeLength);
}

TEST(AnswerLimits, AnAnswerTooLongIsRefusedWhole) {
  const QByteArray body =
      json(QJsonObject{{"country", QString(answer::kMaximumAnswerSize, QLatin1Char('U'))}});  // 40 MB in the report
  GetCurrentCountryDelegate reader(QStringLiteral("US"));
  const ServerRequest::Outcome outcome = outcomeFor(reader, 200, body);
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QLatin1String(kServerRequestErrorDomain), kServerRequestUnreadableResponseError));
  EXPECT_FALSE(outcome.result.has_value());
}

TEST(AnswerLimits, EntriesAreCountedOutsideTextsWhateverTheirShape) {
  struct Case {
    const char* name;
    QByteArray json;
    qsizetype entries;
  };
  const Case cases[] = {
      {"empty objects", "[{},{},{}]", 6},
      {"empty arrays", "[[],[]]", 4},
      {"members", R"({"a":1,"b":[2,3]})", 4},
      {"commas and brackets in texts", R"(["a,b{[", "c\",[d"])", 2},
      {"a number", "7", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(answer::countJsonEntries(c.json, 1000), c.entries) << c.name;
  // Counting stops once past the limit.
  EXPECT_EQ(answer::countJsonEntries(QByteArray(1000, '['), 10), 11);

  // Every shape over the count is refused by the answers' readers before it is decoded.
  for (const char* entry : {"{}", "[]", "0", "\"\""}) {
    SCOPED_TRACE(entry);
    QByteArray body = "[";
    for (qsizetype i = 0; i <= answer::kMaximumAnswerEntries; ++i) body += (i ? "," : "") + QByteArray(entry);
    body += "]";
    QJsonParseError parse{};
    EXPECT_TRUE(answer::jsonDocument(body, &parse).isNull());
    EXPECT_EQ(parse.error, QJsonParseError::DocumentTooLarge);
    Error error;
    EXPECT_FALSE(query::parseJson(body, &error));
    EXPECT_EQ(error.message(), answer::entriesRefused());
  }
}

// The encoded field `number` (at most 15: a tag of one byte) of wire type `wire` (a varint of
// 1, or a length and `payload`, or the payload alone).
QByteArray wireField(int number, int wire, const QByteArray& payload = {}) {
  QByteArray out(1, char(number << 3 | wire));
  if (wire == 0) return out + char(1);
  if (wire == 2) out += char(payload.size());
  return out + payload;
}

TEST(AnswerLimits, ProtobufEntriesAreTheElementsTheDecoderKeeps) {
  proto::Unit::UnitManualsResponse manuals;
  for (int i = 0; i < 3; ++i) manuals.add_manuals();
  proto::SoftwareUpdate::AllUnitSoftwareUpdatesResponse updates;
  for (int i = 0; i < 2; ++i) {
    auto* option = updates.add_softwareupdateoptions();
    option->add_changes("a");
    option->add_changes("b");
    option->mutable_fileurl()->set_url("u");
  }
  proto::Application::ApplicationUpdateResponse once;
  once.mutable_fileurl()->set_url("u");
  proto::Application::ApplicationUpdateResponse textOnly;
  textOnly.set_versionnumber("1.0");
  google::protobuf::SourceCodeInfo packed;
  for (const int path : {1, 2, 300}) packed.add_location()->add_path(path);
  const auto& manualsType = *proto::Unit::UnitManualsResponse::descriptor();

  struct Case {
    const char* name;
    QByteArray bytes;
    const google::protobuf::Descriptor& type;
    qsizetype entries;  // -1: no such message
  };
  const QByteArray oneUrl = serializedMessage(once);
  const Case cases[] = {
      {"empty elements of a list", serializedMessage(manuals), manualsType, 3},
      {"lists and messages within the elements of a list", serializedMessage(updates), *updates.GetDescriptor(),
       2 + 2 * 2 + 2},
      {"a message that is no list, sent again and again", oneUrl + oneUrl + oneUrl, *once.GetDescriptor(), 3},
      {"a text that is no list", serializedMessage(textOnly), *textOnly.GetDescriptor(), 0},
      {"fields nobody knows", wireField(15, 0) + wireField(14, 2, "x") + wireField(13, 5, "1234"), manualsType, 3},
      {"a group nobody knows, with its fields", wireField(12, 3) + wireField(1, 0) + wireField(2, 0) + wireField(12, 4),
       manualsType, 3},
      {"a list sent with another wire type", wireField(1, 0) + wireField(1, 0), manualsType, 2},
      {"packed numbers", serializedMessage(packed), *packed.GetDescriptor(), 3 + 3},
      {"a length past the end", wireField(1, 2, "xy").left(3), manualsType, -1},
      {"a group never ended", wireField(12, 3) + wireField(1, 0), manualsType, -1},
      {"an end without its group", wireField(12, 4), manualsType, -1},
      {"a varint never ended", QByteArray("\x08\xff\xff", 3), manualsType, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(answer::countProtoEntries(c.bytes, c.type, 1000), c.entries) << c.name;
  // Counting stops once past the limit.
  EXPECT_EQ(answer::countProtoEntries(serializedMessage(manuals), manualsType, 1), 2);
  // An answer of exactly the count is decoded; one more element is refused.
  proto::Unit::UnitManualsResponse decoded;
  EXPECT_EQ(answer::decodeProto(serializedMessage(manuals), decoded, 3), answer::ProtoDecoding::Decoded);
  EXPECT_EQ(decoded.manuals_size(), 3);
  EXPECT_EQ(answer::decodeProto(serializedMessage(manuals), decoded, 2), answer::ProtoDecoding::TooManyEntries);
}

TEST(AnswerLimits, EveryProtobufReaderRefusesAnAnswerOfTooManyEmptyEntries) {
  // Two bytes an element: 400 KB of answer, far below the byte cap.
  proto::Unit::UnitManualsResponse manuals;
  for (qsizetype i = 0; i <= answer::kMaximumAnswerEntries; ++i) manuals.add_manuals();
  proto::Shop::ProductPriceResponse prices;
  for (qsizetype i = 0; i <= answer::kMaximumAnswerEntries; ++i) prices.add_cartlines();
  struct Case {
    const char* reader;
    std::function<std::unique_ptr<ServerRequestDelegate>()> make;
    QByteArray answer;
  };
  const Case cases[] = {
      {"the device's manuals", [] { return std::make_unique<GetDeviceManualsDelegate>(1u); },
       serializedMessage(manuals)},
      {"a product's price",
       [] {
         return std::make_unique<GetProductPriceDelegate>(std::make_shared<StoreProduct>(), CustomerAccountInfo{},
                                                          std::nullopt);
       },
       serializedMessage(prices)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reader);
    EXPECT_LT(c.answer.size(), answer::kMaximumAnswerSize / 8);
    const auto reader = c.make();
    const ServerRequest::Outcome outcome = outcomeFor(*reader, 200, c.answer);
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error->is(QLatin1String(kServerRequestErrorDomain), kServerRequestParseError));
    EXPECT_EQ(outcome.error->message(), answer::entriesRefused());
  }
}

class AnswerLimitsOverTheWire : public webtest::SimulatorTest {};

TEST_F(AnswerLimitsOverTheWire, TheTransferStopsWhereTheAnswerPassesTheCap) {
  script(QStringLiteral("GET"), QStringLiteral("/geolocation/whereami/akamai"), 200,
         QByteArray(answer::kMaximumAnswerSize + 1, ' '));
  const webtest::QueryOutcome outcome = run(std::make_shared<GetCurrentCountryDelegate>(QStringLiteral("US")));
  ASSERT_TRUE(outcome.delivered);
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QLatin1String(kServerRequestErrorDomain), kServerRequestUnreadableResponseError));
}

}  // namespace

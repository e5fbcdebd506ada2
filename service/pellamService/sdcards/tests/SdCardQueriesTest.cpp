// The three SD-card queries against the simulator: what each sends for every form of its values,
// the answers for the sample card, a base URL with a path of its own, and the answers that are
// not the model's.

#include "core/Shared/Query/ServerUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/sdcards/GetSdCardDisplayInfoDelegate.h"
#include "tools/devices/SampleSdCard.h"

#include <QJsonDocument>
#include <functional>

namespace {

const QString kGuid = QStringLiteral("C0FFEE00-0000-0000-0000-0000000000CD");

class SdCardQueries : public webtest::SimulatorTest {};

TEST_F(SdCardQueries, WhatEachQuerySends) {
  const QByteArray card = sample_sdcard::cardBytes();
  const QString base64 = QString::fromLatin1(card.toBase64());
  struct Case {
    const char* name;
    std::function<std::shared_ptr<ServerRequestDelegate>()> query;
    const char* path;
    QByteArray body;  // compact JSON, as sent
  };
  const auto display = [](std::optional<QByteArray> bytes) {
    return [bytes] { return std::make_shared<GetSdCardDisplayInfoDelegate>(bytes); };
  };
  const auto reinstall = [](std::optional<QByteArray> bytes) {
    return [bytes] { return std::make_shared<GetSdCardReinstallsDelegate>(bytes); };
  };
  const auto update = [](std::optional<QByteArray> bytes, std::optional<QString> guid) {
    return [bytes, guid] { return std::make_shared<GetSdCardUpdateDelegate>(bytes, guid); };
  };
  const QByteArray bytesMember = "\"SignedSdCardBytes\":\"" + base64.toLatin1() + "\"";
  const Case cases[] = {
      {"display info", display(card), GetSdCardDisplayInfoDelegate::kPath, "{" + bytesMember + "}"},
      {"display info without bytes", display(std::nullopt), GetSdCardDisplayInfoDelegate::kPath, "{}"},
      {"display info with zero bytes", display(QByteArray("")), GetSdCardDisplayInfoDelegate::kPath,
       R"({"SignedSdCardBytes":""})"},
      {"reinstall", reinstall(card), GetSdCardReinstallsDelegate::kPath, "{" + bytesMember + "}"},
      {"reinstall without bytes", reinstall(std::nullopt), GetSdCardReinstallsDelegate::kPath, "{}"},
      {"update for an account", update(card, kGuid), GetSdCardUpdateDelegate::kPath,
       R"({"CustomerGuid":")" + kGuid.toLatin1() + "\"," + bytesMember + "}"},
      {"update without a GUID", update(card, std::nullopt), GetSdCardUpdateDelegate::kPath, "{" + bytesMember + "}"},
      {"update without bytes", update(std::nullopt, kGuid), GetSdCardUpdateDelegate::kPath,
       R"({"CustomerGuid":")" + kGuid.toLatin1() + "\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = received().size();
    run(c.query());
    const auto all = received();
    ASSERT_EQ(all.size(), before + 1);
    const webtest::ReceivedRequest sent = all.last();
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    EXPECT_EQ(sent.path, QString::fromLatin1(c.path));
    EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("content-type"), QStringLiteral("application/json"));
    EXPECT_EQ(QJsonDocument::fromJson(sent.body), QJsonDocument::fromJson(c.body));
    EXPECT_FALSE(sent.body.contains(' ')) << "compact JSON";
  }
}

TEST_F(SdCardQueries, TheSampleCardsAnswers) {
  const auto display = run(std::make_shared<GetSdCardDisplayInfoDelegate>(sample_sdcard::cardBytes()));
  ASSERT_FALSE(display.error);
  const auto info = display.as<SdCardUpdateDisplayInfoResponse>();
  EXPECT_EQ(info.uniqueCardId(), sample_sdcard::kUniqueCardId);
  EXPECT_EQ(info.displayName(), sample_sdcard::kDisplayName);

  const auto updates = run(std::make_shared<GetSdCardUpdateDelegate>(sample_sdcard::cardBytes(), kGuid));
  ASSERT_FALSE(updates.error);
  const auto response = updates.as<SdCardUpdateResponse>();
  EXPECT_EQ(response.uniqueCardId(), sample_sdcard::kUniqueCardId);
  ASSERT_TRUE(response.maps());
  ASSERT_EQ(response.maps()->size(), 1);
  const SdCardMap& map = response.maps()->first();
  EXPECT_EQ(map.files().size(), 2);
  EXPECT_TRUE(map.hasSafeFileNames());
  EXPECT_EQ(map.getContentSize(), 4096u + 6144u);
  EXPECT_EQ(map.identifier().mapImagePartNumbers(), (QStringList{"010-S2000-11", "010-S2000-12"}));
  EXPECT_EQ(response.details().additionalProp1(), QStringLiteral("Europe"));
  // The download host is this simulator.
  ASSERT_TRUE(map.downloadHosts().foregroundPrimaryHost());
  EXPECT_EQ(map.downloadHosts().foregroundPrimaryHost()->port(), int(simulator->port()));

  const auto reinstalls = run(std::make_shared<GetSdCardReinstallsDelegate>(sample_sdcard::cardBytes()));
  ASSERT_FALSE(reinstalls.error);
  ASSERT_TRUE(reinstalls.as<SdCardUpdateResponse>().maps());
  EXPECT_TRUE(reinstalls.as<SdCardUpdateResponse>().maps()->first().isReinstall());

  // A card the service does not know.
  const auto unknown = run(std::make_shared<GetSdCardDisplayInfoDelegate>(sample_sdcard::unknownCardBytes()));
  ASSERT_TRUE(unknown.error);
  EXPECT_EQ(unknown.error->code(), 404);
}

TEST_F(SdCardQueries, ABaseUrlWithAPathStillAsksFromTheRoot) {
  QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
  overrides.insert(QStringLiteral("ArdleyBaseUrl"), simulator->baseUrl().toString() + QStringLiteral("/some/base/"));
  ASSERT_TRUE(platform::PropertyList::write(NonVol::overridesPath(), overrides));
  ServerUtil::resetOverrides();
  ASSERT_TRUE(ServerUtil::serverURL().path().startsWith(QLatin1String("/some/base")));
  const auto display = run(std::make_shared<GetSdCardDisplayInfoDelegate>(sample_sdcard::cardBytes()));
  EXPECT_FALSE(display.error);
  EXPECT_EQ(lastRequest().path, QString::fromLatin1(GetSdCardDisplayInfoDelegate::kPath));
}

TEST_F(SdCardQueries, AnswersThatAreNotTheModel) {
  const QString path = QString::fromLatin1(GetSdCardUpdateDelegate::kPath);
  struct Case {
    const char* name;
    QByteArray body;
    bool fails;
    bool hasMaps;
  };
  const Case cases[] = {
      {"a top-level array", R"([{"uniqueCardId":"X"}])", false, false},
      {"maps missing", R"({"uniqueCardId":"X"})", false, false},
      {"maps empty", R"({"uniqueCardId":"X","maps":[]})", false, false},
      {"one map", R"({"uniqueCardId":"X","maps":[{"displayName":"M"}]})", false, true},
      {"a lone text", R"("maps")", true, false},
      {"a lone number", "5", true, false},
      {"broken JSON", "{\"maps\":", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(QStringLiteral("POST"), path, 200, c.body, {{"Content-Type", "application/json"}});
    const auto outcome = run(std::make_shared<GetSdCardUpdateDelegate>(sample_sdcard::cardBytes(), std::nullopt));
    EXPECT_EQ(bool(outcome.error), c.fails);
    if (c.fails) continue;
    const auto response = outcome.as<SdCardUpdateResponse>();
    EXPECT_EQ(bool(response.maps()), c.hasMaps);
    // "details" is never missing from the model: its members are empty.
    EXPECT_TRUE(response.details().additionalProp1().isEmpty());
  }
  // An empty body is no JSON either (translated directly: the request layer may take an empty
  // 200 for no content).
  GetSdCardDisplayInfoDelegate display(sample_sdcard::cardBytes());
  Error error;
  EXPECT_FALSE(display.translateBody({}, &error));
  EXPECT_FALSE(error.domain().isEmpty());
  // A failed status is the request layer's error.
  script(QStringLiteral("POST"), QString::fromLatin1(GetSdCardReinstallsDelegate::kPath), 500);
  const auto failed = run(std::make_shared<GetSdCardReinstallsDelegate>(sample_sdcard::cardBytes()));
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->code(), 500);
}

}  // namespace

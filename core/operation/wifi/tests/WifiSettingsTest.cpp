// The readers of a device's enciphered Wi-Fi and sign-in set-up files, fed with messages the
// test builds and enciphers for a unit id, and the records they answer, written and read back.

#include "TamberOauth.pb.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/tests/RoundTrip.h"
#include "core/util/ProvisioningCipher.h"
#include "platform/VastelErrors.h"
#include "tests/support/HostileProvisioningFiles.h"
#include "wifiSetup.pb.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace {

constexpr quint32 kUnit = 3905691234u;

template <typename Message>
QByteArray enciphered(const Message& message) {
  std::string bytes;
  message.SerializePartialToString(&bytes);
  return utl::encipherProvisioningData(QByteArray::fromStdString(bytes), kUnit);
}

// Bytes that no protobuf parser accepts (a field of wire type 7), enciphered.
QByteArray encipheredGarbage() { return utl::encipherProvisioningData(QByteArray("\x0F\xFF\xFF", 3), kUnit); }

void addStored(google::protobuf::RepeatedPtrField<fitness::StoredAccessPoint>* list, const std::string& ssid,
               const std::string& password, bool isHex = false, std::optional<quint32> timestamp = {}) {
  fitness::StoredAccessPoint* ap = list->Add();
  ap->set_ssid(ssid);
  ap->set_security_type(fitness::WPA2);
  ap->set_password(password);
  ap->set_password_len(int(password.size()));
  ap->set_password_is_hex(isHex);
  if (timestamp) ap->set_timestamp(*timestamp);
}

void addScanned(fitness::WifiSetupDevice& device, const std::string& ssid, const std::string& mac) {
  fitness::ScannedAccessPoint* ap = device.add_scanned_aps();
  ap->set_ssid(ssid);
  ap->set_security_type(fitness::WEP);
  ap->set_mac_address(mac);
  ap->set_signal_strength(-40);
}

QStringList ssids(const QList<AccessPoint>& aps) {
  QStringList out;
  for (const AccessPoint& ap : aps) out << ap.ssid();
  return out;
}

struct Expect {
  QStringList stored, scanned;
  bool needsCredentials = false;
  quint64 maxAccessPoints = 7, maxFavorites = 3;
  bool pending = false;
};

struct ReaderCase {
  const char* name;
  std::optional<QByteArray> output, input;
  Expect expect;
  std::optional<qint64> passedError;  // code of an error passed out beside the response
};

TEST(wifiReader, FilesReadBackWithTheirNetworksLimitsAndPendingCredentials) {
  fitness::WifiSetupDevice device;
  addStored(device.mutable_stored_aps(), "Home", "password1");
  addStored(device.mutable_stored_aps(), "Nameless", "nameless");
  addStored(device.mutable_stored_aps(), "Caf\xC3\xA9", "latte1234");
  addStored(device.mutable_stored_aps(), "\xFF\xFE", "undecodable");  // skipped
  device.mutable_stored_aps(1)->clear_ssid();                         // skipped: no SSID at all
  addScanned(device, "Neighbour", "\x00\x11\x22\x33\x44\x55");
  addScanned(device, "", "\x01\x01\x01\x01\x01\x01");      // skipped
  addScanned(device, "\xC3", "\x02\x02\x02\x02\x02\x02");  // skipped: cut UTF-8
  device.mutable_limits()->set_max_access_points(10);
  device.set_needs_credentials(true);

  fitness::WifiSetupAgent agent;
  addStored(agent.mutable_stored_aps(), "Office", "pending-pass");
  fitness::OAuthCredentials* credentials = agent.mutable_credentials();
  credentials->set_consumer_key("ck");
  credentials->set_consumer_secret("cs");
  credentials->set_oauth_token("tok");
  credentials->set_oauth_secret("ts");

  fitness::WifiSetupAgent agentWithoutCredentials;
  addStored(agentWithoutCredentials.mutable_stored_aps(), "Office", "pending-pass");

  fitness::WifiSetupDevice limitsOnlyFavourites;
  limitsOnlyFavourites.mutable_limits()->set_max_favorites(1);

  const QByteArray output = enciphered(device);
  const ReaderCase cases[] = {
      {"no files at all", std::nullopt, std::nullopt, {}, std::nullopt},
      {"output only", output, std::nullopt, {{"Home", "Café"}, {"Neighbour"}, true, 10, 3, false}, std::nullopt},
      {"input overrides output",
       output,
       enciphered(agent),
       {{"Office"}, {"Neighbour"}, false, 10, 3, true},
       std::nullopt},
      {"input without credentials",
       output,
       enciphered(agentWithoutCredentials),
       {{"Office"}, {"Neighbour"}, true, 10, 3, false},
       std::nullopt},
      {"unparsable input ignored",
       output,
       encipheredGarbage(),
       {{"Home", "Café"}, {"Neighbour"}, true, 10, 3, false},
       std::nullopt},
      {"empty input ignored with its error",
       output,
       QByteArray(),
       {{"Home", "Café"}, {"Neighbour"}, true, 10, 3, false},
       kVastelProvisioningFileError},
      {"input alone", std::nullopt, enciphered(agent), {{"Office"}, {}, false, 7, 3, true}, std::nullopt},
      {"only one limit", enciphered(limitsOnlyFavourites), std::nullopt, {{}, {}, false, 7, 1, false}, std::nullopt},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Error error;
    const auto response =
        ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(c.output, c.input, kUnit, &error);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(ssids(response->storedAccessPoints()), c.expect.stored);
    EXPECT_EQ(ssids(response->scannedAccessPoints()), c.expect.scanned);
    for (const AccessPoint& scanned : response->scannedAccessPoints())
      EXPECT_EQ(scanned.signalStrength(), std::optional<qint64>(-40)) << "the scan's signal strength is kept";
    EXPECT_EQ(response->needsCredentials(), c.expect.needsCredentials);
    EXPECT_EQ(response->maxAccessPoints(), c.expect.maxAccessPoints);
    EXPECT_EQ(response->maxFavorites(), c.expect.maxFavorites);
    EXPECT_EQ(response->pendingOAuthInfo().has_value(), c.expect.pending);
    if (c.expect.pending) {
      EXPECT_EQ(*response->pendingOAuthInfo(), OAuthInfoWifi("ck", "cs", "tok", "ts"));
      EXPECT_TRUE(response->pendingOAuthInfo()->isValid());
    }
    EXPECT_EQ(error.code(), c.passedError.value_or(0));
  }
}

TEST(wifiReader, UnreadableOutputFilesFailWithCode212) {
  struct Case {
    const char* name;
    QByteArray output;
    const char* message;
  };
  for (const Case& c : {Case{"empty", QByteArray(), "Failed to parse wifi file data."},
                        Case{"not a message", encipheredGarbage(), "Error parsing OUT proto"}}) {
    SCOPED_TRACE(c.name);
    Error error;
    EXPECT_FALSE(ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(c.output, std::nullopt, kUnit, &error));
    EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelProvisioningFileError));
    EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
    // Without an out-parameter the failure is still an empty answer.
    EXPECT_FALSE(ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(c.output, std::nullopt, kUnit, nullptr));
  }
  // The file of another device deciphers to bytes that do not make this device's file.
  const QByteArray otherUnit = utl::encipherProvisioningData(QByteArray("\x22\x02\x08\x05", 4), kUnit + 1);
  Error error;
  const auto response =
      ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(otherUnit, std::nullopt, kUnit, &error);
  EXPECT_TRUE(!response || response->maxAccessPoints() != 5);
}

template <typename Message>
QByteArray plainBytes(const Message& message) {
  return QByteArray::fromStdString(message.SerializeAsString());
}

// What a reader made of one file: the device's flag, its limit and the stored networks.
struct Answer {
  bool needsCredentials = false;
  quint64 maxAccessPoints = 0;
  QStringList stored;
  bool operator==(const Answer&) const = default;
  friend void PrintTo(const Answer& a, std::ostream* out) {
    *out << "needs " << a.needsCredentials << ", max " << a.maxAccessPoints << ", stored "
         << a.stored.join(QLatin1Char(',')).toStdString();
  }
};

// Devices pad their files with filler bytes of their own, which no reader looks at; a file cut
// short, enciphered for another device or random is refused by its length and by what it
// deciphers to, with the provisioning-file error.
TEST(wifiReader, FilesReadWhateverTheirFillerAndCutForeignOrRandomOnesAreRefused) {
  fitness::WifiSetupDevice withNetwork;
  addStored(withNetwork.mutable_stored_aps(), "Home", "password1");
  withNetwork.set_needs_credentials(true);
  fitness::WifiSetupDevice withoutLimits;
  withoutLimits.set_needs_credentials(true);
  fitness::WifiSetupAgent pending;
  addStored(pending.mutable_stored_aps(), "Office", "pending-pass");
  pending.set_ravik_location(fitness::PRODUCTION);
  Tamber::Proto::Oauth::SetupDevice signIn;
  signIn.set_needs_credentials(true);

  using Read = std::function<std::optional<Answer>(const QByteArray&, Error*)>;
  const Read wifiAnswer = [](const QByteArray& file, Error* error) -> std::optional<Answer> {
    const auto r = ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(file, std::nullopt, kUnit, error);
    if (!r) return std::nullopt;
    return Answer{r->needsCredentials(), r->maxAccessPoints(), ssids(r->storedAccessPoints())};
  };
  // The file the service left for the device: one that does not read is passed over (its
  // networks are not taken), with the error of its deciphering passed out beside the answer.
  const Read wifiInput = [](const QByteArray& file, Error* error) -> std::optional<Answer> {
    const auto r = ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(std::nullopt, file, kUnit, error);
    if (!r || r->storedAccessPoints().isEmpty()) return std::nullopt;
    return Answer{r->needsCredentials(), r->maxAccessPoints(), ssids(r->storedAccessPoints())};
  };
  const Read signInAnswer = [](const QByteArray& file, Error* error) -> std::optional<Answer> {
    const auto r = ReadOauthSettingsResponse::responseWithEncryptedOauthOutputData(file, kUnit, error);
    if (!r) return std::nullopt;
    return Answer{r->needsCredentials(), 0, {}};
  };
  const struct {
    const char* name;
    QByteArray plain;
    Read read;
    Answer answer;
    const char* emptyMessage;
    const char* refusedMessage;
    bool passedOver = false;  // a file of the wrong shape is passed over without an error
  } readers[] = {
      {"Wi-Fi answer with a network",
       plainBytes(withNetwork),
       wifiAnswer,
       {true, 7, {"Home"}},
       "Failed to parse wifi file data.",
       "Error parsing OUT proto"},
      {"Wi-Fi answer without limits",
       plainBytes(withoutLimits),
       wifiAnswer,
       {true, 7, {}},
       "Failed to parse wifi file data.",
       "Error parsing OUT proto"},
      {"Wi-Fi input file",
       plainBytes(pending),
       wifiInput,
       {false, 7, {"Office"}},
       "Failed to parse wifi file data.",
       "Error parsing IN proto",
       true},
      {"sign-in answer",
       plainBytes(signIn),
       signInAnswer,
       {true, 0, {}},
       "Failed to parse oauth file data.",
       "Error parsing OUT proto"},
      // A field this reader does not know makes the answer longer than one block.
      {"sign-in answer with a later field",
       plainBytes(signIn) + QByteArray("\x7A\x0A") + QByteArray(10, 'u'),
       signInAnswer,
       {true, 0, {}},
       "Failed to parse oauth file data.",
       "Error parsing OUT proto"},
  };
  for (const auto& reader : readers) {
    for (const ostrel::test::HostileFile& file : ostrel::test::provisioningFilesOfOtherWriters(reader.plain, kUnit)) {
      SCOPED_TRACE(testing::Message() << reader.name << ", " << file.name);
      Error error;
      EXPECT_EQ(reader.read(file.bytes, &error), reader.answer) << error.message().toStdString();
      EXPECT_EQ(error.code(), 0);
    }
    QList<ostrel::test::HostileFile> refused = ostrel::test::hostileProvisioningFiles(reader.plain, kUnit);
    refused.append({"a partial block", QByteArray(12, 'x')});
    for (const ostrel::test::HostileFile& file : refused) {
      SCOPED_TRACE(testing::Message() << reader.name << ", " << file.name << " (" << file.bytes.size() << " bytes)");
      Error error;
      EXPECT_EQ(reader.read(file.bytes, &error), std::nullopt);
      // An input file that deciphers but holds no message of its kind is passed over silently.
      if (reader.passedOver && error == Error()) continue;
      EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelProvisioningFileError));
      EXPECT_EQ(error.message(),
                QString::fromLatin1(file.bytes.isEmpty() ? reader.emptyMessage : reader.refusedMessage));
    }
  }
}

// The checks of what a file deciphers to, one field at a time: its wire type, its value's
// range, a single field given twice, a required one missing, a message cut inside a field.
TEST(wifiReader, DecipheredBytesOfTheWrongShapeAreRefused) {
  const struct {
    const char* name;
    QByteArray plain;
    bool reads;
  } cases[] = {
      {"nothing", QByteArray(), true},
      {"needs credentials", QByteArray("\x20\x01", 2), true},
      {"a later field", QByteArray("\x28\x05\x32\x01x", 5), true},
      {"a bool of 2", QByteArray("\x20\x02", 2), false},
      {"needs credentials twice", QByteArray("\x20\x01\x20\x00", 4), false},
      {"limits as a number", QByteArray("\x18\x07", 2), false},
      {"limits cut short", QByteArray("\x1A\x05\x08\x07", 4), false},
      {"a limit beyond 32 bits", QByteArray("\x1A\x06\x08\x80\x80\x80\x80\x10", 8), false},
      {"security type 4", QByteArray("\x12\x06\x0A\x02hi\x10\x04", 8), false},
      {"status 7", QByteArray("\x12\x08\x0A\x02hi\x10\x03\x48\x07", 10), false},
      {"status 3", QByteArray("\x12\x08\x0A\x02hi\x10\x03\x48\x03", 10), true},
      {"a group", QByteArray("\x2B\x2C", 2), false},
      {"field number 0", QByteArray("\x00\x01", 2), false},
      {"a key cut short", QByteArray("\x80", 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Error error;
    const auto response = ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(
        ostrel::test::encipherWithFiller(c.plain, kUnit, [](std::size_t) { return std::uint8_t(0); }), std::nullopt,
        kUnit, &error);
    EXPECT_EQ(response.has_value(), c.reads);
    EXPECT_EQ(error.code(), c.reads ? 0 : qint64(kVastelProvisioningFileError));
  }
  // The sign-in answer always holds its flag.
  Error error;
  EXPECT_FALSE(ReadOauthSettingsResponse::responseWithEncryptedOauthOutputData(
      utl::encipherProvisioningData(QByteArray(), kUnit), kUnit, &error));
  EXPECT_EQ(error.message(), QStringLiteral("Error parsing OUT proto"));
}

TEST(wifiReader, StoredEntriesKeepPasswordsTimesAndAddresses) {
  fitness::WifiSetupDevice device;
  addStored(device.mutable_stored_aps(), "Hex", std::string("\xDE\xAD\x00\x01\x0F", 5), true, 0);
  addStored(device.mutable_stored_aps(), "Text", std::string("secret\0tail", 11), false, 1000);
  addStored(device.mutable_stored_aps(), "BadText", "\xFF\xFF", false);
  fitness::StoredAccessPoint* hex = device.mutable_stored_aps(0);
  hex->set_favorite(true);
  hex->set_mac_address("\xAA\xBB\xCC\xDD\xEE\xFF");
  hex->set_status_type(fitness::InvalidCredentials);

  const auto response =
      ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData(enciphered(device), {}, kUnit, nullptr);
  ASSERT_TRUE(response);
  const QList<AccessPoint>& aps = response->storedAccessPoints();
  ASSERT_EQ(aps.size(), 3);
  EXPECT_EQ(aps[0].password(), QStringLiteral("dead00010f"));
  EXPECT_EQ(aps[0].securityType(), kWifiSecurityWPA2);
  EXPECT_TRUE(aps[0].favorite());
  EXPECT_EQ(aps[0].macAddress(), QByteArray("\xAA\xBB\xCC\xDD\xEE\xFF"));
  EXPECT_EQ(aps[0].status(), kWifiStatusInvalidCredentials);
  EXPECT_EQ(aps[0].lastConnected(), QDateTime(QDate(1989, 12, 31), QTime(0, 0), Qt::UTC));
  EXPECT_EQ(aps[1].password(), QStringLiteral("secret"));
  EXPECT_EQ(aps[1].lastConnected(), QDateTime(QDate(1989, 12, 31), QTime(0, 16, 40), Qt::UTC));
  EXPECT_EQ(aps[1].status(), kWifiStatusUnknown);
  EXPECT_FALSE(aps[1].lastConnected().isNull());
  EXPECT_TRUE(aps[2].password().isNull());
  EXPECT_FALSE(aps[2].lastConnected().isValid());
}

TEST(wifiReader, ANetworkWrittenAndReadBackKeepsItsTime) {
  const QDateTime when(QDate(2024, 5, 17), QTime(8, 30, 15), Qt::UTC);
  fitness::WifiSetupAgent agent;
  addStored(agent.mutable_stored_aps(), "Home", "password1", false, deviceTimestampFromLastConnected(when));
  const auto response =
      ReadWifiSettingsResponse::responseWithEncryptedWifiOutputData({}, enciphered(agent), kUnit, nullptr);
  ASSERT_TRUE(response);
  ASSERT_EQ(response->storedAccessPoints().size(), 1);
  EXPECT_EQ(response->storedAccessPoints()[0].lastConnected(), when);
  EXPECT_EQ(deviceTimestampFromLastConnected(QDateTime()), 0u);
  EXPECT_EQ(deviceTimestampFromLastConnected(QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC)), 0u);
}

TEST(wifiReader, SignInFileTellsWhetherTheDeviceNeedsCredentials) {
  Tamber::Proto::Oauth::SetupDevice needs;
  needs.set_needs_credentials(true);
  Tamber::Proto::Oauth::SetupDevice doesNot;
  doesNot.set_needs_credentials(false);
  struct Case {
    const char* name;
    QByteArray data;
    std::optional<bool> needsCredentials;  // none: the reader fails with kVastelProvisioningFileError
    const char* message;
  };
  const Case cases[] = {
      {"needs", enciphered(needs), true, ""},
      {"does not need", enciphered(doesNot), false, ""},
      // The flag is a required field: the device always writes it.
      {"field missing", enciphered(Tamber::Proto::Oauth::SetupDevice()), std::nullopt, "Error parsing OUT proto"},
      {"partial block", QByteArray(9, 'a'), std::nullopt, "Error parsing OUT proto"},
      {"empty", QByteArray(), std::nullopt, "Failed to parse oauth file data."},
      {"not a message", encipheredGarbage(), std::nullopt, "Error parsing OUT proto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error error;
    const auto response = ReadOauthSettingsResponse::responseWithEncryptedOauthOutputData(c.data, kUnit, &error);
    ASSERT_EQ(response.has_value(), c.needsCredentials.has_value());
    if (response) {
      EXPECT_EQ(response->needsCredentials(), *c.needsCredentials);
    } else {
      EXPECT_EQ(error.code(), kVastelProvisioningFileError);
      EXPECT_EQ(error.message(), QString::fromLatin1(c.message));
    }
  }
}

TEST(wifiRecords, NetworksCompareBySsidAddressAndSecurity) {
  auto ap = [](const char* ssid, QByteArray mac, qint32 security) {
    AccessPoint out;
    if (ssid) out.setSsid(QString::fromUtf8(ssid));
    out.setMacAddress(mac);
    out.setSecurityType(security);
    return out;
  };
  const QByteArray mac1("\x01\x02\x03\x04\x05\x06", 6), mac2("\x01\x02\x03\x04\x05\x07", 6);
  struct Case {
    AccessPoint a, b;
    bool equivalent;
  };
  const Case cases[] = {
      {ap("Home", mac1, 2), ap("Home", mac1, 2), true},
      {ap("Home", mac1, 2), ap("Home", {}, 2), true},     // one without an address
      {ap(nullptr, mac1, 2), ap("Home", mac1, 2), true},  // one without a name
      {ap("Home", mac1, 2), ap("Home", mac2, 2), false},
      {ap("Home", {}, 2), ap("Office", {}, 2), false},
      {ap("Home", {}, 2), ap("Home", {}, 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.isEquivalent(c.b), c.equivalent) << c.a.ssid().toStdString() << "/" << c.b.ssid().toStdString();
    EXPECT_EQ(c.b.isEquivalent(c.a), c.equivalent);
  }
}

TEST(wifiRecords, RecordsCrossTheConnectionByValue) {
  registerSharedRecordClasses();
  AccessPoint home;
  home.setSsid(QStringLiteral("Home"));
  home.setPassword(QStringLiteral("password1"));
  home.setSecurityType(kWifiSecurityWPA2);
  home.setFavorite(true);
  home.setLastConnected(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::UTC));
  home.setMacAddress(QByteArray("\x00\x11\x22\x33\x44\x55", 6));
  home.setStatus(kWifiStatusConnectionSuccess);
  home.setSignalStrength(-61);
  const OAuthInfoWifi oauth(QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("tok"), QStringLiteral("ts"));
  WriteWifiSettingsRequest write(kUnit);
  write.setAccessPoints({home, AccessPoint()});
  write.setOAuthInfo(oauth);
  write.setVerifyNetworks(true);
  runRoundTrips({
      roundTrip<AccessPoint>("access point", home),
      roundTrip<AccessPoint>("empty access point", AccessPoint()),
      roundTrip<WriteWifiSettingsRequest>("write request", write),
      roundTrip<WriteWifiSettingsRequest>("write request without credentials", WriteWifiSettingsRequest(5)),
      roundTrip<ReadWifiSettingsResponse>("response",
                                          ReadWifiSettingsResponse({home}, {home, home}, true, 9, 4, oauth)),
      roundTrip<OAuthInfoWifi>("incomplete credentials", OAuthInfoWifi("ck", {}, "tok", "ts"), true,
                               [](const OAuthInfoWifi& o) { EXPECT_FALSE(o.isValid()); }),
      roundTrip<WriteOauthSettingsRequest>("sign-in write", WriteOauthSettingsRequest(oauth, kUnit)),
      roundTrip<ReadOauthSettingsResponse>("sign-in response", ReadOauthSettingsResponse(true)),
  });
  ReadWifiSettingsResponse response({}, {}, false, 7, 3, std::nullopt);
  response.updateScannedAccessPoints({home});
  EXPECT_EQ(response.scannedAccessPoints().size(), 1);
}

}  // namespace

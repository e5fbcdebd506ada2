// The native watch-app settings window and its editor rows: the keystroke rules of the text
// fields, each row's validation and value, and the window against the simulator's settings
// definitions and the fake service: the device's values over the defaults, the file it writes
// (only the rows' values, numbers in the setting's width), the 8,192-byte limit, the wait for an
// unplugged device, the version without settings and a failed definition. Drawn for the reviewer.

#include "ZantrioSerialization/ZTSSerialization.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Store/Zantrio/Settings/SettingRows.h"
#include "client/UI/Store/Zantrio/Settings/StoreItemSettingsWindowController.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/WatchAppTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/hunting/HuntingRecords.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 3000000001u;  // the simulator knows this device's token
const QString kTrailTimer = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");
const QString kPart = QStringLiteral("006-B3113-00");

using watch_app_test::appIcon;
using watch_app_test::settingsFile;

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }
ZantrioSetting setting(const char* json) { return ZantrioSetting(object(json), object(R"({"t": "Title"})")); }

// ---- Keystrokes

TEST(ZantrioStringSettingFormatter, KeystrokeRules) {
  struct Case {
    const char* what;
    const char* definition;
    QString original;
    QString proposed;
    bool accepted;
    QString shown;  // what the proposed text becomes (empty: unchanged)
  };
  const QString long300(300, QLatin1Char('a'));
  const QString full256(256, QLatin1Char('a'));
  const QString mail254(254, QLatin1Char('m'));
  const QList<Case> cases{
      {"a paste of 300 is cut to 256", R"({"configType": "alphaNumeric"})", "", long300, false, full256},
      {"a 257th character is refused", R"({"configType": "alphaNumeric"})", full256, full256 + "b", false, {}},
      {"a lone minus may start an integer", R"({"configType": "numeric", "valueType": "number"})", "", "-", true, {}},
      {"no letter after it", R"({"configType": "numeric", "valueType": "number"})", "-", "-a", false, {}},
      {"no fraction in an integer", R"({"configType": "numeric", "valueType": "number"})", "1", "1.5", false, {}},
      {"a fraction in a float", R"({"configType": "numeric", "valueType": "float"})", "1", "1.5", true, {}},
      {"a lone separator may start a float", R"({"configType": "numeric", "valueType": "float"})", "", ".", true, {}},
      {"empty is fine", R"({"configType": "numeric", "valueType": "number"})", "1", "", true, {}},
      {"an e-mail stops at 254", R"({"configType": "email"})", mail254, mail254 + "x", false, {}},
      {"deleting from a long e-mail", R"({"configType": "email"})", mail254 + "xy", mail254 + "x", true, {}},
  };
  for (const Case& c : cases) {
    const ZantrioSetting s = setting(c.definition);
    const ZantrioStringSettingFormatter formatter(&s);
    QString proposed = c.proposed;
    EXPECT_EQ(formatter.isPartialStringValid(proposed, c.original, QLocale::c()), c.accepted) << c.what;
    EXPECT_EQ(proposed, c.shown.isEmpty() ? c.proposed : c.shown) << c.what;
  }
}

// ---- Rows

TEST(SettingRows, TextValidationAndValues) {
  struct Case {
    const char* what;
    const char* definition;
    QString typed;
    bool valid;
    QString error;  // the error mark's text
  };
  const QList<Case> cases{
      {"required and empty", R"({"configType": "alphaNumeric", "valueType": "string", "configRequired": 1})", "", false,
       localizedString("WellnessRequiredField")},
      {"optional and empty", R"({"configType": "numeric", "valueType": "number"})", "", true, {}},
      {"past the integer range", R"({"configType": "numeric", "valueType": "number"})", "2147483648", false,
       fillText("AppSettingNumericMaxRangeError", {"2147483647"})},
      {"below the setting's minimum", R"({"configType": "numeric", "valueType": "number", "configMin": 10})", "9",
       false, fillText("AppSettingNumericMinRangeError", {"10"})},
      {"outside both bounds", R"({"configType": "numeric", "valueType": "number", "configMin": 10, "configMax": 20})",
       "21", false, fillText("AppSettingNumericRangeError", {"10", "20"})},
      {"the setting's own error text",
       R"({"configType": "numeric", "valueType": "number", "configMax": 20, "configError": "t"})", "21", false,
       "Title"},
      {"an e-mail address", R"({"configType": "email", "valueType": "string"})", "a@b.c", true, {}},
      {"no dot after the at sign", R"({"configType": "email", "valueType": "string"})", "a@bc", false,
       localizedString("RegisterDeviceEnterValidEmail")},
      {"longer than the setting allows",
       R"({"configType": "alphaNumeric", "valueType": "string", "configMaxLength": 20})", QString(21, 'x'), false,
       fillText("AppSettingMaxStringLengthError", {"20"})},
  };
  for (const Case& c : cases) {
    StringSettingViewController row(setting(c.definition));
    row.textInput()->setText(c.typed);
    emit row.textInput()->textEdited(c.typed);
    EXPECT_EQ(row.validateCurrentValue(false), c.valid) << c.what;
    EXPECT_EQ(!row.errorButton()->isHidden(), !c.valid) << c.what;
    if (!c.valid) {
      EXPECT_EQ(row.errorButton()->errorText(), c.error) << c.what;
    }
  }
  // An optional empty numeric field gives back the setting's own value.
  StringSettingViewController optional(
      setting(R"({"configType": "numeric", "valueType": "number", "defaultValue": 7})"));
  optional.textInput()->clear();
  emit optional.textInput()->textEdited(QString());
  EXPECT_EQ(optional.value().toDouble(), 7.0);
}

TEST(SettingRows, PasswordListDateAndReadOnly) {
  PasswordSettingViewController password(setting(R"({"configType": "password", "valueType": "string"})"));
  EXPECT_EQ(password.maxLength(), 256);
  EXPECT_EQ(password.passwordField()->echoMode(), QLineEdit::Password);  // masked until shown
  password.showPasswordCheck()->setChecked(true);
  EXPECT_EQ(password.passwordField()->echoMode(), QLineEdit::Normal);
  emit password.passwordField()->textEdited(QString(257, 'p'));
  EXPECT_FALSE(password.validateCurrentValue(false));

  ListSettingsViewController list(
      ZantrioSetting(object(R"({"configType": "list", "valueType": "number", "defaultValue": 9, "configOptions": [
          {"display": "a", "value": 1}, {"display": "b", "value": 2}]})"),
                     object(R"({"a": "One", "b": "Two"})")));
  EXPECT_EQ(list.optionList()->currentText(), QStringLiteral("One"));  // no option holds 9
  list.optionList()->setCurrentIndex(1);
  EXPECT_EQ(list.value().toDouble(), 2.0);

  const qint64 before = QDateTime::currentSecsSinceEpoch();
  DateSettingViewController date(setting(R"({"configType": "date", "valueType": "number"})"));
  EXPECT_GE(date.value().toLongLong(), before);  // no value: the present moment
  DateSettingViewController given(setting(R"({"configType": "date", "valueType": "number", "defaultValue": 86400})"));
  EXPECT_EQ(given.value().toLongLong(), 86400);

  ReadonlySettingViewController readonly(setting(R"({"configType": "alphaNumeric", "configReadonly": "yes",
      "configTitle": "t", "defaultValue": 42})"));
  EXPECT_EQ(readonly.valueField()->text(), QStringLiteral("42"));
  EXPECT_EQ(readonly.headerField()->text(), QStringLiteral("Title"));
  EXPECT_FALSE(settingRowFor(setting(R"({"configType": "colour"})")));
}

// ---- The window

zts::Dictionary decodedFile(const QByteArray& file) {
  const auto decoded = zts::ZTSSerialization::zantrioObjectWithZantrioData(
      zts::ZTSSerialization::Input(reinterpret_cast<const std::uint8_t*>(file.constData()), size_t(file.size())));
  EXPECT_TRUE(decoded && decoded.value().isDictionary());
  return decoded ? decoded.value().asDictionary() : zts::Dictionary();
}

class StoreItemSettingsTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    registerSharedRecordClasses();
    signInDevice(kUnit, QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"));
    fake.setListening(true);
    fake.setupConnection();
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (!call.selector.startsWith("start")) return;
      const OperationToken token(QStringLiteral("op%1").arg(++issued), call.selector.startsWith("startRead")
                                                                           ? kOperationTypeReadAppSettings
                                                                           : kOperationTypeWriteAppSettings);
      tokens.insert(call.selector, token);
      fake.replyOptional(call.selector, std::optional(token));
    });
    connectedDevice(true);
    banners.setFilterUnitID(kUnit);  // the opening page shows this device's banners
  }

  void connectedDevice(bool connected) {
    fake.replyOptional("getManagedDeviceWithID:", std::optional(watch(connected)));
  }

  static ClientDevice watch(bool connected = true) {
    const DataTypeContainer settings = watch_app_test::settingsLocation();
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.model = QStringLiteral("Forelan 955");
    f.softwarePartNumber = kPart;
    f.connected = connected;
    f.nameToDataTypes = {{settings.name(), settings}};
    return ClientDevice(f);
  }

  std::unique_ptr<StoreItemSettingsWindowController> open(const QString& appId = kTrailTimer, qint32 version = 12) {
    const StoreApp app(appId, QStringLiteral("Trail Timer"), kZantrioAppTypeApplication, false,
                       QStringLiteral("TRAILTMR.PRG"), quint32(version), 4096, false);
    auto window = std::make_unique<StoreItemSettingsWindowController>(
        fake, banners, app, version, QStringLiteral("Trail Timer"), appIcon(),
        std::make_shared<const ClientDevice>(watch()), nullptr, QStringLiteral("en_GB"));
    QObject::connect(window.get(), &StoreItemSettingsWindowController::closed, [this](int r) { closedWith = r; });
    return window;
  }

  // Answers the read of the settings file with `file` (none: the read failed).
  void answerRead(const std::optional<QByteArray>& file) {
    ASSERT_TRUE(waitUntil([this] { return tokens.contains("startReadFile:forDevice:"); }));
    const OperationToken token = tokens.value("startReadFile:forDevice:");
    const ProgressInfo info = file ? ProgressInfo{.response = *file} : ProgressInfo{};
    fake.fire([&](IPCClientListener& l) {
      l.updateStateChanged(ostrel::uitest::operationProgress(token, file ? kPhaseSucceeded : kPhaseFailed, 0, info),
                           kUnit);
    });
  }

  StoreItemSettingsWindowController* loaded(StoreItemSettingsWindowController* window) {
    EXPECT_TRUE(waitUntil([window] { return !window->isLoading(); }));
    return window;
  }

  // The settings file the window asked the service to write.
  std::optional<QByteArray> written() { return watch_app_test::writtenSettingsFile(fake); }

  template <class Row>
  Row* row(StoreItemSettingsWindowController& window, const QString& key) {
    for (AppSetting* r : window.settingsControllers())
      if (r->setting() && r->setting()->settingKey() == key) return qobject_cast<Row*>(r);
    return nullptr;
  }

  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  QHash<QByteArray, OperationToken> tokens;
  int issued = 0;
  int closedWith = -1;
};

TEST_F(StoreItemSettingsTest, TheDevicesValuesAreEditedAndWrittenInTheSettingsWidths) {
  auto window = open();
  // The device's file: a runner name, a lap distance held as a 64-bit number, a key the
  // definition does not list, and a read-only setting's value.
  answerRead(settingsFile(zts::Dictionary{
      {"runnerName", "Kim"}, {"lapMetres", zts::Number::int64(400)}, {"oldKey", "gone"}, {"sensorSerial", "TT-9999"}}));
  loaded(window.get());
  QString readPath;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != "startReadFile:forDevice:") continue;
    Decoder decoder(call.arguments);
    readPath = decoder.decodeString();
  }
  EXPECT_EQ(readPath, QStringLiteral("Dodoze/Apps/Settings/TRAILTMR.SET"));
  // Ten settings, one of them without an editor.
  ASSERT_EQ(window->settingsControllers().size(), 9);
  EXPECT_EQ(row<StringSettingViewController>(*window, "runnerName")->textInput()->text(), QStringLiteral("Kim"));
  EXPECT_EQ(row<StringSettingViewController>(*window, "lapMetres")->textInput()->text(), QStringLiteral("400"));
  EXPECT_EQ(row<ReadonlySettingViewController>(*window, "sensorSerial")->valueField()->text(),
            QStringLiteral("TT-9999"));
  ostrel::uitest::saveSnapshot(window.get(), QStringLiteral("watch-app-settings-Forelan955"));

  auto* pace = row<StringSettingViewController>(*window, "targetPace");
  pace->textInput()->setText(QStringLiteral("4.75"));
  emit pace->textInput()->textEdited(QStringLiteral("4.75"));
  window->saveButton()->click();
  ASSERT_TRUE(waitUntil([this] { return written().has_value(); }));
  const zts::Dictionary file = decodedFile(*written());
  QStringList keys;
  for (const auto& [key, value] : file) keys << QString::fromStdString(key.asString());
  // Only the rows' values, in display order: no read-only setting, no key the definition lacks.
  EXPECT_EQ(keys, (QStringList{"units", "runnerName", "lapMetres", "targetPace", "lapAlert", "resultsEmail",
                               "seasonStart", "clubCode"}));
  EXPECT_EQ(file.find(zts::Value("lapMetres"))->asNumber().kind(), zts::Number::Kind::Int);
  EXPECT_EQ(file.find(zts::Value("lapMetres"))->asNumber().int32Value(), 400);
  EXPECT_EQ(file.find(zts::Value("targetPace"))->asNumber().kind(), zts::Number::Kind::Float);
  EXPECT_FLOAT_EQ(file.find(zts::Value("targetPace"))->asNumber().floatValue(), 4.75f);
  EXPECT_TRUE(file.find(zts::Value("lapAlert"))->asNumber().isBoolean());
  EXPECT_EQ(file.find(zts::Value("resultsEmail"))->asString(), "");  // an empty optional text

  const OperationToken write = tokens.value("startWriteHuntingFiles:");
  fake.fire([&](IPCClientListener& l) {
    l.updateStateChanged(ostrel::uitest::operationProgress(write, kPhaseSucceeded), kUnit);
  });
  EXPECT_EQ(closedWith, StoreItemSettingsWindowController::kSaved);
  EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit));
  const auto banner = banners.currentNotification();
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->displayText(), localizedString("ChangesSaved"));
}

TEST_F(StoreItemSettingsTest, InvalidRowsWriteNothing) {
  auto window = open();
  answerRead(std::nullopt);  // unreadable: the defaults
  loaded(window.get());
  auto* lap = row<StringSettingViewController>(*window, "lapMetres");
  EXPECT_EQ(lap->textInput()->text(), QStringLiteral("1000"));
  lap->textInput()->setText(QStringLiteral("50"));
  emit lap->textInput()->textEdited(QStringLiteral("50"));
  auto* mail = row<StringSettingViewController>(*window, "resultsEmail");
  mail->textInput()->setText(QStringLiteral("kim@"));
  emit mail->textInput()->textEdited(QStringLiteral("kim@"));
  window->saveButton()->click();
  EXPECT_FALSE(lap->errorButton()->isHidden());
  EXPECT_EQ(lap->errorButton()->errorText(), QStringLiteral("Give a lap distance between 100 and 5000 metres"));
  EXPECT_FALSE(mail->errorButton()->isHidden());
  EXPECT_EQ(fake.count("startWriteHuntingFiles:"), 0);
  EXPECT_EQ(closedWith, -1);
}

TEST_F(StoreItemSettingsTest, AnUnpluggedDeviceIsWaitedFor) {
  auto window = open();
  answerRead(std::nullopt);
  loaded(window.get());
  connectedDevice(false);
  window->saveButton()->click();
  EXPECT_TRUE(window->isWaitingOnDevice());
  EXPECT_EQ(window->savingField()->text(), localizedString("PlugInDevice"));
  ClientDevice other = watch();
  ClientDevice::Fields f;
  f.unitID = kUnit + 1;
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(f)); });
  EXPECT_TRUE(window->isWaitingOnDevice());
  connectedDevice(true);
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(other); });
  EXPECT_TRUE(waitUntil([this] { return written().has_value(); }));
}

TEST_F(StoreItemSettingsTest, TheFileMayHold8192BytesAndNoMore) {
  // One text setting; the device's value is sized so the encoded file has exactly the bytes.
  const QByteArray definition = R"({"languages": {}, "settings": [{"key": "note", "valueType": "string",
      "configType": "alphaNumeric"}]})";
  const auto fileOf = [](qsizetype length) {
    return settingsFile(zts::Dictionary{{"note", std::string(length, 'n')}});
  };
  const qsizetype overhead = fileOf(0).size();
  for (const qsizetype size : {qsizetype(8192), qsizetype(8193)}) {
    SCOPED_TRACE(size);
    tokens.clear();
    closedWith = -1;
    script(QStringLiteral("GET"), QStringLiteral("/ostrel/appstore/rest/apps/NOTES/versions/1/appsettings/") + kPart,
           200, definition);
    auto window = open(QStringLiteral("NOTES"), 1);
    const QByteArray device = fileOf(size - overhead);
    ASSERT_EQ(device.size(), size);
    answerRead(device);
    loaded(window.get());
    fake.clearCalls();
    window->saveButton()->click();
    if (size == 8192) {
      ASSERT_TRUE(waitUntil([this] { return written().has_value(); }));
      EXPECT_EQ(written()->size(), 8192);
    } else {
      ASSERT_TRUE(waitUntil([this] { return closedWith >= 0; }));
      EXPECT_EQ(closedWith, StoreItemSettingsWindowController::kTooMuchData);
      EXPECT_EQ(fake.count("startWriteHuntingFiles:"), 0);
      const auto banner = banners.currentNotification();
      ASSERT_TRUE(banner);
      EXPECT_EQ(banner->displayText(), fillText("AppSettingsSaveErrorTooMuchData", {"Trail Timer"}));
    }
  }
}

TEST_F(StoreItemSettingsTest, AVersionWithoutSettingsOnlySaysSo) {
  auto window = open(QStringLiteral("A1B2C3D4-0000-4000-8000-000000000002"), 5);
  loaded(window.get());
  EXPECT_FALSE(window->versionHasSettings());
  ASSERT_EQ(window->settingsControllers().size(), 1);
  EXPECT_TRUE(window->cancelButton()->isHidden());
  EXPECT_EQ(window->saveButton()->text(), localizedString("OkButton"));
  EXPECT_EQ(fake.count("startReadFile:forDevice:"), 0);
  ostrel::uitest::saveSnapshot(window.get(), QStringLiteral("watch-app-settings-none-Forelan955"));
  window->saveButton()->click();
  EXPECT_EQ(closedWith, StoreItemSettingsWindowController::kNoBanner);
  EXPECT_EQ(fake.count("startWriteHuntingFiles:"), 0);
}

TEST_F(StoreItemSettingsTest, AFailedDefinitionClosesWithTheServerBanner) {
  script(
      QStringLiteral("GET"),
      QStringLiteral("/ostrel/appstore/rest/apps/") + kTrailTimer + QStringLiteral("/versions/12/appsettings/") + kPart,
      500, "{}");
  auto window = open();
  ASSERT_TRUE(waitUntil([this] { return closedWith >= 0; }));
  EXPECT_EQ(closedWith, StoreItemSettingsWindowController::kServerError);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), localizedString("ServerError"));
}

}  // namespace

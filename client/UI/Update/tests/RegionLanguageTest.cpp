// The region and language pages of the update wizard, and the coverage pictures the region page
// reads from the simulator (and refuses to read from anywhere else).

#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/Interrogator/ChooseLanguageViewController.h"
#include "client/UI/Update/Interrogator/ChooseRegionViewController.h"
#include "client/UI/Update/tests/InstallPageTestSupport.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 9;

using installtest::RecordingWizard;

MapContentPtr region(const char* part, quint64 size, bool withAsr, std::optional<QUrl> picture = std::nullopt) {
  auto c = std::make_shared<MapContent>();
  c->setPartNumber(QString::fromLatin1(part));
  c->setDisplayName(QStringLiteral("Region ") + QString::fromLatin1(part));
  c->setFileSize(size);
  if (withAsr) {
    auto extra = std::make_shared<AdditionalContent>();
    extra->setContentType(QStringLiteral("ASR2"));
    c->setAdditionalContent({extra});
  }
  if (picture) c->setCoverageImageUrl(*picture);
  return c;
}

MapUpdate update(QList<MapContentPtr> contents, bool withComputer = true) {
  MapUpdate u;
  u.setUpdateKey(MapUpdateKey(2, QStringLiteral("EU"), 2026, 30));
  u.setDisplayName(QStringLiteral("Europe"));
  u.setContents(std::move(contents));
  if (withComputer) {
    auto computer = std::make_shared<ComputerMapUpdate>();
    computer->setUpdateKey(MapUpdateKey(16, QStringLiteral("EU-PC"), 2026, 30));
    u.setComputerUpdate(computer);
  }
  return u;
}

ClientDevicePtr device(qint32 segment, QStringList dataTypes, QString language = {}) {
  ClientDevice::Fields f = hubtest::device({.unit = kUnit, .segment = segment, .dataTypes = dataTypes}).fields();
  f.activeLanguage = std::move(language);
  return std::make_shared<const ClientDevice>(f);
}

class RegionLanguageTest : public installtest::PageFixture {
 protected:
  RegionLanguageTest() : PageFixture(kUnit) {
    env.useStrings({{"ASRNotSupported", "no voice: %@"}});
    active.setDevice(device(4, {}));
    wizard = std::make_shared<RecordingWizard>(0, 3);
  }

  InstallPageInputs inputs(QList<Prerequisite> prerequisites, MapUpdate u) {
    InstallPageInputs in;
    in.prerequisites = std::move(prerequisites);
    in.unitID = kUnit;
    in.token = OperationToken(QStringLiteral("map-op"), 0x2);
    in.update = std::move(u);
    in.wizard = wizard;
    return in;
  }
  std::unique_ptr<ChooseRegionViewController> regionPage(QList<Prerequisite> prerequisites, MapUpdate u,
                                                         QStringList hosts = {}) {
    return std::make_unique<ChooseRegionViewController>(fake, PageContext{&stack, &banners}, active,
                                                        inputs(std::move(prerequisites), std::move(u)), hosts);
  }
  QList<ContinueMapUpdateRequest> continues() const { return installtest::continueRequests(fake); }
};

const QStringList kAllowed = {QStringLiteral("EAST"), QStringLiteral("WEST"), QStringLiteral("NORTH")};

TEST_F(RegionLanguageTest, RegionsLargestFirstWithVoiceCommandMarks) {
  struct Case {
    const char* name;
    QStringList deviceTypes;
    QStringList shown;
    bool warningOnFirst;
  };
  const std::vector<Case> cases = {
      {"device without voice data: no marks", {}, {"Region WEST", "Region EAST", "Region NORTH"}, false},
      {"voice device: regions without its data are marked",
       {QStringLiteral("ASR2"), QStringLiteral("Maps")},
       {"Region WEST*", "Region EAST", "Region NORTH*"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    active.setDevice(device(4, c.deviceTypes));
    auto p = regionPage({Prerequisite::createSmallerRegion(kAllowed)},
                        update({region("EAST", 500, true), region("WEST", 900, false), region("SOUTH", 5000, false),
                                region("NORTH", 100, false)}));
    QStringList shown;
    for (const MapContentModel& m : p->regions().regions()) shown << m.displayName;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(p->selectedRow(), 0);
    auto* warning = p->findChild<QLabel*>(QStringLiteral("asrWarningText"));
    EXPECT_EQ(!warning->isHidden(), c.warningOnFirst);
    if (c.warningOnFirst) {
      EXPECT_EQ(warning->text(), QStringLiteral("no voice: Region WEST"));
    }
    p->selectRow(1);
    EXPECT_TRUE(warning->isHidden());
  }
}

TEST_F(RegionLanguageTest, ContinueSendsTheRegionAndBackFollowsTheOtherOptions) {
  {  // only a smaller region is offered: warning banner, Back reads Cancel and cancels
    auto p = regionPage({Prerequisite::createSmallerRegion(kAllowed)}, update({region("EAST", 1, false)}));
    EXPECT_FALSE(p->hasOtherOptions());
    EXPECT_EQ(p->findChild<QPushButton*>(QStringLiteral("backButton"))->text(), QStringLiteral("Cancel"));
    ASSERT_TRUE(p->notification());
    EXPECT_EQ(p->notification()->displayType(), kBannerDisplayWarning);
    p->back();
    EXPECT_EQ(wizard->cancels, 1);
    EXPECT_TRUE(wizard->pages.empty());
  }
  {  // with other options Back opens a fresh interrogator
    auto p = regionPage({Prerequisite::createSmallerRegion(kAllowed), Prerequisite::createInsertSd(1, 2, 3, {})},
                        update({region("EAST", 1, false)}));
    EXPECT_EQ(p->findChild<QPushButton*>(QStringLiteral("backButton"))->text(), QStringLiteral("Back"));
    p->back();
    ASSERT_EQ(wizard->pages.size(), 1u);
    EXPECT_EQ(wizard->pages[0]->objectName(), QStringLiteral("InterrogatorViewController"));
  }
  {  // Continue names the chosen region's part number, once
    active.setDevice(device(4, {}));
    auto p = regionPage({Prerequisite::createSmallerRegion(kAllowed)},
                        update({region("EAST", 10, false), region("WEST", 20, false)}));
    p->selectRow(1);
    dialogs.answerModals({1});
    p->regionSelected();
    p->regionSelected();
    const auto sent = continues();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].partNumber(), QStringLiteral("EAST"));
    EXPECT_EQ(sent[0].token(), OperationToken(QStringLiteral("map-op"), 0x2));
    EXPECT_EQ(sent[0].allowInternalInstall(), std::nullopt);
    EXPECT_EQ(wizard->nextSteps, 1);
  }
}

TEST_F(RegionLanguageTest, NoMatchingRegionShowsTheErrorAndGoesBack) {
  auto p =
      regionPage({Prerequisite::createSmallerRegion({QStringLiteral("NONE")})}, update({region("EAST", 1, false)}));
  ASSERT_TRUE(p->notification());
  EXPECT_EQ(p->notification()->displayText(), QStringLiteral("NotificationUnableToInstall"));
  EXPECT_EQ(p->notification()->displayType(), kBannerDisplayError);
  ostrel::test::runQueuedWork();
  EXPECT_EQ(wizard->cancels, 1);
}

TEST_F(RegionLanguageTest, ComputerCheckboxFollowsDeviceAndUpdate) {
  struct Case {
    const char* name;
    qint32 segment;
    bool computer;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"ordinary device with a computer map", 4, true, true},
      {"worldwide-coverage device", 24, true, false},
      {"no computer map in the update", 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    active.setDevice(device(c.segment, {}));
    auto p = regionPage({Prerequisite::createSmallerRegion(kAllowed)}, update({region("EAST", 1, false)}, c.computer));
    EXPECT_EQ(p->computerCheckboxShown(), c.shown);
  }
}

TEST_F(RegionLanguageTest, LanguagePreselection) {
  const QStringList locales = {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("en"),
                               QStringLiteral("pt_BR")};
  LanguageListModel model;
  model.build(locales);
  QStringList names;
  for (const LanguagePack& p : model.packs()) names << p.displayName;
  EXPECT_EQ(names, (QStringList{"Deutsch", "English", "Français", "Português (Brasil)"}));

  struct Case {
    const char* name;
    QString deviceLanguage;
    QStringList preferred;
    int row;
  };
  const std::vector<Case> cases = {
      {"device language wins", "fr", {"de-DE"}, 2},
      {"regional device language reads as its language", "de_AT", {"en"}, 0},
      {"no device language: computer's first preferred", "", {"pt-BR", "fr"}, 3},
      {"computer language not offered: first", "", {"ja-JP", "fr"}, 0},
      {"nothing known: first", "", {}, 0},
      {"device language not offered: first, not the computer's", "it", {"fr"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseLanguageViewController::preselectedRow(model.packs(), c.deviceLanguage, c.preferred), c.row);
  }

  // The computer's preferred languages come from the environment's LANGUAGE list.
  const QByteArray saved = qgetenv("LANGUAGE");
  qputenv("LANGUAGE", "de_DE:fr");
  const QStringList preferred = ChooseLanguageViewController::systemPreferredLanguages();
  ASSERT_FALSE(preferred.isEmpty());
  EXPECT_EQ(ChooseLanguageViewController::preselectedRow(model.packs(), {}, preferred), 0);
  if (saved.isNull()) qunsetenv("LANGUAGE");
  else qputenv("LANGUAGE", saved);
}

TEST_F(RegionLanguageTest, LanguagesWithoutTheDevicesVoiceDataAreMarkedAndWarned) {
  const auto pack = [](const char* locale, const char* contentType) {
    MutableLanguagePackUpdate p{QString::fromLatin1(locale)};
    AdditionalContent content;
    content.setContentType(QString::fromLatin1(contentType));
    p.setMapUpdates({content});
    return LanguagePackUpdate(p);
  };
  MutableUpdateGroup group;
  UpdateGroup::LanguagePacksByKey packs;
  for (const LanguagePackUpdate& p : {pack("de", "ASR2"), pack("fr", "POI"), pack("en_US", "OSPOI_ASR")})
    packs.insert(p.updateKey(), p);
  group.setLanguagePacks(packs);
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(group.copy()));
  struct Case {
    const char* name;
    QStringList dataTypes;
    QStringList names;
  };
  const std::vector<Case> cases = {
      {"device without voice data: no marks", {}, {"Deutsch", "English", "Français", "Italiano"}},
      {"voice device: the pack without its kind is marked; a locale without a pack is not",
       {"ASR2", "OSPOI_ASR"},
       {"Deutsch", "English", "Français*", "Italiano"}},
      {"a device kind only one pack has", {"OSPOI_ASR"}, {"Deutsch*", "English", "Français*", "Italiano"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    active.setDevice(device(4, c.dataTypes, QStringLiteral("fr")));
    ChooseLanguageViewController p(
        fake, active,
        inputs({Prerequisite::createRemoveFiles(
                   {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("en-US"), QStringLiteral("it")})},
               update({region("ROOT", 10, false)})),
        QStringList{});
    p.show();
    QStringList names;
    for (const LanguagePack& l : p.languages().packs()) names << l.displayName;
    EXPECT_EQ(names, c.names);
    auto* warning = p.findChild<QLabel*>(QStringLiteral("asrWarningText"));
    const bool frenchLoses = c.names.contains(QStringLiteral("Français*"));
    EXPECT_EQ(p.selectedRow(), 2) << "the device's language";
    EXPECT_EQ(warning->isVisible(), frenchLoses);
    if (frenchLoses) {
      EXPECT_EQ(warning->text(), QStringLiteral("no voice: Français"));
    }
    p.selectRow(0);
    EXPECT_EQ(warning->isVisible(), c.names.first().endsWith(QLatin1Char('*')));
  }
}

TEST_F(RegionLanguageTest, LanguageContinueKeepsOneLocaleOfTheRecommendedContent) {
  active.setDevice(device(4, {}, QStringLiteral("en")));
  MapUpdate u = update({region("ROOT", 10, false), region("REC", 5, false)});
  auto rec = u.contents().at(1);
  rec->setIsRecommended(true);
  ChooseLanguageViewController p(
      fake, active,
      inputs({Prerequisite::createRemoveFiles({QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de")})}, u),
      QStringList{QStringLiteral("fr")});
  EXPECT_EQ(p.selectedRow(), 1);  // English, the device's
  p.selectRow(2);
  dialogs.answerModals({1});
  p.chooseLanguagePack();
  const auto sent = continues();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].partNumber(), QStringLiteral("REC"));
  EXPECT_EQ(sent[0].locales(), QStringList{QStringLiteral("fr")});
  EXPECT_EQ(wizard->nextSteps, 1);
}

// ---- Coverage pictures against the simulator

QJsonArray simulatorRequests(const ostrel::test::Simulator& simulator) {
  QNetworkAccessManager manager;
  QNetworkReply* reply = manager.get(QNetworkRequest(simulator.url(QStringLiteral("/_sim/requests"))));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  return QJsonDocument::fromJson(reply->readAll()).array();
}

void script(const ostrel::test::Simulator& simulator, const QString& path, const QByteArray& body) {
  QNetworkAccessManager manager;
  QNetworkRequest request(simulator.url(QStringLiteral("/_sim/script")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  QNetworkReply* reply =
      manager.post(request, QJsonDocument(QJsonObject{{"method", "GET"},
                                                      {"path", path},
                                                      {"status", 200},
                                                      {"bodyBase64", QString::fromLatin1(body.toBase64())}})
                                .toJson());
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
}

TEST_F(RegionLanguageTest, PreviewsLoadOnlyFromAllowedAddresses) {
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ASSERT_TRUE(simulator.isRunning());
  const quint16 port = simulator.port();
  const auto at = [port](const char* scheme, const char* host, const QString& path) {
    return QUrl(QStringLiteral("%1://%2:%3%4").arg(QLatin1String(scheme), QLatin1String(host)).arg(port).arg(path));
  };
  script(simulator, QStringLiteral("/maps/coverage/BIG.png"),
         QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3 * 1024 * 1024, 'x'));
  script(simulator, QStringLiteral("/maps/coverage/TEXT.png"), QByteArray("<html>not a picture</html>"));

  struct Case {
    const char* name;
    QUrl url;
    bool picture;
    bool reachesServer;
  };
  const std::vector<Case> cases = {
      {"the simulator's generated picture over loopback http", at("http", "127.0.0.1", "/maps/coverage/EAST.png"), true,
       true},
      {"the detail fixtures' preview address", at("http", "127.0.0.1", "/files/maps/na.png"), true, true},
      {"a local file", QUrl(QStringLiteral("file:///etc/hostname")), false, false},
      {"plain http to a host that is not this computer", at("http", "0.0.0.0", "/maps/coverage/FOREIGN.png"), false,
       false},
      {"https to a host not on the list", at("https", "0.0.0.0", "/maps/coverage/UNLISTED.png"), false, false},
      {"an answer over 2 MiB", at("http", "127.0.0.1", "/maps/coverage/BIG.png"), false, true},
      {"an answer that is no picture", at("http", "127.0.0.1", "/maps/coverage/TEXT.png"), false, true},
  };
  CoveragePreviewLoader loader({QStringLiteral("maps.example.com")});
  QSignalSpy loaded(&loader, &CoveragePreviewLoader::previewLoaded);
  for (int i = 0; i < int(cases.size()); ++i) loader.load(i, cases[i].url);
  EXPECT_LE(loader.pending(), int(cases.size()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return loader.pending() == 0; }, 15000));

  QSet<int> withPicture;
  for (const QList<QVariant>& signal : loaded) withPicture.insert(signal.at(0).toInt());
  const QJsonArray requests = simulatorRequests(simulator);
  for (int i = 0; i < int(cases.size()); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(withPicture.contains(i), cases[i].picture);
    bool reached = false;
    for (const QJsonValue& r : requests)
      if (r.toObject().value(QStringLiteral("path")).toString() == cases[i].url.path()) reached = true;
    EXPECT_EQ(reached, cases[i].reachesServer);
  }
}

TEST_F(RegionLanguageTest, AllowListRules) {
  const QStringList hosts = {QStringLiteral("static.dodoze.example")};
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://static.dodoze.example/a.png", true},
      {"https://STATIC.dodoze.example/a.png", true},
      {"http://static.dodoze.example/a.png", false},
      {"https://evil.example/a.png", false},
      {"https://user@static.dodoze.example/a.png", false},
      {"http://127.0.0.1:8080/a.png", true},
      {"http://[::1]/a.png", true},
      {"http://localhost/a.png", true},
      {"ftp://static.dodoze.example/a.png", false},
      {"file:///tmp/a.png", false},
      {"data:image/png;base64,AAAA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(CoveragePreviewLoader::isAllowed(QUrl(QString::fromLatin1(c.url)), hosts), c.allowed);
  }
}

TEST_F(RegionLanguageTest, PreviewReachesThePageAndSnapshots) {
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ASSERT_TRUE(simulator.isRunning());
  env.useShippedStrings();
  active.setDevice(device(4, {QStringLiteral("ASR2")}));
  auto p = regionPage({Prerequisite::createSmallerRegion(kAllowed), Prerequisite::createInsertSd(1, 2, 3, {})},
                      update({region("EAST", 500, true, simulator.url(QStringLiteral("/maps/coverage/EAST.png"))),
                              region("WEST", 900, false, simulator.url(QStringLiteral("/maps/coverage/WEST.png")))}));
  auto* preview = p->findChild<QLabel*>(QStringLiteral("previewImage"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->previewLoader().pending() == 0; }, 15000));
  EXPECT_FALSE(preview->pixmap().isNull());
  p->resize(760, 520);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p.get(), QStringLiteral("ChooseRegionViewController")).isEmpty());

  ChooseLanguageViewController language(
      fake, active,
      inputs({Prerequisite::createRemoveFiles({QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de")})},
             update({region("ROOT", 1, false)})),
      QStringList{QStringLiteral("de")});
  language.resize(760, 400);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&language, QStringLiteral("ChooseLanguageViewController")).isEmpty());
}

}  // namespace

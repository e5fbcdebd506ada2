// The capacity rules, each as a table of (projection, request, device) to (result, stop, the
// prerequisite and its values, the log line), with the boundaries the rules draw: strictly
// smaller or at most, the card's stated or calculated largest size, the split between internal
// storage and the card, the 2 GiB limit; and the instructions of their successes.

#include "RuleTestSupport.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "service/pellamService/operations/map/rules/capacity/LanguagePackRule.h"
#include "service/pellamService/operations/map/rules/capacity/RegionRules.h"
#include "service/pellamService/operations/map/rules/capacity/StorageChoiceRules.h"

#include <QFile>

using namespace maptest;
using devmgrtest::container;
using devmgrtest::entry;
using devmgrtest::updateFile;

namespace {

constexpr quint64 kMB = 1000 * 1000;
constexpr qint32 kUnapplied = CapacityRuleEvaluation::kNotApplied;
constexpr qint32 kPrereq = CapacityRuleEvaluation::kPrerequisitesNeeded;
constexpr qint32 kSuccess = CapacityRuleEvaluation::kSuccess;

struct Outcome {
  qint32 result;
  bool stop;
  std::optional<Prerequisite> prerequisite;  // the only one expected
  QString log;                               // the rule's last line, "<level> <text>"
};

Outcome unapplied(const char* text) {
  return {kUnapplied, false, std::nullopt, QStringLiteral("info ") + QString::fromUtf8(text)};
}
Outcome prereq(const Prerequisite& p, const char* text, bool stop = false) {
  return {kPrereq, stop, p, QStringLiteral("info ") + QString::fromUtf8(text)};
}
Outcome success(const char* text) {
  return {kSuccess, true, std::nullopt, QStringLiteral("info ") + QString::fromUtf8(text)};
}
Outcome failure(const char* text) {
  return {kUnapplied, true, std::nullopt, QStringLiteral("error ") + QString::fromUtf8(text)};
}

struct Case {
  const char* name;
  Projection projection;
  EvaluateMapRequest request;
  XMLDevicePtr device;
  Outcome expected;
};

// Evaluates and compares; the evaluation for further checks.
std::optional<CapacityRuleEvaluation> expectOutcome(const CapacityRule& rule, const Case& c) {
  SCOPED_TRACE(c.name);
  LogCapture log;
  const auto evaluation = rule.evaluate(c.request, c.device, c.projection);
  EXPECT_TRUE(evaluation);
  if (!evaluation) return evaluation;
  EXPECT_EQ(evaluation->ruleResult(), c.expected.result);
  EXPECT_EQ(evaluation->stopProcessing(), c.expected.stop);
  if (c.expected.prerequisite) {
    EXPECT_EQ(evaluation->prerequisites(), QList<Prerequisite>{*c.expected.prerequisite});
  } else {
    EXPECT_FALSE(evaluation->prerequisites());
  }
  EXPECT_EQ(evaluation->instructions().has_value(), c.expected.result == kSuccess);
  const QStringList lines = log.ruleLines();
  EXPECT_FALSE(lines.isEmpty());
  if (!lines.isEmpty()) {
    EXPECT_EQ(lines.last(), c.expected.log) << lines.join(QLatin1Char('\n')).toStdString();
  }
  return evaluation;
}

// A region of 10 MB with additions of 1, 2 and 3 MB (voices may go to a card, the other stays).
MapContentExPtr standardRegion() {
  return region(QStringLiteral("010-R"), 10 * kMB,
                {{"V1", "Voice", 1 * kMB}, {"V2", "Voice", 2 * kMB}, {"V3", "Voice", 3 * kMB}});
}

EvaluateMapRequest requestFor(const MapContentExPtr& content, bool internal = true, bool sd = false,
                              const QStringList& locales = {}, const QString& part = QString()) {
  return EvaluateMapRequest(updateOf({content}), part, sd, internal, false, locales);
}

XMLDevicePtr navigatorDevice(DeviceSetup setup = {}) {
  if (setup.dataTypes.isEmpty()) {
    DeviceDataType voice = entry("voice", "", "vpm", kTransferDirectionInput);
    voice.setSupportsDTLXExtension(true);
    voice.setSdFilePath(QStringLiteral("voice"));
    setup.dataTypes = {container(kPromDataTypeName, {mapEntry()}), container("Voice", {voice}),
                       container("NMaps", {entry("map", "", "img", kTransferDirectionInput)}),
                       container("SupplementalMaps1", {entry("map", "gmapsupp1", "img", kTransferDirectionInput)})};
  }
  return ruleDevice(setup);
}

TEST(CapacityRules, InternalInstallRule) {
  const MapContentExPtr content = standardRegion();  // 16 MB in all
  const auto device = navigatorDevice();
  const auto room = [](quint64 free, quint64 removable) {
    return [=](Projection& p) {
      p.setInternalFree(free);
      p.setSizeOfRemovableInternalFiles(removable);
      p.setRemovableInternalFiles({QStringLiteral("map/gmapprom.img")});
      p.setRemovableSdFiles({QStringLiteral("map/old.img")});
    };
  };
  const QList<Case> cases = {
      {"no internal place", projectionOf(content, [](Projection& p) { p.setInternalMapDataType(std::nullopt); }),
       requestFor(content), device,
       unapplied("Internal\u00A0install\u00A0rule\u00A0does\u00A0not\u00A0apply.\u00A0Cannot\u00A0determine\u00A0where"
                 "\u00A0to\u00A0install\u00A0internally.")},
      {"no internal file name", projectionOf(content, [](Projection& p) { p.setInternalMapFileName({}); }),
       requestFor(content), device,
       unapplied("Internal\u00A0install\u00A0rule\u00A0does\u00A0not\u00A0apply.\u00A0Cannot\u00A0determine\u00A0where"
                 "\u00A0to\u00A0install\u00A0internally.")},
      {"exactly the room does not fit", projectionOf(content, room(10 * kMB, 6 * kMB)), requestFor(content), device,
       unapplied(
           "Internal\u00A0install\u00A0rule\u00A0does\u00A0not\u00A0apply.\u00A0The\u00A0update\u00A0does\u00A0not"
           "\u00A0fit\u00A0internally.")},
      {"a byte more fits", projectionOf(content, room(10 * kMB + 1, 6 * kMB)), requestFor(content), device,
       success("Internal\u00A0install\u00A0rule\u00A0applies!")},
      {"not allowed", projectionOf(content, room(20 * kMB, 6 * kMB)), requestFor(content, false), device,
       prereq(Prerequisite::createConfirmInternal(QStringLiteral("010-R"), 10 * kMB),
              "Internal\u00A0install\u00A0rule\u00A0could apply if internal installation is allowed.")},
      {"not allowed, more to remove than the content", projectionOf(content, room(20 * kMB, 30 * kMB)),
       requestFor(content, false), device,
       prereq(Prerequisite::createConfirmInternal(QStringLiteral("010-R"), 0),
              "Internal\u00A0install\u00A0rule\u00A0could apply if internal installation is allowed.")},
  };
  InternalInstallRule rule;
  for (const Case& c : cases) expectOutcome(rule, c);

  const auto evaluation = rule.evaluate(cases[3].request, device, cases[3].projection);
  const InstallInstructions& instructions = *evaluation->instructions();
  EXPECT_EQ(instructions.device(), device);
  EXPECT_EQ(instructions.mapPath(), QStringLiteral("map/gmapprom.img"));
  EXPECT_EQ(instructions.mapVolume(), kStorageLocationInternal);
  EXPECT_EQ(partsOf(instructions.internalContent()), (QStringList{"V1", "V2", "V3"}));
  EXPECT_TRUE(instructions.sdContent().isEmpty());
  EXPECT_EQ(instructions.internalFilesToRemove(), QStringList{"map/gmapprom.img"});
  EXPECT_EQ(instructions.sdFilesToRemove(), QStringList{"map/old.img"});
}

// A card of 8 GB with `free` bytes free, in a slot that takes 32 000 000 000 bytes (calculated
// 34 703 335 424) and at least 1 GB.
std::function<void(Projection&)> withCard(quint64 free, quint64 total = 8'000'000'000, quint64 removableSd = 0,
                                          quint64 internalFree = 0, bool installedBefore = false) {
  return [=](Projection& p) {
    p.setIsSdPresent(true);
    p.setTotalSdSize(total);
    p.setSdTotalSpace(total);
    p.setSdFree(free);
    p.setSizeOfRemovableSdFiles(removableSd);
    p.setMinSdCapacity(1'000'000'000);
    p.setMaxSdCapacity(34703335424);
    p.setInternalFree(internalFree);
    p.setHasInstalledToSdPreviously(installedBefore);
  };
}

TEST(CapacityRules, SDRuleDecisions) {
  const MapContentExPtr content = standardRegion();
  const QString r = QStringLiteral("010-R");
  const auto invalid = [&](quint64 image) {
    return Prerequisite::createInvalidSd(34703335424, 1'000'000'000, image, r);
  };
  const quint64 image = 10 * kMB;
  // 12 MB inside: the map and the 1 MB voice go internal, the others to the card (5 MB).
  const auto card = [&](quint64 free, quint64 total = 8'000'000'000, quint64 removableSd = 0) {
    return withCard(free, total, removableSd, 12 * kMB);
  };
  const QList<Case> cases = {
      {"worldwide coverage", projectionOf(content, card(kMB * 100)), requestFor(content, true, true),
       navigatorDevice({.segment = kMarketSegmentAutomotiveWorldWide}),
       unapplied("SDRule does not apply. Device supports worldwide map coverage.")},
      {"an automotive-OEM unit", projectionOf(content, card(kMB * 100)), requestFor(content, true, true),
       navigatorDevice({.segment = kMarketSegmentKenwood}),
       unapplied("SDRule does not apply. AOEM devices cannot use this rule.")},
      {"no external media, even with a card", projectionOf(content, card(kMB * 100)), requestFor(content, true, true),
       navigatorDevice({.externalMedia = kExternalMediaNone}),
       unapplied("SDRule does not apply. Device does not support external media.")},
      {"unknown external media", projectionOf(content, card(kMB * 100)), requestFor(content, true, true),
       navigatorDevice({.externalMedia = kExternalMediaUnknown}),
       unapplied("SDRule does not apply. Device does not support external media.")},
      {"an addition the device does not declare stays inside and does not fit",
       projectionOf(region(r, image, {{"X", "Undeclared", 13 * kMB}}), card(kMB * 100)),
       requestFor(content, true, true), navigatorDevice(),
       unapplied("SDRule does not apply. There is not enough internal room to fit all internal only files.")},
      {"no card", projectionOf(content, [](Projection& p) { p.setInternalFree(12 * kMB); }),
       requestFor(content, true, true), navigatorDevice(),
       prereq(Prerequisite::createInsertSd(0, 0, image, r), "SDRule could apply if SD card is inserted.")},
      {"a card below the smallest", projectionOf(content, card(kMB * 100, 999'999'999)),
       requestFor(content, true, true), navigatorDevice(),
       prereq(invalid(image), "SDRule could apply if a larger SD card is inserted.")},
      {"a card above the stated largest (though below the calculated one)",
       projectionOf(content, card(kMB * 100, 32000000001)), requestFor(content, true, true), navigatorDevice(),
       prereq(invalid(image),
              "SDRule\u00A0rule\u00A0could\u00A0apply\u00A0if\u00A0a smaller capacity "
              "SD\u00A0card\u00A0was\u00A0inserted.")},
      {"a card of the stated largest size", projectionOf(content, card(kMB * 100, 32000000000)),
       requestFor(content, true, true), navigatorDevice(), success("SDRule applies!")},
      {"a card with too little room", projectionOf(content, card(5 * kMB - 1)), requestFor(content, true, true),
       navigatorDevice(), prereq(invalid(image), "SDRule could apply if an SD card with more free space is inserted.")},
      {"a card with just the room", projectionOf(content, card(5 * kMB)), requestFor(content, true, true),
       navigatorDevice(), success("SDRule applies!")},
      {"files to remove on the card larger than what goes there",
       projectionOf(content, card(0, 8'000'000'000, 5 * kMB + 1)), requestFor(content, true, true), navigatorDevice(),
       success("SDRule applies!")},
      {"not allowed", projectionOf(content, card(kMB * 100)), requestFor(content), navigatorDevice(),
       prereq(Prerequisite::createConfirmSd(r, 1'000'000'000, 34703335424, image),
              "SDRule could apply if SD installation is allowed.")},
      {"not allowed, on a card an earlier install wrote",
       projectionOf(content, withCard(kMB * 100, 8'000'000'000, 0, 12 * kMB, true)), requestFor(content),
       navigatorDevice(), success("SDRule applies!")},
  };
  SDRule rule;
  for (const Case& c : cases) {
    // Prerequisites carry the projection's calculated sizes; without a card they are 0.
    expectOutcome(rule, c);
  }
  // The split: smallest first; the map and the 1 MB voice fit the 12 MB inside, the 2 MB voice
  // makes 13 MB, so it and the larger one go to the card.
  const auto split = rule.evaluate(cases[8].request, cases[8].device, cases[8].projection);
  ASSERT_TRUE(split && split->instructions());
  EXPECT_EQ(split->instructions()->mapVolume(), kStorageLocationInternal);
  EXPECT_EQ(split->instructions()->mapPath(), QStringLiteral("map/gmapprom.img"));
  EXPECT_EQ(partsOf(split->instructions()->internalContent()), QStringList{"V1"});
  EXPECT_EQ(partsOf(split->instructions()->sdContent()), (QStringList{"V2", "V3"}));
}

TEST(CapacityRules, SDRuleSplitAndTheMapOnTheCard) {
  const QString r = QStringLiteral("010-R");
  // Internal-only 4 MB (an undeclared type), flexible voices of 3, 1 and 2 MB, a map of 10 MB.
  const MapContentExPtr content = region(
      r, 10 * kMB,
      {{"V3", "Voice", 3 * kMB}, {"X", "Undeclared", 4 * kMB}, {"V1", "Voice", 1 * kMB}, {"V2", "Voice", 2 * kMB}});
  const auto device = navigatorDevice();
  struct Row {
    const char* name;
    quint64 room;
    std::optional<quint64> mapVolume;  // none: no split
    QStringList internal;
    QStringList sd;
  };
  const QList<Row> rows = {
      {"everything fits", 20 * kMB, kStorageLocationInternal, {"X", "V1", "V2", "V3"}, {}},
      {"the map and the 1 MB voice", 15 * kMB, kStorageLocationInternal, {"X", "V1"}, {"V2", "V3"}},
      {"the map just fits", 14 * kMB, kStorageLocationInternal, {"X"}, {"V1", "V2", "V3"}},
      {"the map goes to the card, the voices fill the room", 7 * kMB, kStorageLocationSD, {"X", "V1", "V2"}, {"V3"}},
      {"only the internal-only file", 4 * kMB, kStorageLocationSD, {"X"}, {"V1", "V2", "V3"}},
      {"not even that", 4 * kMB - 1, std::nullopt, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto volumes = SDRule::calculateInstallLocations(
        projectionOf(content, [&](Projection& p) { p.setInternalFree(row.room); }), *device);
    ASSERT_EQ(volumes.has_value(), row.mapVolume.has_value());
    if (!volumes) continue;
    EXPECT_EQ(volumes->mapDestinationVolume, *row.mapVolume);
    EXPECT_EQ(partsOf(volumes->internalAdditions), row.internal);
    EXPECT_EQ(partsOf(volumes->sdAdditions), row.sd);
  }
  // A map that must stay inside: no NMaps location with an extension and no card-capable map type.
  const auto inside = navigatorDevice(
      {.dataTypes = {container(kPromDataTypeName, {mapEntry()}), container("Voice", {entry("v", "", "", 2)})}});
  LogCapture log;
  EXPECT_FALSE(SDRule::calculateInstallLocations(
      projectionOf(content, [](Projection& p) { p.setInternalFree(15 * kMB); }), *inside));
  EXPECT_TRUE(log.lines().contains(QStringLiteral("info Map must be internal but cannot fit.")));

  // Where the map goes on the card.
  const QList<UpdateFile> twoMaps = {updateFile("A", "map", "gmapprom.img", 1, 1),
                                     updateFile("B", "map", "gmapprom1.img", 1, 1)};
  DeviceDataType onCard = mapEntry();
  onCard.setSupportsDTLXExtension(true);
  onCard.setSdFilePath(QStringLiteral("Dodoze/Maps"));
  struct PathRow {
    const char* name;
    XMLDevicePtr device;
    QString group;
    std::optional<DeviceDataType> internalType;
    QString path;
  };
  const QList<PathRow> paths = {
      {"the numbered map update", navigatorDevice(), "CNNA", mapEntry(), "map/qmapupdate.img"},
      {"several maps: with the product group", navigatorDevice({.updateFiles = twoMaps}), "CNNA", mapEntry(),
       "map/qmapupdate_CNNA.img"},
      {"several maps and no product group", navigatorDevice({.updateFiles = twoMaps}), "", mapEntry(), QString()},
      {"a map type that lives on the card too", navigatorDevice(), "CNNA", onCard, "Dodoze/Maps/gmapprom.img"},
  };
  for (const PathRow& row : paths) {
    SCOPED_TRACE(row.name);
    const Projection p = projectionOf(content, [&](Projection& pr) { pr.setInternalMapDataType(row.internalType); });
    EXPECT_EQ(SDRule::getSDMapPath(*row.device, EvaluateMapRequest(updateOf({content}, row.group), {}), p), row.path);
  }
  // No name for the map on the card: the rule does not apply.
  const Projection tight = projectionOf(content, withCard(kMB * 100, 8'000'000'000, 0, 7 * kMB));
  log.clear();
  const auto unnamed = SDRule().evaluate(EvaluateMapRequest(updateOf({content}, QString()), {}, true, true, false, {}),
                                         navigatorDevice({.updateFiles = twoMaps}), tight);
  EXPECT_EQ(unnamed->ruleResult(), kUnapplied);
  EXPECT_EQ(log.lines().last(),
            QStringLiteral("info SDRule does not apply. Cannot determine where the map should be saved."));
  EXPECT_TRUE(log.lines().contains(
      QStringLiteral("warning Multiple proms exist, but update is missing product group to distinguish.")));
  const auto named =
      SDRule().evaluate(EvaluateMapRequest(updateOf({content}), {}, true, true, false, {}), navigatorDevice(), tight);
  ASSERT_TRUE(named->instructions());
  EXPECT_EQ(named->instructions()->mapVolume(), kStorageLocationSD);
  EXPECT_EQ(named->instructions()->mapPath(), QStringLiteral("map/qmapupdate.img"));
}

TEST(CapacityRules, SuppMaps1Rule) {
  const MapContentExPtr content = standardRegion();
  const QString r = QStringLiteral("010-R");
  const quint64 image = 10 * kMB;
  const auto invalid = Prerequisite::createInvalidSd(34703335424, 1'000'000'000, image, r);
  const auto card = [](quint64 free, quint64 total = 8'000'000'000, quint64 removableSd = 0) {
    return withCard(free, total, removableSd, 6 * kMB);
  };
  const QList<Case> cases = {
      {"no supplementary map file", projectionOf(content, card(kMB * 100)), requestFor(content, true, true),
       navigatorDevice({.dataTypes = {container("SupplementalMaps1", {entry("map", "", "img", 2)})}}),
       unapplied("SupplementalMaps1 does not apply. Device does not support this protocol.")},
      {"worldwide coverage", projectionOf(content, card(kMB * 100)), requestFor(content, true, true),
       navigatorDevice({.segment = kMarketSegmentAutomotiveWorldWide}),
       unapplied("SupplementalMaps1 does not apply. Device supports worldwide map coverage.")},
      {"an automotive-OEM unit", projectionOf(content, card(kMB * 100)), requestFor(content, true, true),
       navigatorDevice({.segment = kMarketSegmentDuzora}),
       unapplied("SupplementalMaps1 does not apply. AOEM devices cannot use this rule.")},
      {"additions too large inside", projectionOf(content, withCard(kMB * 100, 8'000'000'000, 0, 6 * kMB - 1)),
       requestFor(content, true, true), navigatorDevice(),
       unapplied("SupplementalMaps1 does not apply. Additions files do not fit on internal storage.")},
      {"no card", projectionOf(content, [](Projection& p) { p.setInternalFree(6 * kMB); }),
       requestFor(content, true, true), navigatorDevice(),
       prereq(Prerequisite::createInsertSd(0, 0, image, r), "SupplementalMaps1 could apply if SD card is inserted.")},
      {"a small card", projectionOf(content, card(kMB * 100, 999'999'999)), requestFor(content, true, true),
       navigatorDevice(), prereq(invalid, "SupplementalMaps1 could apply if a larger SD card is inserted.")},
      {"a large card", projectionOf(content, card(kMB * 100, 32000000001)), requestFor(content, true, true),
       navigatorDevice(),
       prereq(invalid,
              "SupplementalMaps1\u00A0rule\u00A0could\u00A0apply\u00A0if\u00A0a smaller capacity SD\u00A0card"
              "\u00A0was\u00A0inserted.")},
      {"a full card", projectionOf(content, card(image - 2, 8'000'000'000, 1)), requestFor(content, true, true),
       navigatorDevice(),
       prereq(invalid, "SupplementalMaps1 could apply if an SD card with more free space is inserted.")},
      {"a card with its old map to remove", projectionOf(content, card(0, 8'000'000'000, image + 1)),
       requestFor(content, true, true), navigatorDevice(), success("SupplementalMaps1 applies!")},
      {"not allowed", projectionOf(content, card(kMB * 100)), requestFor(content), navigatorDevice(),
       prereq(Prerequisite::createConfirmSd(r, 1'000'000'000, 34703335424, image),
              "SupplementalMaps1 could apply if SD installation is allowed.")},
  };
  SuppMaps1Rule rule;
  for (const Case& c : cases) expectOutcome(rule, c);
  const auto evaluation = rule.evaluate(cases[8].request, cases[8].device, cases[8].projection);
  const InstallInstructions& instructions = *evaluation->instructions();
  EXPECT_EQ(instructions.mapVolume(), kStorageLocationSD);
  EXPECT_EQ(instructions.mapPath(), QStringLiteral("map/gmapsupp1.img"));
  EXPECT_EQ(partsOf(instructions.internalContent()), (QStringList{"V1", "V2", "V3"}));
  EXPECT_TRUE(instructions.sdContent().isEmpty());
}

FirmwareUpdate software(const char* locale, quint64 size, const char* path) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(QStringLiteral("006-L-%1").arg(locale), QStringLiteral("100")));
  update.setLocale(QString::fromLatin1(locale));
  update.setSize(size);
  update.setRelativePath(QString::fromLatin1(path));
  return update;
}

TEST(CapacityRules, LanguagePackRule) {
  // A map of 10 MB with an English, a German and a French voice, and French software on the device.
  const QString r = QStringLiteral("010-R");
  const MapContentExPtr content = region(r, 10 * kMB,
                                         {{"EN", "Voice", 1 * kMB, "en"},
                                          {"DE", "Voice", 2 * kMB, "DE_de"},
                                          {"FR", "Voice", 3 * kMB, "fr"},
                                          {"XX", "Voice", 4 * kMB, "xx"},
                                          {"NONE", "Voice", 5 * kMB}});
  const auto device = navigatorDevice();
  const auto keeping = [](quint64 free, const QString& primary = QStringLiteral("en"),
                          QSet<QString> secondary = {QStringLiteral("de")}) {
    return [=](Projection& p) {
      p.setInternalFree(free);
      p.setSizeOfRemovableInternalFiles(kMB);
      p.setRemovableInternalFiles({QStringLiteral("map/gmapprom.img")});
      p.setPrimaryLocale(primary);
      p.setSecondaryLocales(secondary);
      p.setExistingFirmwareUpdates({software("fr", 7 * kMB, "Dodoze/Voices/fr.vpm")});
    };
  };
  // 25 MB in all, 1 MB removable: 24 MB needed; the French voice and software make 10 MB.
  const QList<Case> cases = {
      {"no internal place", projectionOf(content, [](Projection& p) { p.setInternalMapDataType(std::nullopt); }),
       requestFor(content), device,
       unapplied(
           "Language\u00A0pack\u00A0rule\u00A0does\u00A0not\u00A0apply.\u00A0\u00A0Cannot\u00A0determine\u00A0where"
           "\u00A0to\u00A0install\u00A0internally.")},
      {"worldwide coverage", projectionOf(content, keeping(kMB * 100)), requestFor(content),
       navigatorDevice({.segment = kMarketSegmentAutomotiveWorldWide}),
       unapplied("The LanguagePackRule does not apply. The device supports worldwide map coverage.")},
      {"fits without the French files", projectionOf(content, keeping(14 * kMB)), requestFor(content), device,
       success("LanguagePack rule applies! Map fits by removing unnecessary language files.")},
      {"not allowed", projectionOf(content, keeping(14 * kMB)), requestFor(content, false), device,
       prereq(Prerequisite::createConfirmInternal(r, 24 * kMB),
              "LanguagePack rule could apply if internal installation is allowed.")},
      {"the user keeps every language: equality fits", projectionOf(content, keeping(24 * kMB)),
       requestFor(content, true, false, {"en", "de", "fr"}), device,
       success("LanguagePack rule applies! Map fits by removing unnecessary language files.")},
      {"no primary locale and no answer keeps everything", projectionOf(content, keeping(24 * kMB - 1, QString())),
       requestFor(content), device,
       prereq(Prerequisite::createRemoveFiles({"en", "de", "fr"}),
              "LanguagePack rule could apply if all language files except one are removed.")},
      // Keeping all, 24 MB are needed; every pack but the largest (French, 10 MB) out: 24 - (3 + 10 - 10) = 21 MB.
      {"fits with one pack left", projectionOf(content, keeping(21 * kMB)),
       requestFor(content, true, false, {"en", "de", "fr"}), device,
       prereq(Prerequisite::createRemoveFiles({"en", "de", "fr"}),
              "LanguagePack rule could apply if all language files except one are removed.")},
      {"fits with one pack left, not allowed", projectionOf(content, keeping(21 * kMB)),
       requestFor(content, false, false, {"en", "de", "fr"}), device,
       prereq(Prerequisite::createConfirmInternal(r, 24 * kMB),
              "LanguagePack rule could apply if internal installation is allowed.")},
      {"does not fit at all", projectionOf(content, keeping(21 * kMB - 1)),
       requestFor(content, true, false, {"en", "de", "fr"}), device,
       unapplied("LanguagePack rule does not apply. Map will not fit even if all language files except one are "
                 "removed.")},
  };
  LanguagePackRule rule;
  for (const Case& c : cases) expectOutcome(rule, c);

  // Left out: the French voice (not installed) and the French software (removed by its path);
  // files without a locale or with an unknown one always stay.
  LogCapture log;
  const auto evaluation = rule.evaluate(cases[2].request, device, cases[2].projection);
  const InstallInstructions& instructions = *evaluation->instructions();
  EXPECT_EQ(partsOf(instructions.internalContent()), (QStringList{"EN", "DE", "XX", "NONE"}));
  EXPECT_EQ(instructions.internalFilesToRemove(), (QStringList{"map/gmapprom.img", "Dodoze/Voices/fr.vpm"}));
  EXPECT_EQ(instructions.mapVolume(), kStorageLocationInternal);
  EXPECT_TRUE(
      log.lines().contains(QString::fromUtf8("info Adding\u00A0addition\u00A0file\u00A0to\u00A0locale:\u00A0de"
                                             "\u00A0size:\u00A02000000")));
  EXPECT_TRUE(log.lines().contains(
      QString::fromUtf8("info Adding\u00A0software\u00A0file\u00A0to\u00A0locale:\u00A0fr\u00A0size:\u00A07000000")));
  EXPECT_TRUE(log.lines().contains(QString::fromUtf8(
      "info Adding\u00A0additions\u00A0for\u00A0locale\u00A0fr\u00A0to\u00A0unnecessary\u00A0list.")));
  EXPECT_TRUE(log.lines().contains(
      QString::fromUtf8("info Total\u00A0size\u00A0of\u00A0software\u00A0to\u00A0remove:\u00A07000000")));
  EXPECT_TRUE(log.lines().contains(
      QString::fromUtf8("info Total\u00A0size\u00A0of\u00A0additions\u00A0to\u00A0ignore:\u00A03000000")));
  EXPECT_TRUE(log.lines().contains(
      QStringLiteral("info Required size to allow auto-deletion of unnecessary languages: 14000000")));

  // Left-out files larger than what the content needs: nothing is required.
  const auto big = projectionOf(content, [&](Projection& p) {
    keeping(0)(p);
    p.setExistingFirmwareUpdates({software("fr", 90 * kMB, "Dodoze/Voices/fr.vpm")});
  });
  EXPECT_EQ(rule.evaluate(requestFor(content), device, big)->ruleResult(), kSuccess);
}

TEST(CapacityRules, SmallerRegionAndUnder2GBRules) {
  const QString kGiB2 = QStringLiteral("2 GiB");
  // A root of 12 MB with smaller regions of 8 and 9 MB (8 with a 1 MB voice), and a second root of 7 MB.
  const MapContentExPtr a1 = region(QStringLiteral("A1"), 7 * kMB, {{"V", "Voice", 1 * kMB}}, QStringLiteral("A"));
  const MapContentExPtr a2 = region(QStringLiteral("A2"), 9 * kMB, {}, QStringLiteral("A"));
  auto root = region(QStringLiteral("A"), 12 * kMB)->mutableCopy();
  root->setSmallerRegions({a1, a2});
  const MapContentExPtr b = region(QStringLiteral("B"), 7 * kMB);
  const MapUpdateEx update = updateOf({root->copy(), a1, a2, b});
  const auto device = navigatorDevice();
  const auto free = [](quint64 bytes, quint64 removable = 0) {
    return [=](Projection& p) {
      p.setInternalFree(bytes);
      p.setSizeOfRemovableInternalFiles(removable);
    };
  };
  const auto request = [&](const MapUpdateEx& u) { return EvaluateMapRequest(u, QString()); };
  const QList<Case> cases = {
      {"no internal place", projectionOf(root, [](Projection& p) { p.setInternalMapDataType(std::nullopt); }),
       request(update), device,
       unapplied("SmallerRegion rule does not apply. Cannot determine where to install map internally.")},
      {"no contents",
       projectionOf(root, free(kMB * 100)),
       request(updateOf({})),
       device,
       {kUnapplied, false, std::nullopt,
        QStringLiteral("error Error determining root map. Ignoring smaller region rule.")}},
      // 8 MB regions need strictly more than 8 MB free; a smaller region is listed again after its parent.
      {"regions of exactly the free space do not fit", projectionOf(root, free(8 * kMB)), request(update), device,
       prereq(Prerequisite::createSmallerRegion({"B"}), "SmallerRegion rule applies.")},
      {"a byte more", projectionOf(root, free(8 * kMB + 1)), request(update), device,
       prereq(Prerequisite::createSmallerRegion({"A1", "A1", "B"}), "SmallerRegion rule applies.")},
      {"removable files count", projectionOf(root, free(1, 12 * kMB)), request(update), device,
       prereq(Prerequisite::createSmallerRegion({"A", "A1", "A2", "A1", "A2", "B"}), "SmallerRegion rule applies.")},
      {"nothing fits", projectionOf(root, free(7 * kMB)), request(update), device,
       unapplied("Smaller region rule does not apply. No region will fit internally.")},
  };
  SmallerRegionRule smaller;
  for (const Case& c : cases) expectOutcome(smaller, c);
  // A region no larger than the removable files needs nothing: it fits any free space but none.
  EXPECT_TRUE(SmallerRegionRule::regionFits(*b, projectionOf(b, free(1, 7 * kMB))));
  EXPECT_FALSE(SmallerRegionRule::regionFits(*b, projectionOf(b, free(0, 7 * kMB))));
  EXPECT_TRUE(AutoOemRule::regionFits(*b, 0, 7 * kMB));
  EXPECT_TRUE(AutoOemRule::regionFits(*b, 7 * kMB, 0));  // at most: equality fits
  EXPECT_FALSE(AutoOemRule::regionFits(*b, 7 * kMB - 1, 0));

  // The older navigators: only a map above 2 GiB counts, and only regions of at most 2 GiB are offered.
  const MapContentExPtr big = region(QStringLiteral("BIG"), kMaxPromSizeForOlderDevices + 1);
  const MapContentExPtr limit = region(QStringLiteral("LIMIT"), kMaxPromSizeForOlderDevices);
  const MapUpdateEx large = updateOf({big, limit});
  const auto older = navigatorDevice({.model = QStringLiteral("Pavlin 530")});
  const QList<Case> old = {
      {"another model", projectionOf(big, free(kMaxPromSizeForOlderDevices * 2)), request(large), device,
       unapplied("Under2GBRule rule does not apply. No region will fit internally.")},
      {"a map of exactly 2 GiB", projectionOf(limit, free(kMaxPromSizeForOlderDevices * 2)), request(large), older,
       unapplied("Under2GBRule rule does not apply. No region will fit internally.")},
      {"a map a byte larger", projectionOf(big, free(kMaxPromSizeForOlderDevices * 2)), request(large), older,
       prereq(Prerequisite::createSmallerRegion({"LIMIT"}),
              "Under2GBRule rule applies! Smaller regions fit internally.", true)},
      {"no contents",
       projectionOf(big, free(kMB)),
       request(updateOf({})),
       older,
       {kUnapplied, false, std::nullopt,
        QStringLiteral("error Error determining root map. Ignoring Under2GBRule rule.")}},
      {"nothing small enough fits", projectionOf(big, free(kMB)), request(large), older,
       unapplied("Under2GBRule rule does not apply. No region will fit internally.")},
  };
  Under2GBRule under2GB;
  for (const Case& c : old) expectOutcome(under2GB, c);
  struct Model {
    const char* name;
    bool older;
  };
  for (const Model& m : QList<Model>{{"Pavlin 530", true},
                                     {"PAVLIN® 255W", true},
                                     {"pavlin 5300", false},
                                     {"Nuvora", true},
                                     {"Nüvora 350", true},
                                     {"NÜVORA 150T", true},
                                     {"Nuvora 3500", false},
                                     {"Pavlin 2 Essential", true},
                                     {"Pavlin 760", false},
                                     {"Nuvora Pro", false}}) {
    EXPECT_EQ(Under2GBRule::isUnder2GbPromUnit(QString::fromUtf8(m.name)), m.older) << m.name;
  }
}

TEST(CapacityRules, ForceInterrogatorRuleFollowsTheOverrides) {
  const MapContentExPtr content = region(QStringLiteral("A"), 5 * kMB);
  const MapUpdateEx update = updateOf({content});
  const auto device = navigatorDevice();
  const Projection roomy = projectionOf(content, [](Projection& p) { p.setInternalFree(100 * kMB); });
  ForceInterrogatorRule rule;
  QFile::remove(NonVol::overridesPath());
  {
    LogCapture log;
    const auto evaluation = rule.evaluate(EvaluateMapRequest(update, QString()), device, roomy);
    EXPECT_EQ(evaluation->ruleResult(), kUnapplied);
    EXPECT_TRUE(log.ruleLines().isEmpty());  // no line without the override
  }
  ASSERT_TRUE(platform::PropertyList::write(NonVol::overridesPath(),
                                            QVariantMap{{QStringLiteral("always_show_change_region"), true}}));
  const QList<Case> cases = {
      {"a region was chosen", roomy, EvaluateMapRequest(update, QStringLiteral("A")), device,
       unapplied("ForceInterrogator rule does not apply. A continuation option has been selected.")},
      {"the card was allowed", roomy, EvaluateMapRequest(update, QString(), true, true, false, {}), device,
       unapplied("ForceInterrogator rule does not apply. A continuation option has been selected.")},
      {"languages were chosen", roomy, EvaluateMapRequest(update, QString(), false, true, false, QStringList{"en"}),
       device, unapplied("ForceInterrogator rule does not apply. A continuation option has been selected.")},
      {"the internal install was refused: still asks", roomy,
       EvaluateMapRequest(update, QString(), false, false, false, {}), device,
       prereq(Prerequisite::createSmallerRegion({"A"}), "ForceInterrogator rule applies.", true)},
      {"no answers, even though everything fits", roomy, EvaluateMapRequest(update, QString()), device,
       prereq(Prerequisite::createSmallerRegion({"A"}), "ForceInterrogator rule applies.", true)},
      {"no region fits", projectionOf(content, [](Projection& p) { p.setInternalFree(kMB); }),
       EvaluateMapRequest(update, QString()), device,
       unapplied("ForceInterrogator rule does not apply. No prerequisites apply.")},
  };
  for (const Case& c : cases) expectOutcome(rule, c);
  // A value that is not a true flag is off.
  ASSERT_TRUE(platform::PropertyList::write(
      NonVol::overridesPath(), QVariantMap{{QStringLiteral("always_show_change_region"), QStringLiteral("yes")}}));
  EXPECT_EQ(rule.evaluate(EvaluateMapRequest(update, QString()), device, roomy)->ruleResult(), kUnapplied);
  QFile::remove(NonVol::overridesPath());
}

TEST(CapacityRules, AutomotiveHeadUnits) {
  const QString r = QStringLiteral("010-R");
  // A 10 MB map with a 2 MB voice, smaller regions of 6 MB and 4 MB.
  const MapContentExPtr small1 = region(QStringLiteral("S1"), 6 * kMB, {}, r);
  const MapContentExPtr small2 = region(QStringLiteral("S2"), 4 * kMB, {}, r);
  auto rootCopy = region(r, 10 * kMB, {{"V", "Voice", 2 * kMB}})->mutableCopy();
  rootCopy->setSmallerRegions({small1, small2});
  const MapContentExPtr root = rootCopy->copy();
  MutableMapUpdateEx update = updateOf({root, small1, small2}).mutableCopy();
  update.setTotalFilesToRemoveSize(1 * kMB);
  const QList<AOEMVolume> volumes = {AOEMVolume(9999 * kMB, 3, AOEMVolume::kTypeInternal),
                                     AOEMVolume(20 * kMB, 1, AOEMVolume::kTypeInternal)};
  const auto unit = [&](qint32 storage, QList<AOEMVolume> v = {}, qint32 segment = kMarketSegmentKenwood,
                        QList<UpdateFile> files = {}) {
    return navigatorDevice({.segment = segment, .mapStorage = storage, .updateFiles = files, .volumes = v});
  };
  const auto medium = [](quint64 free, quint64 removable = 0) {
    return [=](Projection& p) {
      p.setInternalFree(free);
      p.setSizeOfRemovableInternalFiles(removable);
      p.setMinSdCapacity(1'000'000'000);
      p.setMaxSdCapacity(34703335424);
    };
  };
  const EvaluateMapRequest allowed(update, QString());
  const EvaluateMapRequest refused(update, QString(), false, false, false, {});
  const QList<Case> cases = {
      {"a navigator", projectionOf(root, medium(100 * kMB)), allowed, navigatorDevice(),
       unapplied("AutomotiveOEM rule does not apply. Device is not an AutomotiveOEM device.")},
      {"no map storage location", projectionOf(root, medium(100 * kMB)), allowed, unit(kMapStorageUnknown),
       failure("Invalid MapStorageLocation.  Ignoring Kenwood rule and stopping.")},
      {"inside, no volumes", projectionOf(root, medium(100 * kMB)), allowed, unit(kMapStorageInternal),
       failure("Error determining OEM Volume (no volumes).  Ignoring AutomotiveOEM rule and stopping.")},
      {"inside, no writable internal volume", projectionOf(root, medium(100 * kMB)), allowed,
       unit(kMapStorageInternal, {AOEMVolume(20 * kMB, 3, AOEMVolume::kTypeInternal)}),
       failure("Error determining Internal OEM Volume.  Ignoring AutomotiveOEM rule and stopping.")},
      {"inside, not allowed: asked before any region is looked at", projectionOf(root, medium(0)), refused,
       unit(kMapStorageInternal, volumes),
       prereq(Prerequisite::createConfirmInternal(r, 12 * kMB),
              "Kenwood\u00A0rule\u00A0could apply if internal installation is allowed.")},
      {"inside: fits the volume and the carrying card", projectionOf(root, medium(12 * kMB)), allowed,
       unit(kMapStorageInternal, volumes),
       success("AutomotiveOEM rule applies, Map will fit on the transport SD card")},
      {"inside: fits the volume, not the carrying card", projectionOf(root, medium(12 * kMB - 1)), allowed,
       unit(kMapStorageInternal, volumes),
       prereq(Prerequisite::createInvalidSd(34703335424, 1'000'000'000, 12 * kMB, r),
              "AutomotiveOEM rule applies, Map will NOT fit on the transport SD card", true)},
      {"inside: only smaller regions fit the volume", projectionOf(root, medium(100 * kMB)), allowed,
       unit(kMapStorageInternal, {AOEMVolume(7 * kMB, 1, AOEMVolume::kTypeInternal)}),
       prereq(Prerequisite::createSmallerRegion({"S1", "S2"}), "AutomotiveOEM rule applies, Smaller Region required.",
              true)},
      {"inside: nothing fits the volume", projectionOf(root, medium(100 * kMB)), allowed,
       unit(kMapStorageInternal, {AOEMVolume(2 * kMB, 1, AOEMVolume::kTypeInternal)}),
       failure("AutomotiveOEM rule does not apply.  No map region will fit on device.")},
      {"removable media: the medium's space less its removable files", projectionOf(root, medium(9 * kMB, 3 * kMB)),
       allowed, unit(kMapStorageRemovableMedia),
       success("AutomotiveOEM rule applies, Map will fit on the transport SD card")},
      {"removable media: nothing fits", projectionOf(root, medium(3 * kMB)), allowed, unit(kMapStorageRemovableMedia),
       prereq(Prerequisite::createInvalidSd(34703335424, 1'000'000'000, 12 * kMB, r),
              "AutomotiveOEM rule applies, Map will NOT fit on the transport SD card", true)},
  };
  AutoOemRule rule;
  for (const Case& c : cases) expectOutcome(rule, c);

  // One car maker's units also remove their "qcd" files, in any case; others get the plain result.
  const QList<UpdateFile> files = {updateFile("P1", "Dodoze/SW", "unit.QCD", 1, 0),
                                   updateFile("P2", "Dodoze/SW", "map.img", 1, 0),
                                   updateFile("P3", "", "boot.qcd", 1, 0)};
  const Projection fits = projectionOf(root, [&](Projection& p) {
    medium(12 * kMB)(p);
    p.setRemovableInternalFiles({QStringLiteral("map/gmapprom.img")});
  });
  DuzoraAoemRule duzora;
  const auto other = duzora.evaluate(allowed, unit(kMapStorageInternal, volumes, kMarketSegmentKenwood, files), fits);
  EXPECT_EQ(other->instructions()->internalFilesToRemove(), QStringList{"map/gmapprom.img"});
  LogCapture log;
  const auto own = duzora.evaluate(allowed, unit(kMapStorageInternal, volumes, kMarketSegmentDuzora, files), fits);
  ASSERT_TRUE(own->instructions());
  EXPECT_EQ(own->instructions()->internalFilesToRemove(),
            (QStringList{"map/gmapprom.img", "Dodoze/SW/unit.QCD", "boot.qcd"}));
  EXPECT_EQ(own->instructions()->mapPath(), QStringLiteral("map/gmapprom.img"));
  EXPECT_EQ(partsOf(own->instructions()->internalContent()), QStringList{"V"});
  EXPECT_EQ(log.ruleLines().last(),
            QStringLiteral("info DuzoraRule rule applies. Adding qcd files to the list of files to remove."));
  const auto failed = duzora.evaluate(allowed, unit(kMapStorageUnknown, {}, kMarketSegmentDuzora), fits);
  EXPECT_EQ(failed->ruleResult(), kUnapplied);
  EXPECT_TRUE(failed->stopProcessing());

  // The smaller-region form with a ledger offers the smaller of its two spaces.
  auto ledger = std::make_shared<FreeSpaceLedger>(unit(kMapStorageInternal, volumes));
  ledger->setInternalFree(50);
  ledger->setPortableMediaFreeSpace(40);
  EXPECT_EQ(AutoOemSmallerRegionRule(ledger).freeSpaceForProjection(fits), 40u);
}

}  // namespace

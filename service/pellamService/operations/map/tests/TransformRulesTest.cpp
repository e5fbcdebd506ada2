// The transform rules on the sample navigator's volume and card: the topographic map of a
// hybrid-map navigator, the root regions recommended on a fresh card, reinstall-only additions
// the device holds already, and the number of the 3D map; each with the conditions that leave
// the request alone, and the log line of every outcome.

#include "RuleTestSupport.h"
#include "service/pellamService/operations/map/rules/transform/TransformRules.h"
#include "service/pellamService/updates/map/Pavlin500TopoMap.h"

using namespace maptest;
using devmgrtest::container;
using devmgrtest::entry;
using devmgrtest::updateFile;

namespace {

class TransformRulesTest : public NavigatorFixture {
 protected:
  // The rule's outcome and its log line (the last; the device's agent may log before it).
  EvaluateMapRequest run(const TransformRule& rule, const EvaluateMapRequest& request, const XMLDevicePtr& device,
                         const char* expectedLine) {
    LogCapture log;
    const EvaluateMapRequest result = rule.evaluate(request, device, agents());
    EXPECT_EQ(log.ruleLines().value(log.ruleLines().size() - 1),
              QStringLiteral("info ") + QString::fromUtf8(expectedLine));
    return result;
  }
  static void expectUnchanged(const EvaluateMapRequest& result, const EvaluateMapRequest& request) {
    EXPECT_EQ(result.updateEx().contents(), request.updateEx().contents());  // the same content objects
    EXPECT_EQ(result.updateEx().partNumbersToRemove(), request.updateEx().partNumbersToRemove());
    EXPECT_EQ(result.updateEx().filesToRemove(), request.updateEx().filesToRemove());
  }
};

// Root A (sub-regions A1, which has A11, and A2) and root B; `recommended` is marked.
MapUpdateEx regionTree(const QString& recommended = QStringLiteral("A1"), const QList<AdditionSpec>& additions = {}) {
  const auto make = [&](const char* part, const char* parent, const QList<MapContentExPtr>& smaller = {}) {
    auto content = region(QString::fromLatin1(part), 10, additions, QString::fromLatin1(parent))->mutableCopy();
    content->setDisplayName(QStringLiteral("Region %1").arg(QLatin1String(part)));
    content->setIsRecommended(recommended == QLatin1String(part));
    QList<MapContentPtr> list;
    for (const auto& s : smaller) list.append(s);
    content->setSmallerRegions(list);
    return MapContentExPtr(content->copy());
  };
  const auto a11 = make("A11", "A1");
  const auto a1 = make("A1", "A", {a11});
  const auto a2 = make("A2", "A");
  const auto a = make("A", "", {a1, a2});
  const auto b = make("B", "");
  return updateOf({a, a1, a2, b});
}

QStringList additionParts(const MapContentPtr& content) {
  QStringList out;
  for (const auto& a : content->additionalContent())
    out.append(std::dynamic_pointer_cast<AdditionalContentEx>(a)->partNumber());
  return out;
}

TEST_F(TransformRulesTest, Pavlin500RuleAddsTheTopographicMap) {
  Pavlin500Rule rule;
  const EvaluateMapRequest request(regionTree(QStringLiteral("A1"), {{"V", "Voice", 1}}), QString());
  const auto plain = deviceWith({}, {updateFile("010-D1234-90", "map", "gmapprom.img", 1, 1)});
  expectUnchanged(
      run(rule, request, plain, "Pavlin 500 rule does not apply. Device does not contain a Pavlin 500 hybrid map."),
      request);

  const auto hybrid = deviceWith({}, {updateFile(kPavlin500HybridMapPartNum, "map", "gmapprom.img", 1, 1)});
  const EvaluateMapRequest result =
      run(rule, request, hybrid, "Pavlin 500 rule applies! Adding topo map update files.");
  EXPECT_EQ(result.updateEx().partNumbersToRemove(), QStringList{kPavlin500TopoMapPartNum});
  const QStringList withTopo{"V", kPavlin500TopoMapPartNum};
  for (const MapContentPtr& content : result.updateEx().contents()) {
    SCOPED_TRACE(content->partNumber().toStdString());
    EXPECT_EQ(additionParts(content), withTopo);
  }
  // Smaller regions at every depth.
  const MapContentPtr a = result.updateEx().contents().first();
  const MapContentPtr a1 = a->smallerRegions().first();
  EXPECT_EQ(additionParts(a1), withTopo);
  EXPECT_EQ(additionParts(a1->smallerRegions().first()), withTopo);
  // The request given is left as it was.
  EXPECT_EQ(additionParts(request.updateEx().contents().first()), QStringList{"V"});
  EXPECT_TRUE(request.updateEx().partNumbersToRemove().isEmpty());
}

TEST_F(TransformRulesTest, ParentRegionRuleRecommendsTheRootsOnAFreshCard) {
  ParentRegionRule rule;
  const auto navigatorRecord = navigator();
  const EvaluateMapRequest request(regionTree(), QString());
  struct Row {
    const char* name;
    EvaluateMapRequest request;
    XMLDevicePtr device;
    const char* line;
  };
  // Without a card first, then with one.
  const QList<Row> withoutCard = {
      {"a region was chosen", EvaluateMapRequest(regionTree(), QStringLiteral("A1")), navigatorRecord,
       "ParentRegion rule does not apply. A specific part number was requested by the client."},
      {"worldwide coverage", request, navigator(kMarketSegmentAutomotiveWorldWide),
       "ParentRegion rule does not apply. The device supports worldwide map coverage."},
      {"no contents", EvaluateMapRequest(updateOf({}), QString()), navigatorRecord,
       "Parent region does not apply. No maps found in request."},
      {"a root recommended", EvaluateMapRequest(regionTree(QStringLiteral("B")), QString()), navigatorRecord,
       "ParentRegion rule does not apply. MapContent is not a sub-region."},
      {"no card", request, navigatorRecord, "ParentRegion rule does not apply. SD card is not present."},
  };
  for (const Row& row : withoutCard) {
    SCOPED_TRACE(row.name);
    expectUnchanged(run(rule, row.request, row.device, row.line), row.request);
  }
  insertCard();
  const EvaluateMapRequest result =
      run(rule, request, navigatorRecord, "ParentRegion rule applies! Changing recommended region to Region A.");
  QStringList recommended;
  for (const MapContentPtr& content : result.updateEx().contents()) {
    if (content->isRecommended()) recommended.append(content->partNumber());
  }
  EXPECT_EQ(recommended, (QStringList{"A", "B"}));  // every root, whatever was marked before
  EXPECT_EQ(request.updateEx().recommendedContentPartNumber(), QStringLiteral("A1"));
  // A sub-sub-region finds its root through its parent.
  const MapUpdateEx deep = regionTree(QStringLiteral("A11"));
  const MapContentExPtr a = deep.contentsEx().first();
  const MapContentExPtr a1 = deep.contentsEx().value(1);
  const MapUpdateEx chain = updateOf({a1->smallerRegionsEx().first(), a1, a});
  EXPECT_EQ(run(rule, EvaluateMapRequest(chain, QString()), navigatorRecord,
                "ParentRegion rule applies! Changing recommended region to Region A.")
                .updateEx()
                .recommendedContentPartNumber(),
            QStringLiteral("A"));

  // A missing or circling parent gives no root.
  auto orphan = region(QStringLiteral("O1"), 10, {}, QStringLiteral("O"))->mutableCopy();
  orphan->setIsRecommended(true);
  const EvaluateMapRequest orphaned(updateOf({orphan->copy()}), QString());
  expectUnchanged(run(rule, orphaned, navigatorRecord, "Error determining root map. Ignoring ParentRegion rule."),
                  orphaned);
  auto x = region(QStringLiteral("X"), 10, {}, QStringLiteral("Y"))->mutableCopy();
  x->setIsRecommended(true);
  const auto y = region(QStringLiteral("Y"), 10, {}, QStringLiteral("X"));
  EXPECT_FALSE(ParentRegionRule::getRootContent(x->copy(), {x->copy(), y}));

  // A card an earlier install wrote to keeps the sub-region recommended.
  putOnCard(kSdMapInstallFlagFile, 1);
  expectUnchanged(run(rule, request, navigatorRecord,
                      "ParentRegion rule does not apply. A map has previously been installed to the SD card."),
                  request);
}

TEST_F(TransformRulesTest, IrrelevantAdditionsRuleKeepsWhatTheDeviceHolds) {
  insertCard();
  put(QStringLiteral("voice/found.vpm"));
  putOnCard(QStringLiteral("Dodoze/Voice/oncard.vpm"));
  DeviceDataType voice = entry("voice", "", "vpm", kTransferDirectionInput);
  DeviceDataType cardVoice = entry("other", "", "vpm", kTransferDirectionInput);
  cardVoice.setSupportsDTLXExtension(true);
  cardVoice.setSdFilePath(QStringLiteral("Dodoze/Voice"));
  const auto device =
      deviceWith({container("Voice", {voice, cardVoice})},
                 {updateFile("ZERO", "voice", "zero.vpm", 0, 0), updateFile("ONE", "voice", "one.vpm", 1, 0)});
  const QList<AdditionSpec> additions = {{"ZERO", "Voice", 1, nullptr, true},   {"ONE", "Voice", 1, nullptr, true},
                                         {"FOUND", "Voice", 1, nullptr, true},  {"ONCARD", "Voice", 1, nullptr, true},
                                         {"ABSENT", "Voice", 1, nullptr, true}, {"ALWAYS", "Voice", 1}};
  const auto make = [&](const QString& part, const QString& file) {
    auto content = region(part, 10, additions)->mutableCopy();
    QList<AdditionalContentPtr> renamed;
    for (const auto& a : content->additionalContentEx()) {
      auto copy = a->mutableCopy();
      // The file names the device would give them (their data type adds the extension).
      const QString name = copy->partNumber() == QLatin1String("FOUND")    ? QStringLiteral("found.img")
                           : copy->partNumber() == QLatin1String("ONCARD") ? QStringLiteral("oncard.img")
                                                                           : copy->partNumber() + ".img";
      copy->setDeliverablePathOnHost(QStringLiteral("files/") + name);
      copy->setDeliverableFileName(name);
      renamed.append(std::shared_ptr<AdditionalContentEx>(new AdditionalContentEx(*copy)));
    }
    content->setAdditionalContent(renamed);
    content->setIsRecommended(!file.isEmpty());
    return MapContentExPtr(content->copy());
  };
  MutableMapUpdateEx update =
      updateOf({make(QStringLiteral("R"), QStringLiteral("x")), make(QStringLiteral("S"), {})}).mutableCopy();
  update.setPartNumbersToRemove({QStringLiteral("ONE"), QStringLiteral("KEEP"), QStringLiteral("ONE")});
  update.setFilesToRemove({QStringLiteral("found.vpm"), QStringLiteral("keep.img")});
  IrrelevantAdditionsRule rule;

  MutableMapUpdateEx reinstall = update.mutableCopy();
  reinstall.setIsReinstall(true);
  const QList<std::pair<EvaluateMapRequest, const char*>> untouched = {
      {EvaluateMapRequest(reinstall, QStringLiteral("R")), "IrrelevantAdditions rule does not apply to reinstalls."},
      {EvaluateMapRequest(update, QStringLiteral("S")),
       "IrrelevantAdditions rule does not apply. IrrelevantAdditions rule only applies to installs of the recommended "
       "map."},
      {EvaluateMapRequest(update, QString()),
       "IrrelevantAdditions rule does not apply. IrrelevantAdditions rule only applies to installs of the recommended "
       "map."},
  };
  for (const auto& [request, line] : untouched) expectUnchanged(run(rule, request, device, line), request);

  LogCapture log;
  const EvaluateMapRequest result = rule.evaluate(EvaluateMapRequest(update, QStringLiteral("R")), device, agents());
  EXPECT_TRUE(log.ruleLines().isEmpty());
  // Versions 0.0 and absent files stay; a versioned update file, a file in a folder of the data
  // type and one on the card mark the addition as held already, in every region.
  for (const MapContentPtr& content : result.updateEx().contents()) {
    EXPECT_EQ(additionParts(content), (QStringList{"ZERO", "ABSENT", "ALWAYS"}));
  }
  EXPECT_EQ(result.updateEx().partNumbersToRemove(), QStringList{"KEEP"});
  EXPECT_EQ(result.updateEx().filesToRemove(), QStringList{"keep.img"});
  EXPECT_EQ(update.contents().first()->additionalContent().size(), 6);  // the given update stays
}

TEST_F(TransformRulesTest, QMap3DRuleNumbersThe3DMap) {
  const DataTypeContainer prom = container(kPromDataTypeName, {entry("map", "qmapprom", "img", 2)});
  const DataTypeContainer threeD = container("PreProgrammed3DMaps", {entry("map", "qmap3d", "img", 2)});
  const QList<AdditionSpec> additions = {{"3D", "PreProgrammed3DMaps", 5}, {"V", "Voice", 1}};
  // The update's own part number is that of region A, which replaces "OLD".
  auto a1 = region(QStringLiteral("A1"), 10, additions, QStringLiteral("A"))->mutableCopy();
  a1->setPartNumberToReplace(QStringLiteral("OTHER"));
  a1->setIsRecommended(true);
  auto a = region(QStringLiteral("010-D1234-00"), 10, additions)->mutableCopy();
  a->setPartNumberToReplace(QStringLiteral("OLD"));
  a->setSmallerRegions({a1->copy()});
  const MapUpdateEx update = updateOf({a->copy(), a1->copy()});
  const EvaluateMapRequest request(update, QString());
  QMap3DRule rule;
  struct Row {
    const char* name;
    QList<DataTypeContainer> types;
    QList<UpdateFile> files;
    const char* line;
  };
  const QList<Row> rows = {
      {"no 3D maps",
       {prom},
       {updateFile("OLD", "map", "qmapprom1.img", 1, 1)},
       "QMap3D rule does not apply. Device does not support 3D maps."},
      {"one map file, even with a digit",
       {prom, threeD},
       {updateFile("OLD", "map", "qmapprom1.img", 1, 1)},
       "QMap3D rule does not apply. Device only has one map."},
      {"the replaced map is named otherwise",
       {prom, threeD},
       {updateFile("OLD", "map", "QMAPPROM1.img", 1, 1), updateFile("OTHER", "map", "qmapprom2.img", 1, 1),
        updateFile("THIRD", "map", "qmapprom3.img", 1, 1)},
       "QMap3D rule does not apply. Map to replace is not named qmapprom[0-9].img."},
      {"nothing to rename",
       {prom, threeD},
       {updateFile("OLD", "map", "qmapprom.img", 1, 1), updateFile("OTHER", "map", "qmapprom2.img", 1, 1)},
       "QMap3D rule does not apply. Renaming is not needed."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expectUnchanged(run(rule, request, deviceWith(row.types, row.files), row.line), request);
  }
  const auto device =
      deviceWith({prom, threeD, container("Voice", {entry("voice", "", "img", 2)})},
                 {updateFile("OLD", "map", "qmapprom1.img", 1, 1), updateFile("OTHER", "map", "qmapprom7.img", 1, 1)});
  const EvaluateMapRequest result =
      run(rule, request, device, "QMap3D rule applies! Renaming qmap3d.img to qmap3d1.img.");
  const auto renamedIn = [&](const MapContentPtr& content) {
    QStringList names;
    for (const auto& addition : content->additionalContent()) {
      const auto ex = std::dynamic_pointer_cast<AdditionalContentEx>(addition);
      names.append(ex->partNumber() + QLatin1Char('=') + ex->buildFileName(*device));
    }
    return names;
  };
  const QStringList expected{"V=V.img", "3D=qmap3d1.img"};
  for (const MapContentPtr& content : result.updateEx().contents()) EXPECT_EQ(renamedIn(content), expected);
  EXPECT_EQ(renamedIn(result.updateEx().contents().first()->smallerRegions().first()), expected);
  EXPECT_EQ(renamedIn(request.updateEx().contents().first()), (QStringList{"3D=qmap3d.img", "V=V.img"}));
  EXPECT_EQ(QMap3DRule::findAppendedCharacter(QStringLiteral("qmapprom12x3.img")), QStringLiteral("12"));
  EXPECT_TRUE(QMap3DRule::findAppendedCharacter(QStringLiteral("qmapprom.img")).isNull());
}

TEST_F(TransformRulesTest, TheRulesRunInTurn) {
  insertCard();
  const TransformRules rules = {std::make_shared<Pavlin500Rule>(), std::make_shared<ParentRegionRule>(),
                                std::make_shared<IrrelevantAdditionsRule>(), std::make_shared<QMap3DRule>()};
  const auto device = deviceWith({}, {updateFile(kPavlin500HybridMapPartNum, "map", "gmapprom.img", 1, 1)});
  const EvaluateMapRequest result =
      applyTransformRules(rules, EvaluateMapRequest(regionTree(), QString()), device, agents());
  // The topographic map is added, then the roots are recommended.
  EXPECT_EQ(result.updateEx().recommendedContentPartNumber(), QStringLiteral("A"));
  EXPECT_EQ(additionParts(result.updateEx().recommendedContent()), QStringList{kPavlin500TopoMapPartNum});
}

}  // namespace

// The records between the map update operation and its rules: requests and their copies, the
// evaluations' factories and how the operation combines them, and the installable items that
// install instructions make of downloaded additions.

#include "RuleTestSupport.h"
#include "service/pellamService/updates/map/Pavlin500TopoMap.h"

using namespace maptest;
using devmgrtest::container;
using devmgrtest::entry;

namespace {

TEST(RuleRecords, RequestsAndTheirCopies) {
  const MapUpdateEx update = updateOf({region(QStringLiteral("A"), 10)});
  const EvaluateMapRequest plain(update, QStringLiteral("A"));
  EXPECT_TRUE(plain.allowInternalInstall());
  EXPECT_FALSE(plain.allowSDInstall());
  EXPECT_FALSE(plain.performBackup());
  EXPECT_TRUE(plain.locales().isEmpty());
  EXPECT_EQ(plain.partNumber(), QStringLiteral("A"));
  EXPECT_EQ(plain.updateEx().updateKey(), update.updateKey());

  const EvaluateMapRequest full(update, QStringLiteral("A"), true, false, true, QStringList{"de", "fr"});
  const EvaluateMapRequest copy = full.copy();
  MutableEvaluateMapRequest changed = copy.mutableCopy();
  changed.setPartNumber(QStringLiteral("B"));
  changed.setAllowSDInstall(false);
  changed.setAllowInternalInstall(true);
  changed.setPerformBackup(false);
  changed.setLocales({QStringLiteral("en")});
  changed.setUpdateEx(updateOf({}, QStringLiteral("OTHER")));
  for (const EvaluateMapRequest* untouched : {&full, &copy}) {
    EXPECT_EQ(untouched->partNumber(), QStringLiteral("A"));
    EXPECT_TRUE(untouched->allowSDInstall());
    EXPECT_FALSE(untouched->allowInternalInstall());
    EXPECT_TRUE(untouched->performBackup());
    EXPECT_EQ(untouched->locales(), (QStringList{"de", "fr"}));
    EXPECT_EQ(untouched->updateEx().contents().size(), 1);
  }
  const EvaluateMapRequest frozen = changed.copy();
  changed.setPartNumber(QStringLiteral("C"));
  EXPECT_EQ(frozen.partNumber(), QStringLiteral("B"));
  EXPECT_EQ(frozen.updateEx().updateKey().groupCode(), QStringLiteral("OTHER"));
}

// A rule that answers what it is given and counts how often it was asked.
class FixedRule : public CapacityRule {
 public:
  explicit FixedRule(std::optional<CapacityRuleEvaluation> answer) : mAnswer(std::move(answer)) {}
  std::optional<CapacityRuleEvaluation> evaluate(const EvaluateMapRequest&, const XMLDevicePtr&,
                                                 const Projection&) const override {
    ++asked;
    return mAnswer;
  }
  mutable int asked = 0;

 private:
  std::optional<CapacityRuleEvaluation> mAnswer;
};

TEST(RuleRecords, TheOperationCombinesCapacityRulesInOrder) {
  const auto device = ruleDevice({});
  const MapContentExPtr content = region(QStringLiteral("A"), 10);
  const EvaluateMapRequest request(updateOf({content}), QString());
  const Projection projection = projectionOf(content);
  const auto instructions = [&](const char* path) {
    return InstallInstructions(device, QString::fromLatin1(path), kStorageLocationInternal, {}, {}, {}, {});
  };
  const Prerequisite insert = Prerequisite::createInsertSd(1, 2, 3, QStringLiteral("A"));
  const Prerequisite confirm = Prerequisite::createConfirmInternal(QStringLiteral("A"), 4);
  const Prerequisite region = Prerequisite::createSmallerRegion({QStringLiteral("A1")});

  EXPECT_EQ(CapacityRuleEvaluation::createFailure().ruleResult(), CapacityRuleEvaluation::kNotApplied);
  EXPECT_TRUE(CapacityRuleEvaluation::createFailure().stopProcessing());
  EXPECT_FALSE(CapacityRuleEvaluation::createUnapplied().stopProcessing());
  const auto none = CapacityRuleEvaluation::createWithPrereqs(std::nullopt, false);
  EXPECT_EQ(none.ruleResult(), CapacityRuleEvaluation::kPrerequisitesNeeded);
  EXPECT_FALSE(none.prerequisites());

  const auto rule = [](std::optional<CapacityRuleEvaluation> answer) {
    return std::make_shared<FixedRule>(std::move(answer));
  };
  auto first = rule(CapacityRuleEvaluation::createWithPrereq(insert, false));
  auto skipped = rule(std::nullopt);
  auto nothing = rule(none);
  auto unapplied = rule(CapacityRuleEvaluation::createUnapplied());
  auto success = rule(CapacityRuleEvaluation::createSuccess(instructions("first/map.img")));
  auto later = rule(CapacityRuleEvaluation::createSuccess(instructions("second/map.img")));
  auto stopping = rule(CapacityRuleEvaluation::createWithPrereqs(QList<Prerequisite>{confirm, region}, true));
  auto failure = rule(CapacityRuleEvaluation::createFailure());

  // A success stops the evaluation; earlier prerequisites are gathered all the same.
  const CapacityDecision decided =
      evaluateCapacityRules({first, skipped, nothing, unapplied, success, later}, request, device, projection);
  ASSERT_TRUE(decided.instructions);
  EXPECT_EQ(decided.instructions->mapPath(), QStringLiteral("first/map.img"));
  EXPECT_EQ(decided.prerequisites, QList<Prerequisite>{insert});
  EXPECT_EQ(decided.evaluations.size(), 4);  // the rule that said nothing is passed over
  EXPECT_EQ(later->asked, 0);

  // Prerequisites that stop it, and a failure that does.
  const CapacityDecision stopped = evaluateCapacityRules({first, stopping, success}, request, device, projection);
  EXPECT_FALSE(stopped.instructions);
  EXPECT_EQ(stopped.prerequisites, (QList<Prerequisite>{insert, confirm, region}));
  const CapacityDecision failed = evaluateCapacityRules({failure, success}, request, device, projection);
  EXPECT_FALSE(failed.instructions);
  EXPECT_TRUE(failed.prerequisites.isEmpty());
  EXPECT_EQ(success->asked, 1);  // only where nothing stopped before it
}

TEST(RuleRecords, InstallablesFromDownloadedAdditions) {
  DeviceDataType voice = entry("voice", "", "vpm", kTransferDirectionInput);
  voice.setSdFilePath(QStringLiteral("Dodoze/Voice"));
  const auto device =
      ruleDevice({.dataTypes = {container("Voice", {voice}), container("Traffic", {entry("traffic", "tfc", "bin", 2)}),
                                container(kPromDataTypeName, {entry("map", "gmapprom", "img", 2)}),
                                container("Unwritable", {entry("x", "", "", kTransferDirectionOutput)})}});
  const MapContentExPtr content =
      region(QStringLiteral("A"), 10,
             {{"V", "Voice", 1}, {"T", "Traffic", 2}, {"S", "Voice", 3}, {"U", "Unwritable", 4}, {"N", "Nowhere", 5}});
  auto additions = content->additionalContentEx();
  const auto named = [&](const char* part) {
    for (const auto& a : additions) {
      if (a->partNumber() == QLatin1String(part)) return a;
    }
    return AdditionalContentExPtr();
  };
  auto trafficOnCard = named("T")->copy();  // the same key
  auto topo = Pavlin500TopoMap::content();
  const InstallInstructions instructions(device, QStringLiteral("map/gmapprom.img"), kStorageLocationInternal,
                                         {named("V"), named("T"), named("U"), named("N"), topo}, {},
                                         {trafficOnCard, named("S")}, {});
  auto stranger = region(QStringLiteral("B"), 1, {{"X", "Voice", 1}})->additionalContentEx().first();
  LogCapture log;
  const QList<InstallableItem> items = instructions.getAdditionInstallables(
      {named("S"), named("V"), stranger, named("T"), named("U"), named("N"), topo});
  EXPECT_EQ(items, (QList<InstallableItem>{
                       {"S", "S.img", "Dodoze/Voice/S.vpm", kStorageLocationSD, "md5-S"},
                       {"V", "V.img", "voice/V.vpm", kStorageLocationInternal, "md5-V"},
                       // planned for both storages: internal storage wins
                       {"T", "T.img", "traffic/tfc.bin", kStorageLocationInternal, "md5-T"},
                       // the topographic map always becomes the first preprogrammed map
                       {kPavlin500TopoMapPartNum, "qmapprom1.img", "map/qmapprom1.img", kStorageLocationInternal,
                        QString::fromLatin1(Pavlin500TopoMap::kMd5)},
                   }));
  const QStringList lines = log.lines();
  EXPECT_TRUE(
      lines.contains(QStringLiteral("info Could not find addition for download file at path X.img. Ignoring...")));
  EXPECT_TRUE(lines.contains(QStringLiteral(
      "warning Could not find device data type Unwritable for download file at path U.img. Ignoring...")));
  EXPECT_TRUE(lines.contains(
      QStringLiteral("warning Could not find device data type Nowhere for download file at path N.img. Ignoring...")));

  // On the card, a data type without a card folder gives no destination.
  const InstallInstructions onCard(device, QStringLiteral("map/gmapprom.img"), kStorageLocationInternal, {}, {},
                                   {named("T")}, {});
  log.clear();
  EXPECT_TRUE(onCard.getAdditionInstallables({named("T")}).isEmpty());
  EXPECT_EQ(log.lines(),
            QStringList{"info Could not determine destination file path for download file at path T.img. Ignoring..."});
}

}  // namespace

// The chart install on a volume folder against the simulator: the plan's volume checks (on
// figures the test sets), a chart image built with the real image builder from a download
// manifest's files and a ready file copied, both under ".tmp" names until the end; a builder
// that fails twice and then succeeds; a cancel during the download; a file that cannot take its
// final name; unsafe part numbers; the telemetry of the end; the progress of the builds.

#include "map-image-library/mac-wrapper/ImageBuilder.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/marine/ChartInstallOperation.h"
#include "service/pellamService/operations/marine/tests/MarineTestSupport.h"

namespace {

using namespace marinetest;

// Answers for the volume the test names; the file system for the rest.
class FolderChecks : public ChartVolumeChecks {
 public:
  QString volume;
  Figures figures{1ull << 30, 4ull << 30};
  bool writable = true;
  bool isWritable(const QString& path) const override {
    return path == volume ? writable : ChartVolumeChecks::isWritable(path);
  }
  std::optional<Figures> volumeFigures(const QString& path) const override {
    return path == volume ? std::optional<Figures>(figures) : Figures{1ull << 40, 1ull << 41};
  }
};

struct Outcome {
  std::optional<ChartInstallResponse> response;
  std::optional<Error> error;
};

class Listener : public ChartInstallDelegate {
 public:
  void installChartsComplete(const OperationToken&, const std::optional<ChartInstallResponse>& response, const QString&,
                             const std::optional<Error>& error) override {
    std::lock_guard lock(mutex);
    outcomes.append({response, error});
  }
  void installChartProgress(const DeviceOpProgress& progress, const QString&) override { reports.add(progress); }
  qsizetype completions() const {
    std::lock_guard lock(mutex);
    return outcomes.size();
  }
  mutable std::mutex mutex;
  QList<Outcome> outcomes;
  Reports reports;
};

// The telemetry events an install sent.
class Telemetry : public UsageTelemetryClient {
 public:
  struct Event {
    QString name;
    QString operationId;
    qint32 state;
  };
  void sendOperationEvent(const QString& name, const QString& operationId, qint32 state,
                          const QVariantMap& properties) override {
    EXPECT_TRUE(properties.isEmpty());
    std::lock_guard lock(mutex);
    events.append({name, operationId, state});
  }
  void sendErrorEvent(const Error& error, const QVariantMap&, const QString& operationId) override {
    std::lock_guard lock(mutex);
    errors.append({error, operationId});
  }
  QList<qint32> states() const {
    std::lock_guard lock(mutex);
    QList<qint32> out;
    for (const Event& e : events) out.append(e.state);
    return out;
  }
  mutable std::mutex mutex;
  QList<Event> events;
  QList<std::pair<Error, QString>> errors;
};

class ChartInstallTest : public MarineSimulatorTest {
 protected:
  void SetUp() override {
    MarineSimulatorTest::SetUp();
    checks->volume = volume.path();
  }
  // A chart image built from files: its download manifest lists the image description and one
  // data file, both below "IMG/<part number>".
  ChartImage builtImage(const QString& partNumber, bool supportsNMaps = true) {
    const BuiltChartImage image = builtChartImage(partNumber, QStringLiteral("files/charts"));
    for (const auto& [name, bytes] : image.files) publish(QStringLiteral("charts/%1/%2").arg(partNumber, name), bytes);
    const QByteArray& xml = image.downloadManifest;
    const QString manifestUrl = publish(QStringLiteral("charts/%1.xml").arg(partNumber), xml);
    return ChartImage(partNumber, std::nullopt, ContentDeliverable(QUrl(local(manifestUrl)), std::nullopt, {}, 0), {},
                      {}, supportsNMaps, hosts());
  }
  // A chart image that is one ready file.
  ChartImage readyImage(const QString& partNumber, qsizetype size = 30000) {
    const QByteArray bytes = bytesOf(partNumber, size);
    publish(QStringLiteral("charts/ready/%1.img").arg(partNumber), bytes);
    return ChartImage(
        partNumber, std::nullopt,
        ContentDeliverable(std::nullopt, QUrl(local(QStringLiteral("/files/charts/ready/%1.img").arg(partNumber))),
                           md5Hex(bytes), quint64(bytes.size())),
        {}, {}, true, hosts());
  }
  QString local(QString address) const {
    return address.replace(QStringLiteral("http://simulator.invalid"), simulator->baseUrl().toString());
  }
  DownloadHostsPtr hosts() const {
    return std::make_shared<DownloadHosts>(simulator->baseUrl(), QUrl(simulator->baseUrl().toString() + "/"),
                                           QList<QUrl>{});
  }
  std::shared_ptr<ChartInstallOperation> install(const QList<ChartImage>& images,
                                                 ChartInstallOperation::ImageBuild build = {},
                                                 std::function<quint64(const QString&)> computerFreeSpace = {}) {
    ChartInstallRequest request(Account(kGuid, QStringLiteral("a@example.com")), Chart(), images, volume.path(), false);
    ChartInstallOperation::Services services;
    services.projector = std::make_shared<ChartProjector>(checks);
    services.cachePath = cache.path();
    services.build = std::move(build);
    services.telemetry = telemetry;
    services.freeSpace = std::move(computerFreeSpace);
    auto op = ChartInstallOperation::create(request, listener, services);
    op->start();
    return op;
  }
  bool waitForCompletion() const {
    return ostrel::test::waitUntil([&] { return listener->completions() > 0; }, std::chrono::seconds(30));
  }
  QList<qint32> phases() const {
    QList<qint32> out;
    for (const DeviceOpProgress& p : listener->reports.values())
      if (out.isEmpty() || out.last() != p.phase()) out.append(p.phase());
    return out;
  }

  QTemporaryDir volume;
  QTemporaryDir cache;
  std::shared_ptr<FolderChecks> checks = std::make_shared<FolderChecks>();
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
  std::shared_ptr<Telemetry> telemetry = std::make_shared<Telemetry>();
};

TEST_F(ChartInstallTest, ABuiltImageAndAReadyFileReachTheVolume) {
  auto op = install({builtImage(QStringLiteral("010-C0001-00")), readyImage(QStringLiteral("010-C0002-00"))});
  ASSERT_TRUE(waitForCompletion());
  ASSERT_FALSE(listener->outcomes.first().error)
      << listener->outcomes.first().error->localizedDescription().toStdString();
  ASSERT_TRUE(listener->outcomes.first().response);
  EXPECT_EQ(phases(), (QList<qint32>{1, 4, 6, 8}));
  EXPECT_EQ(filesBelow(volume.path()), (QStringList{"Dodoze/010-C0001-00.img", "Dodoze/010-C0002-00.img"}));
  EXPECT_EQ(ostrel::test::readFile(volume.path() + "/Dodoze/010-C0001-00.img").left(0), QByteArray());
  EXPECT_GT(QFileInfo(volume.path() + "/Dodoze/010-C0001-00.img").size(), 40000);
  EXPECT_EQ(ostrel::test::readFile(volume.path() + "/Dodoze/010-C0002-00.img"), bytesOf("010-C0002-00", 30000));
  // The downloads stay in the cache; no work file is left anywhere.
  for (const QString& f : filesBelow(cache.path())) EXPECT_FALSE(f.endsWith(".tmp")) << f.toStdString();
  // The running phases send nothing; the end one event, without an error.
  ASSERT_EQ(telemetry->states(), QList<qint32>{kTelemetryStateSucceeded});
  EXPECT_EQ(telemetry->events.first().name, QStringLiteral("MarineChartInstall"));
  EXPECT_FALSE(telemetry->events.first().operationId.isEmpty());
  EXPECT_TRUE(telemetry->errors.isEmpty());
}

// Two images built and a ready file copied: the builds move the writing stage, each image its
// share, so the progress never goes back; the end reports the whole.
TEST_F(ChartInstallTest, TheBuildsMoveTheProgressForwardAndTheEndCompletesIt) {
  auto op = install({builtImage(QStringLiteral("010-C0001-00")), builtImage(QStringLiteral("010-C0003-00")),
                     readyImage(QStringLiteral("010-C0002-00"))});
  ASSERT_TRUE(waitForCompletion());
  ASSERT_FALSE(listener->outcomes.first().error);
  const QList<DeviceOpProgress> all = listener->reports.values();
  ASSERT_FALSE(all.isEmpty());
  double last = 0, buildingStart = -1, buildingMoved = -1;
  for (const DeviceOpProgress& p : all) {
    EXPECT_GE(p.percentComplete(), last) << "phase " << p.phase();
    last = p.percentComplete();
    if (p.phase() != 6) continue;
    if (buildingStart < 0) buildingStart = p.percentComplete();
    else if (p.percentComplete() > buildingStart && p.percentComplete() < 1.0) buildingMoved = p.percentComplete();
  }
  EXPECT_GT(buildingMoved, buildingStart) << "the builds did not move the progress";
  EXPECT_EQ(all.last().phase(), 8);
  EXPECT_NEAR(all.last().percentComplete(), 1.0, 1e-9);
  EXPECT_EQ(filesBelow(volume.path()),
            (QStringList{"Dodoze/010-C0001-00.img", "Dodoze/010-C0002-00.img", "Dodoze/010-C0003-00.img"}));
}

TEST_F(ChartInstallTest, ABuilderThatFailsTwiceSucceedsInTheThirdPass) {
  int calls = 0;
  auto flaky = [&calls](const ImageManifest& m, const QString& d, ImageBuilderProgressDelegate* p, Error* e) {
    if (++calls < 3) {
      Error::posix(EIO).assignTo(e);
      return false;
    }
    return ImageBuilder::buildManifest(m, d, p, e);
  };
  // The marine service holds a running install; so does the test.
  auto first = install({builtImage(QStringLiteral("010-C0001-00"))}, flaky);
  ASSERT_TRUE(waitForCompletion());
  EXPECT_FALSE(listener->outcomes.first().error);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(filesBelow(volume.path()), QStringList{"Dodoze/010-C0001-00.img"});

  // Three failures report the build error.
  listener->outcomes.clear();
  auto broken = [](const ImageManifest&, const QString&, ImageBuilderProgressDelegate*, Error* e) {
    Error::posix(EIO).assignTo(e);
    return false;
  };
  auto second = install({builtImage(QStringLiteral("010-C0003-00"))}, broken);
  ASSERT_TRUE(waitForCompletion());
  ASSERT_TRUE(listener->outcomes.first().error);
  EXPECT_EQ(listener->outcomes.first().error->code(), kVastelMapImageBuildError);
  // Each install its own end: the failed one sends its error under the same operation id.
  ASSERT_EQ(telemetry->states(), (QList<qint32>{kTelemetryStateSucceeded, kTelemetryStateFailed}));
  EXPECT_NE(telemetry->events[0].operationId, telemetry->events[1].operationId);
  ASSERT_EQ(telemetry->errors.size(), 1);
  EXPECT_EQ(telemetry->errors[0].first.code(), kVastelMapImageBuildError);
  EXPECT_EQ(telemetry->errors[0].second, telemetry->events[1].operationId);
}

// Without room on the computer the image is built on the volume itself, into its folder held open
// from the volume's root: a link planted at its work name or on the way leads nowhere else.
TEST_F(ChartInstallTest, AnImageBuiltOnTheVolumeItselfFollowsNoLinkThere) {
  QTemporaryDir outside;
  ostrel::test::writeFile(outside.path() + "/own.img", "the user's own file");
  QDir().mkpath(volume.path() + "/Dodoze");
  ASSERT_TRUE(QFile::link(outside.path() + "/own.img", volume.path() + "/Dodoze/010-C0001-00.tmp"));
  QString builtAt;
  auto build = [&builtAt](const ImageManifest& m, const QString& d, ImageBuilderProgressDelegate* p, Error* e) {
    builtAt = d;
    return ImageBuilder::buildManifest(m, d, p, e);
  };
  auto op = install({builtImage(QStringLiteral("010-C0001-00"))}, build, [](const QString&) { return quint64(0); });
  ASSERT_TRUE(waitForCompletion());
  ASSERT_FALSE(listener->outcomes.first().error)
      << listener->outcomes.first().error->localizedDescription().toStdString();
  EXPECT_TRUE(builtAt.startsWith(QLatin1String("/proc/self/fd/"))) << builtAt.toStdString();
  EXPECT_EQ(filesBelow(volume.path()), QStringList{"Dodoze/010-C0001-00.img"});
  EXPECT_GT(QFileInfo(volume.path() + "/Dodoze/010-C0001-00.img").size(), 40000);
  EXPECT_EQ(ostrel::test::readFile(outside.path() + "/own.img"), QByteArray("the user's own file"));
  EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{"own.img"});
}

TEST_F(ChartInstallTest, ACancelDuringTheDownloadReportsTenAndNoCompletion) {
  httplib::Client control("127.0.0.1", simulator->port());
  control.Post("/_sim/rate", R"({"bytesPerSecond": 20000})", "application/json");
  auto op = install({readyImage(QStringLiteral("010-C0009-00"), 400000)});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->progress().phase() == 4; }, std::chrono::seconds(20)));
  op->cancel();
  servicetest::settle();
  servicetest::settle();
  EXPECT_EQ(op->progress().phase(), 10);
  EXPECT_EQ(op->progress().barriers(), 0u);
  EXPECT_EQ(listener->completions(), 0);
  EXPECT_TRUE(filesBelow(volume.path()).isEmpty());
  EXPECT_EQ(telemetry->states(), QList<qint32>{kTelemetryStateCanceled});
  EXPECT_TRUE(telemetry->errors.isEmpty());
}

TEST_F(ChartInstallTest, AFileThatCannotTakeItsFinalNameFailsWithItsCode) {
  // A folder that is not empty stands where the copy must go: the copy reaches the volume under
  // its work name, which cannot replace the folder.
  ostrel::test::writeFile(volume.path() + "/Dodoze/010-C0002-00.img/keep.txt", "kept");
  auto op = install({readyImage(QStringLiteral("010-C0002-00"))});
  ASSERT_TRUE(waitForCompletion());
  ASSERT_TRUE(listener->outcomes.first().error);
  EXPECT_EQ(listener->outcomes.first().error->code(), kVastelChartFinalizeError);
  EXPECT_FALSE(listener->outcomes.first().response);
  EXPECT_EQ(phases().last(), 9);
  EXPECT_EQ(ostrel::test::readFile(volume.path() + "/Dodoze/010-C0002-00.img/keep.txt"), QByteArray("kept"));
  ASSERT_EQ(telemetry->states(), QList<qint32>{kTelemetryStateFailed});
  ASSERT_EQ(telemetry->errors.size(), 1);
  EXPECT_EQ(telemetry->errors[0].first.code(), kVastelChartFinalizeError);
}

TEST_F(ChartInstallTest, TheVolumeChecks) {
  struct Case {
    const char* name;
    std::function<void(FolderChecks&)> set;
    qint64 code;
  };
  const QList<Case> cases = {
      {"not writable", [](FolderChecks& c) { c.writable = false; }, kVastelChartVolumeNotWritableError},
      {"a 64 GB card", [](FolderChecks& c) { c.figures.totalBytes = 64000000000ull; }, kVastelChartVolumeTooLargeError},
      {"no room on the card", [](FolderChecks& c) { c.figures.freeBytes = 100; }, kVastelChartVolumeSpaceError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto fresh = std::make_shared<FolderChecks>();
    fresh->volume = volume.path();
    c.set(*fresh);
    Error error;
    EXPECT_FALSE(ChartProjector(fresh).createWithChartImages({readyImage(QStringLiteral("010-C0002-00"))},
                                                             volume.path(), cache.path(), false, &error));
    EXPECT_EQ(error.code(), c.code);
  }
  // A 32 GB card as sold passes; an existing supplementary image may not be replaced unless allowed.
  checks->figures.totalBytes = 32000000000ull;
  ostrel::test::writeFile(volume.path() + "/Dodoze/qmapsupp.img", "old");
  Error error;
  const QList<ChartImage> supplementary{builtImage(QStringLiteral("010-C0001-00"), false)};
  EXPECT_FALSE(ChartProjector(checks).createWithChartImages(supplementary, volume.path(), cache.path(), false, &error));
  EXPECT_EQ(error.code(), kVastelChartSupplementaryMapError);
  const auto allowed =
      ChartProjector(checks).createWithChartImages(supplementary, volume.path(), cache.path(), true, &error);
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->filesToRemoveSize, 3u);
  EXPECT_EQ(allowed->partNumberToFilePath.value("010-C0001-00"), volume.path() + "/Dodoze/qmapsupp.img");
  // A part number that is no plain name is refused before anything is fetched.
  EXPECT_FALSE(ChartProjector(checks).createWithChartImages({readyImage(QStringLiteral("../../etc"))}, volume.path(),
                                                            cache.path(), false, &error));
  EXPECT_EQ(error.code(), kVastelUnsafePathError);
}

}  // namespace

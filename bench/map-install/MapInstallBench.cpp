// One map update of a 1 GiB map that comes as one build manifest, from the simulator on
// loopback to the sample navigator on a folder volume:
//   ours   one process: the map update operation (MapUpdateOperation): the download manifest
//          read, the build manifest and the map's data file downloaded into the update's folder
//          of the map cache (the data file checked against its MD5), the map image built from
//          them by the image builder, its size checked, then copied to the navigator's map file
//          by the mass-storage agent, the install recorded and the built image deleted
//   peer   one shell doing the same steps with standard tools: `curl -o` of both files into a
//          folder, `md5sum` of the data file, `cp` of it into the folder as the built image,
//          then `cp` of that to the navigator's map file (the peer builds no image container:
//          a plain copy stands for the build)
// Both run as whole processes, interleaved in a new random order each round, from the same start
// (empty cache and download folder, the navigator's own map file, `sync` before each run). The
// bench prints min/median/max seconds of each, our throughput as a share of the peer's (goal:
// at least 85 %) and the peak memory of our process above its idle size (goal: under 64 MiB).
// Our time is the update inside our process, from its start to its end.
//
// `map_install_bench --run VOLUME BASE SIZE BUILT` runs our side once and prints
// "rss-growth-kib N" and "update-ns N". MAP_INSTALL_BENCH_ROUNDS (5) rounds,
// MAP_INSTALL_BENCH_SIZE bytes of map data (1073741824); the files live in a temporary folder
// (TMPDIR decides where).

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "bench/support/BenchSupport.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"
#include "map-image-library/mac-wrapper/ImageManifest.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/operations/map/MapUpdateOperation.h"
#include "tools/devices/SampleNavigator.h"
#include "tools/simulator/GeneratedContent.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

constexpr quint64 kSeed = 913;
constexpr char kPart[] = "010-D1234-01";

class FreeSleep : public SleepInhibitor {
 public:
  std::unique_ptr<SleepLock> acquire(const QString&, const QString&) override { return std::make_unique<SleepLock>(); }
};

QString dataUrl(const QString& base, quint64 size) {
  return QStringLiteral("%1/downloads/-/%2/%3/data.bin").arg(base).arg(size).arg(kSeed);
}

QByteArray buildManifest() {
  return QStringLiteral(
             "<Manifest><Image Name=\"gmapprom.img\" VolumeLabel=\"Map\" PartNumber=\"%1\" "
             "Version=\"1.0\"/><File RelativePath=\"data.bin\"/></Manifest>")
      .arg(QLatin1String(kPart))
      .toUtf8();
}

// The hexadecimal MD5 of the generated data file, computed as the simulator makes it.
QString md5Of(quint64 size) {
  simulator::GeneratedContent content(kSeed, 0);
  QCryptographicHash hash(QCryptographicHash::Md5);
  QByteArray block(1 << 20, Qt::Uninitialized);
  for (quint64 at = 0; at < size; at += quint64(block.size())) {
    const auto n = size_t(std::min<quint64>(quint64(block.size()), size - at));
    content.fill(at, block.data(), n);
    hash.addData(QByteArrayView(block.constData(), qsizetype(n)));
  }
  return QString::fromLatin1(hash.result().toHex());
}

// The fixtures the simulator serves: the build manifest and the download manifest of both files.
void writeFixtures(const QString& folder, const QString& base, quint64 size) {
  QDir().mkpath(folder + QStringLiteral("/img"));
  const QByteArray manifest = buildManifest();
  QFile out(folder + QStringLiteral("/img/manifest.xml"));
  out.open(QIODevice::WriteOnly);
  out.write(manifest);
  out.close();
  const QString xml =
      QStringLiteral(
          "<DownloadManifest><File><RelativeUrl>files/img/manifest.xml</RelativeUrl><RelativeDLPath>IMG/%1"
          "</RelativeDLPath><MD5>%2</MD5><Size>1</Size></File><File><SourceUrl>%3</SourceUrl><RelativeDLPath>IMG/%1"
          "</RelativeDLPath><MD5>%4</MD5><Size>%5</Size></File></DownloadManifest>")
          .arg(QLatin1String(kPart),
               QString::fromLatin1(QCryptographicHash::hash(manifest, QCryptographicHash::Md5).toHex()),
               dataUrl(base, size), md5Of(size))
          .arg(size / 1024);
  QFile download(folder + QStringLiteral("/download.xml"));
  download.open(QIODevice::WriteOnly);
  download.write(xml.toUtf8());
}

int runOnce(const QString& volume, const QString& base, quint64 built) {
  const auto home = bench_support::usePrivateHome();
  if (qEnvironmentVariableIsEmpty("MAP_INSTALL_BENCH_LOG")) dlog::setMask(dlog::Error);
  OperationEnvironment::setSleepInhibitor(std::make_shared<FreeSleep>());
  const MountPointPtr mountPoint = MassStorageMountPoint::create(volumeUrlForPath(volume));
  Error error;
  StandardReaderFactory factory;
  const DeviceReaderPtr reader = factory.readerForMountPoint(mountPoint, &error);
  if (!reader) {
    std::fprintf(stderr, "the navigator does not read\n");
    return 1;
  }
  auto device = XMLDevice::initWithDevice(DodozeDevice::initWithReader(*reader, mountPoint));
  device->setCapabilities(Capabilities(kMarketSegmentAutomotive, false, kMountTypeMassStorage));
  const QByteArray host = base.toUtf8() + "/";
  const QJsonObject details =
      QJsonDocument::fromJson(R"({"DownloadHosts":{"BackgroundPrimaryHost":")" + host +
                              R"(","ForegroundPrimaryHost":")" + host + R"("},"AvailableContents":[{"PartNumber":")" +
                              QByteArray(kPart) +
                              R"(","DisplayName":"North America","ContentType":"PreProgrammedMaps",)"
                              R"("Urls":[{"Type":2,"Url":"files/download.xml","Size":)" +
                              QByteArray::number(built) + "}]}]}")
          .object();
  const auto info = GeneralMapUpdateInfo::fromJson(QJsonObject{
      {"PartNumber", "010-D1234-00"}, {"ProductGroup", "CNNA"}, {"MajorVersion", 2026}, {"MinorVersion", 10}});
  const auto update = MapUpdateEx::mapUpdate(details, info, nullptr);
  if (!update) {
    std::fprintf(stderr, "the update does not read\n");
    return 1;
  }
  MapUpdateOperation::Services services;
  const qint64 idle = bench_support::peakResidentKiB();
  auto op = MapUpdateOperation::createOperationWithRequest(
      MapOperationRequest(device, *update, {}, false, nullptr, std::nullopt, {}, true), services);
  const qint64 updateNs = bench_support::runToEnd(*op);
  if (op->progress().phase() != kPhaseSucceeded) {
    std::fprintf(stderr, "update failed: %s\n",
                 op->progress().info().error.value_or(Error()).message().toUtf8().constData());
    return 1;
  }
  if (quint64(QFileInfo(volume + QStringLiteral("/map/gmapprom.img")).size()) != built) {
    std::fprintf(stderr, "the map is missing on the device\n");
    return 1;
  }
  bench_support::printOurFigures(idle, updateNs);
  return 0;
}

// The peer: both files fetched by curl, the data checked by md5sum, copied as the build, then
// copied to the device.
double peerSeconds(const QString& base, quint64 size, const QString& downloads, const QString& volume) {
  const QString script = QStringLiteral(
                             "set -e\ncurl -s --fail -o '%1/manifest.xml' '%2/files/img/manifest.xml'\n"
                             "curl -s --fail -o '%1/data.bin' '%3'\nmd5sum '%1/data.bin' >/dev/null\n"
                             "cp '%1/data.bin' '%1/gmapprom.img'\ncp '%1/gmapprom.img' '%4/map/gmapprom.img'\n")
                             .arg(downloads, base, dataUrl(base, size), volume);
  return bench_support::shellSeconds(script);
}

// The size the image builder gives the map: one build of the data in a scratch folder.
quint64 builtSize(const QString& base, quint64 size, const QString& scratch) {
  bench_support::emptyFolder(scratch);
  QFile manifest(scratch + QStringLiteral("/manifest.xml"));
  manifest.open(QIODevice::WriteOnly);
  manifest.write(buildManifest());
  manifest.close();
  QProcess::execute(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                             scratch + QStringLiteral("/data.bin"), dataUrl(base, size)});
  const auto read = ImageManifest::withContentsOfFile(scratch + QStringLiteral("/manifest.xml"));
  quint64 built = 0;
  if (read && ImageBuilder::buildManifest(*read))
    built = quint64(QFileInfo(scratch + QStringLiteral("/gmapprom.img")).size());
  QDir(scratch).removeRecursively();
  return built;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 6 && args.at(1) == QLatin1String("--run")) {
    return runOnce(args.at(2), args.at(3), args.at(5).toULongLong());
  }
  dlog::setMask(dlog::Error);
  const int rounds = std::max(1, qEnvironmentVariableIntValue("MAP_INSTALL_BENCH_ROUNDS") ?: 5);
  const quint64 size = qEnvironmentVariableIsSet("MAP_INSTALL_BENCH_SIZE")
                           ? qgetenv("MAP_INSTALL_BENCH_SIZE").toULongLong()
                           : quint64(1) << 30;
  QTemporaryDir dir;
  const QString fixtures = dir.path() + QStringLiteral("/fixtures");
  QDir().mkpath(fixtures);
  QProcess sim;
  const QString base = bench_support::startSimulator(sim, fixtures);
  if (base.isEmpty()) return 1;
  writeFixtures(fixtures, base, size);
  const QString volume = dir.path() + QStringLiteral("/volume");
  const QString downloads = dir.path() + QStringLiteral("/downloads");
  const quint64 built = builtSize(base, size, dir.path() + QStringLiteral("/scratch"));
  if (!built) {
    std::fprintf(stderr, "the reference image could not be built\n");
    return 1;
  }

  QList<double> ours, peer, rssMiB;
  const bool ran = bench_support::interleave(rounds, [&](bool oursTurn) {
    bench_support::emptyFolder(volume);
    bench_support::emptyFolder(downloads);
    sample_navigator::writeDeviceFolder(volume);
    QProcess::execute(QStringLiteral("sync"), {});
    if (!oursTurn) {
      peer.append(peerSeconds(base, size, downloads, volume));
      return true;
    }
    return bench_support::runOurSide(
        args.at(0), {QStringLiteral("--run"), volume, base, QString::number(size), QString::number(built)}, &ours,
        &rssMiB);
  });
  if (!ran) return 1;
  bench_support::emptyFolder(volume);
  bench_support::emptyFolder(downloads);
  sim.kill();
  sim.waitForFinished();
  std::printf("map install: one %llu-byte map from a build manifest, %d rounds\n",
              static_cast<unsigned long long>(size), rounds);
  std::printf("  ours (update, in process)          %s s\n", bench_support::spread(ours).toUtf8().constData());
  std::printf("  peer (curl, md5sum, cp, cp)        %s s\n", bench_support::spread(peer).toUtf8().constData());
  const double share = bench_support::median(peer) / bench_support::median(ours);
  std::printf("  our throughput / peer's (median)   %.0f %%  (goal >= 85 %%)\n", share * 100);
  std::printf("  peak memory above idle             %s MiB  (goal < 64)\n",
              bench_support::spread(rssMiB).toUtf8().constData());
  return 0;
}

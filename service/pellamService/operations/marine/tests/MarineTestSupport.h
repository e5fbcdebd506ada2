#pragma once
// The marine operation tests' pieces: the simulator on a fixtures folder of the test's own (the
// web answers, packages, manifests and tiles a test publishes under it), the customer's stored
// sign-in, zip archives made with minizip (links and hostile names included), a chart manifest
// built into bytes, and the progress reports an operation sends.

#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/util/NonVol.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/marine/ChartManifestDatabase.h"
#include "service/pellamService/services/tests/ServiceTestSupport.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <zip.h>

namespace marinetest {

inline const QString kGuid = QStringLiteral("C0FFEE00-0000-4000-8000-0000000000AB");

inline QString md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
inline QString md5Base64(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
}
// Bytes that differ from file to file.
inline QByteArray bytesOf(const QString& seed, qsizetype size) {
  QByteArray out;
  while (out.size() < size)
    out += QCryptographicHash::hash(seed.toUtf8() + QByteArray::number(out.size()), QCryptographicHash::Sha256);
  return out.left(size);
}

struct ZipEntry {
  QString name;
  QByteArray data;
  bool link = false;  // a symbolic link whose target is `data`
};

// A zip archive of the entries, in order.
inline QByteArray makeZip(const QList<ZipEntry>& entries) {
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.path() + QStringLiteral("/a.zip"));
  zipFile zip = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
  for (const ZipEntry& e : entries) {
    zip_fileinfo info{};
    info.external_fa = quint32((e.link ? (S_IFLNK | 0777) : (S_IFREG | 0644))) << 16;
    const QByteArray name = e.name.toUtf8();
    zipOpenNewFileInZip4(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0, -MAX_WBITS,
                         DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0);
    zipWriteInFileInZip(zip, e.data.constData(), unsigned(e.data.size()));
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  return ostrel::test::readFile(QFile::decodeName(path));
}

// A chart manifest file holding the rows, as bytes.
inline QByteArray manifestBytes(const QList<MapTile>& rows) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/manifest.db");
  {
    auto db = ChartManifestDatabase::createMapTileDb(path);
    EXPECT_TRUE(db && db->insertTiles(rows));
  }
  return ostrel::test::readFile(path);
}

inline MapTile tile(qint64 mapId, const QString& name, qint64 creationDay, qint64 size, const QString& md5 = {}) {
  MapTile t;
  t.mapId = mapId;
  t.fileName = name;
  t.creationDay = creationDay;
  t.fileSize = size;
  t.md5 = md5;
  return t;
}

// True when this process holds a file open whose path holds `part`.
inline bool processHoldsOpen(const QString& part) {
  QDirIterator fds(QStringLiteral("/proc/self/fd"), QDir::System | QDir::NoDotAndDotDot);
  while (fds.hasNext()) {
    const QString target = QFileInfo(fds.next()).symLinkTarget();
    if (target.contains(part)) return true;
  }
  return false;
}

// Every file below a folder, relative to it.
inline QStringList filesBelow(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
  out.sort();
  return out;
}

// The progress reports an operation sent, from any thread.
class Reports {
 public:
  void add(const DeviceOpProgress& p) {
    std::lock_guard lock(mMutex);
    mValues.append(p);
  }
  QList<DeviceOpProgress> values() const {
    std::lock_guard lock(mMutex);
    return mValues;
  }
  void clear() {
    std::lock_guard lock(mMutex);
    mValues.clear();
  }

 private:
  mutable std::mutex mMutex;
  QList<DeviceOpProgress> mValues;
};

class MarineSimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
    platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("7.1.2"),
                              QStringLiteral("7120"));
    simulator = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    ASSERT_TRUE(simulator->isRunning());
    simulator->writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    const ServicesOAuthInfo info = ServicesOAuthInfo::initWithJsonResponse(
        QJsonObject{{"access_token", "access-1"}, {"token_type", "Bearer"}, {"expires_in", 3600}});
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(info, kGuid, nullptr));
  }
  void TearDown() override {
    servicetest::settle();
    simulator.reset();
    ServerUtil::resetOverrides();
  }

  // Serves the bytes at /files/<relative> (the fixture file <relative>); the address the answers
  // name it by.
  QString publish(const QString& relative, const QByteArray& bytes) const {
    ostrel::test::writeFile(fixtures.path() + QLatin1Char('/') + relative, bytes);
    return QStringLiteral("http://simulator.invalid/files/") + relative;
  }
  void answer(const QString& fixture, const QJsonDocument& json) const {
    ostrel::test::writeFile(fixtures.path() + QLatin1Char('/') + fixture, json.toJson());
  }
  // The paths the simulator was asked for, in order.
  QStringList askedPaths() const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get("/_sim/requests");
    QStringList out;
    if (!res) return out;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array())
      out.append(v.toObject().value("path").toString());
    return out;
  }
  int askedUnder(const QString& prefix) const {
    int n = 0;
    for (const QString& p : askedPaths()) n += p.startsWith(prefix) ? 1 : 0;
    return n;
  }

  QTemporaryDir fixtures;
  std::unique_ptr<ostrel::test::Simulator> simulator;
  Reports reports;
};

// The phases of the reports, in order.
inline QList<qint32> phasesOf(const QList<DeviceOpProgress>& reports) {
  QList<qint32> out;
  for (const DeviceOpProgress& p : reports) out.append(p.phase());
  return out;
}

inline bool ended(const QList<DeviceOpProgress>& reports) {
  return !reports.isEmpty() && (reports.last().phase() == 8 || reports.last().phase() == 9);
}

}  // namespace marinetest

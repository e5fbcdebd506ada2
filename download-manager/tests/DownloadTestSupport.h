#pragma once
// Shared pieces of the download tests: file records for the simulator's generated files,
// their MD5s, the simulator's request log, and a listener that records what it hears.

#include "TestFile.h"
#include "download-manager/DownloadManager/DownloadManager.h"
#include "platform/Crypto.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/simulator/GeneratedContent.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <mutex>
#include <pthread.h>

namespace dltest {

// The MD5 of a generated file as the simulator serves it.
inline QString generatedMd5(quint64 size, quint64 seed, quint64 version = 0) {
  simulator::GeneratedContent content(seed, version);
  platform::Digest digest(platform::Digest::Algorithm::MD5);
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (quint64 offset = 0; offset < size;) {
    const auto n = std::min<quint64>(quint64(buffer.size()), size - offset);
    content.fill(offset, buffer.data(), size_t(n));
    digest.update(buffer.constData(), qsizetype(n));
    offset += n;
  }
  return platform::toHex(digest.finish());
}

// "/downloads/<faults>/<size>/<seed>/<name>"
inline QString downloadPath(const QString& faults, quint64 size, quint64 seed, const QString& name) {
  return QStringLiteral("/downloads/%1/%2/%3/%4").arg(faults).arg(size).arg(seed).arg(name);
}

// A record of a generated file; md5 empty: the right one.
inline std::shared_ptr<TestFile> generatedFile(const ostrel::test::Simulator& sim, const QString& faults, quint64 size,
                                               quint64 seed, const QString& relativePath, QString md5 = {}) {
  if (md5.isNull()) md5 = generatedMd5(size, seed);
  const QString name = relativePath.section(QLatin1Char('/'), -1);
  return std::make_shared<TestFile>(sim.url(downloadPath(faults, size, seed, name)), relativePath, md5, size / 1024);
}

struct LoggedRequest {
  quint64 number = 0;
  quint64 sequence = 0;
  QString target;
  int port = 0;
  QString range;
  QString ifRange;
  int status = 0;
  quint64 sent = 0;
  bool resent = false;  // the simulator took it for Qt's own copy of the request before
};

// The requests the simulator saw for a download path.
inline QList<LoggedRequest> requestLog(const ostrel::test::Simulator& sim, const QString& path) {
  QNetworkAccessManager manager;
  QString logPath = path;
  logPath.replace(QStringLiteral("/downloads/"), QStringLiteral("/downloads-log/"));
  QNetworkReply* reply = manager.get(QNetworkRequest(sim.url(logPath)));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const auto array = QJsonDocument::fromJson(reply->readAll()).array();
  delete reply;
  QList<LoggedRequest> out;
  for (const auto& value : array) {
    const QJsonObject o = value.toObject();
    out.append({quint64(o.value(QStringLiteral("number")).toInteger()),
                quint64(o.value(QStringLiteral("sequence")).toInteger()), o.value(QStringLiteral("target")).toString(),
                o.value(QStringLiteral("port")).toInt(), o.value(QStringLiteral("range")).toString(),
                o.value(QStringLiteral("ifRange")).toString(), o.value(QStringLiteral("status")).toInt(),
                quint64(o.value(QStringLiteral("sent")).toInteger()), o.value(QStringLiteral("resent")).toBool()});
  }
  return out;
}

// The requests the download asked for: all but those the simulator took for a copy that an HTTP
// layer sends again by itself after a cut. The download's transfers make no such copy (a request
// goes again only on a new connection when a kept one was closed before it was read), so every
// request counts, one whose answer was refused at its head before any of its body was sent too.
inline QList<LoggedRequest> answered(const QList<LoggedRequest>& log) {
  QList<LoggedRequest> out;
  for (const auto& r : log) {
    if (!r.resent) out.append(r);
  }
  return out;
}

// The log as text, for failure messages.
inline std::string describe(const QList<LoggedRequest>& log) {
  std::string out;
  for (const auto& r : log) {
    out += QStringLiteral("#%1 status %2 range '%3' if-range '%4' sent %5%6\n")
               .arg(r.number)
               .arg(r.status)
               .arg(r.range, r.ifRange)
               .arg(r.sent)
               .arg(r.resent ? QStringLiteral(" (resent)") : QString())
               .toStdString();
  }
  return out;
}

inline QList<LoggedRequest> requestLog(const ostrel::test::Simulator& sim, const FileInfo& file) {
  return requestLog(sim, file.sourceUrl().path());
}

// The name of the calling thread as the system keeps it (at most 15 characters on Linux).
inline QString currentThreadName() {
  char buffer[32] = {};
  pthread_getname_np(pthread_self(), buffer, sizeof buffer);
  return QString::fromLatin1(buffer);
}

// Records every event of the download manager, with the thread it came on.
class Recorder : public DownloadManagerDelegate {
 public:
  enum Kind { Progress, Ended, Failed, Cancelled };
  struct Event {
    Kind kind;
    QString key;
    FileInfoPtr info;
    quint64 bytes = 0;
    Error error;
    QString thread = currentThreadName();
  };

  void downloadProgress(const QString& key, const FileInfoPtr& info, quint64 bytes) override {
    add({Progress, key, info, bytes, {}});
  }
  void downloadEnded(const QString& key, const FileInfoPtr& info) override { add({Ended, key, info, 0, {}}); }
  void download(const QString& key, const FileInfoPtr& info, const Error& error) override {
    add({Failed, key, info, 0, error});
  }
  void downloadCancelled(const QString& key, const FileInfoPtr& info) override { add({Cancelled, key, info, 0, {}}); }

  QList<Event> events() const {
    std::lock_guard lock(mMutex);
    return mEvents;
  }
  // The end of the operation with that key (ended, failed or cancelled), if it came.
  std::optional<Event> end(const QString& key) const {
    std::lock_guard lock(mMutex);
    for (const auto& e : mEvents) {
      if (e.key == key && e.kind != Progress) return e;
    }
    return std::nullopt;
  }
  std::optional<Event> waitForEnd(const QString& key,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    ostrel::test::waitUntil([&] { return end(key).has_value(); }, timeout);
    return end(key);
  }
  int endCount(const QString& key) const {
    std::lock_guard lock(mMutex);
    int n = 0;
    for (const auto& e : mEvents) n += (e.key == key && e.kind != Progress) ? 1 : 0;
    return n;
  }
  quint64 lastProgress(const QString& key) const {
    std::lock_guard lock(mMutex);
    quint64 bytes = 0;
    for (const auto& e : mEvents) {
      if (e.key == key && e.kind == Progress) bytes = e.bytes;
    }
    return bytes;
  }
  // The progress events of the operation with that key, in order.
  QList<quint64> progress(const QString& key) const {
    std::lock_guard lock(mMutex);
    QList<quint64> out;
    for (const auto& e : mEvents) {
      if (e.key == key && e.kind == Progress) out.append(e.bytes);
    }
    return out;
  }
  // The threads the events came on, each named once.
  QSet<QString> threads() const {
    std::lock_guard lock(mMutex);
    QSet<QString> out;
    for (const auto& e : mEvents) out.insert(e.thread);
    return out;
  }
  std::optional<quint64> firstProgress(const QString& key) const {
    std::lock_guard lock(mMutex);
    for (const auto& e : mEvents) {
      if (e.key == key && e.kind == Progress) return e.bytes;
    }
    return std::nullopt;
  }

 private:
  void add(Event e) {
    std::lock_guard lock(mMutex);
    mEvents.append(std::move(e));
  }
  mutable std::mutex mMutex;
  QList<Event> mEvents;
};

// Options that keep the tests fast: short retry waits and stall time-out.
// Retries at once; a transfer is cut as stalled only after far longer than any pause of a busy
// computer (a short stall time-out cut slow throttled transfers of a loaded machine, so they took
// an extra request). The case of a real stall sets kStallTimeoutMs itself.
inline constexpr int kStallTimeoutMs = 500;
inline DownloadOptions fastOptions() {
  DownloadOptions options;
  options.retryDelayMs = 20;
  options.stallTimeoutMs = 30000;
  return options;
}

}  // namespace dltest

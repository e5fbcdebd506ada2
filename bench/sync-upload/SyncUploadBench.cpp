// The first sync of a watch holding many activity files (default 2000 of 100 KB) against the
// simulator on loopback answering at once, and the same work done by a peer in the same run:
// `cp -r` of the activity folder to the computer, then over one kept-alive connection (a
// blocking HTTP/1.1 client, as curl does with one connection, without a process per request) the
// same requests the sync sends, built by the same request code and so signed alike, with the
// field the sync's connection adds to them (the encodings it takes, so the answers come
// compressed alike): the activity matches of all the files' start times, then for each file its
// upload and the status request of the URL the answer names. The peer sends each status request
// at once; a second peer, printed apart for the reading of the gap, first waits as long as the
// upload's answer asks ("location-in-milliseconds"). The sync waits so too, but sends the next
// files' uploads meanwhile.
//
// Every run starts from the same state: the watch's folder as written, no copy and no upload
// records on the computer, and a simulator that has received nothing (so every file is new to
// it). The three kinds of run are interleaved in a new random order each round. A run counts only
// when its outputs check: every file held by the simulator once, and for the sync every file
// recorded, for the peer every upload accepted (202) and every status answered 201; a failed
// run is counted apart. After every round the figures so far are printed as min/median/max
// with the ratio of the medians (goal: at least 80 %), the sync's time up to its copying, copying
// and uploading (as its phase reports arrive), and its peak resident size above the idle process
// (goal: at most 64 MiB).
//
// The simulator sends its small writes at once (--tcp-nodelay), as web servers do; --nagle keeps
// its default, under which every answer's body waits for a delayed acknowledgement.
// Beside them, the peer with curl (curlPeer): cp -r, then curl sending the same requests on
// kept-alive connections, the uploads one at a time as the sync sends them, as fast as curl goes;
// the sync's time against it is judged (goal: at most 1.10x). --curl-only runs the sync and the
// curl peer alone; with --cores the bench, the simulator and every peer run on the same cores.
//   sync_upload_bench [--simulator PATH] [--files N] [--kb SIZE] [--rounds N] [--nagle] [--curl-only]
//                     [--cores LIST]

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "bench/support/BenchSupport.h"
#include "bench/support/Cores.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/sync/UploadRecords.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "fit/Fit.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "service/pellamService/query/sync/ActivityQueries.h"
#include "tools/devices/SampleDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr quint32 kUnit = sample_device::kUnitId;
// The start time of the template activity: its four bytes mark where each copy gets its own.
constexpr quint32 kMarker = 0x3A5B7C9Du;

class FixedSettings : public SyncUploadHost {
 public:
  explicit FixedSettings(QString url) : mUrl(std::move(url)) {}
  void getConsentedUnitUploadSettings(quint32, bool, SettingsCompletion completion) override {
    completion(QList<UploadSettingsDataType>{UploadSettingsDataType(
                   QStringLiteral("FIT_TYPE_4"), {UploadSettingsUploadLocation(mUrl, true, false, {})}, {}, false)},
               std::nullopt);
  }
  void startAutoFirmwareUpdate(const std::shared_ptr<XMLDevice>&) override {}

 private:
  QString mUrl;
};

// An activity of about `kb` KB whose start time is the marker.
QByteArray templateActivity(int kb) {
  int records = 10;
  QByteArray file = sample_device::activityFit(kMarker, records);
  // Each record adds the same bytes: scale to the size asked for.
  const QByteArray bigger = sample_device::activityFit(kMarker, records * 2);
  const double perRecord = double(bigger.size() - file.size()) / records;
  records = std::max(1, int((kb * 1024 - file.size()) / perRecord) + records);
  return sample_device::activityFit(kMarker, records);
}

// The template with its own start time (and so its own bytes), its file CRC made anew.
QByteArray variant(QByteArray bytes, qsizetype markerAt, quint32 start) {
  for (int i = 0; i < 4; ++i) bytes[markerAt + i] = char((start >> (8 * i)) & 0xFF);
  const quint16 crc = fit::CRC::Calc16(bytes.constData(), quint32(bytes.size() - 2));
  bytes[bytes.size() - 2] = char(crc & 0xFF);
  bytes[bytes.size() - 1] = char(crc >> 8);
  return bytes;
}

quint32 startTimeOf(int file) { return 1'000'000'000u + quint32(file) * 3600u; }

// Encodes every report of the operation as the service sends it to the user interface, and
// counts the bytes (what a sync hands the user interface grows with its files' list); notes when
// the copying and the uploads (the finalizing phase) began, as the reports arrive.
class ProgressCoding : public DeviceOpDelegate {
 public:
  explicit ProgressCoding(const QElapsedTimer& start) : mStart(start) {}
  void operationStatusChanged(const DeviceOpProgress& progress) override {
    const double at = double(mStart.nsecsElapsed()) / 1e9;
    if (progress.phase() == kPhaseCopying && copyingAt < 0) copyingAt = at;
    if (progress.phase() == kPhaseFinalizing && uploadsAt < 0) uploadsAt = at;
    code(progress);
  }
  void operationProgressChanged(const DeviceOpProgress& progress) override { code(progress); }
  qint64 bytes = 0;  // the main thread's
  double copyingAt = -1;
  double uploadsAt = -1;

 private:
  const QElapsedTimer mStart;  // a copy: reports may come after the run
  void code(const DeviceOpProgress& progress) {
    Coder coder;
    encodeValue(coder, progress);
    bytes += coder.data().size();
  }
};

bool runEventsUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

bool run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return false;
  if (out) *out = process.readAllStandardOutput();
  return true;
}

struct Bench {
  QString volume;
  QString activities;
  QString simulator;
  int files = 0;
  quint64 bytes = 0;

  void resetSimulator() const {
    for (const char* path : {"/_sim/reset", "/_sim/sync/reset"})
      run(QStringLiteral("curl"),
          {QStringLiteral("-s"), QStringLiteral("-d"), QStringLiteral("{}"), simulator + QLatin1String(path)});
  }

  // The sync upload operation, as the service runs it; seconds, or -1 when it did not succeed.
  // The parts of a sync's time, in seconds: up to the copying, the copying, the uploads.
  struct Parts {
    double search = 0;
    double copy = 0;
    double uploads = 0;
  };

  double sync(const std::shared_ptr<SyncUploadHost>& host, qint64* peakAboveIdleKiB, qint64* reportBytes,
              Parts* parts) const {
    QDir(NonVol::deviceCachePath(kUnit)).removeRecursively();
    resetSimulator();
    const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
    Error error;
    StandardReaderFactory factory;
    const DeviceReaderPtr reader = factory.readerForMountPoint(mp, &error);
    auto device = XMLDevice::initWithDevice(DodozeDevice::initWithReader(*reader, mp));
    device->setCapabilities(Capabilities(kMarketSegmentFitness, false, kMountTypeMassStorage));
    SyncUploadEnvironment environment;
    environment.host = host;
    // The peak resident size is counted from here.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    const qint64 idle = qint64(bench_support::residentMB(QCoreApplication::applicationPid()) * 1024.0);
    QElapsedTimer timer;
    timer.start();
    auto op = std::make_shared<SyncUploadOperation>(device, false, environment);
    auto coding = std::make_shared<ProgressCoding>(timer);
    op->setDelegate(coding);
    std::atomic<qint32> phase{0};
    op->startWithCompletionHandler([&](qint32 p, const std::optional<Error>&) { phase = p; });
    op->allowDeviceAccess();
    const bool ended = runEventsUntil([&] { return phase.load() != 0; }, 30 * 60 * 1000);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (peakAboveIdleKiB) *peakAboveIdleKiB = bench_support::peakResidentKiB() - idle;
    // The last reports reach the delegate on this thread.
    runEventsUntil([] { return false; }, 50);
    if (reportBytes) *reportBytes = coding->bytes;
    if (parts && coding->copyingAt >= 0 && coding->uploadsAt >= coding->copyingAt)
      *parts = {coding->copyingAt, coding->uploadsAt - coding->copyingAt, seconds - coding->uploadsAt};
    const bool all =
        upload_records::load(NonVol::deviceCachePath(kUnit)).value(QStringLiteral("FIT_TYPE_4")).size() == files;
    if (!ended || phase != kPhaseSucceeded || !all || heldOnce() != files) {
      std::fprintf(stderr, "sync: not every file uploaded once and recorded (phase %d)\n", int(phase.load()));
      return -1;
    }
    return seconds;
  }

  // How many files the simulator holds, each received once; -1 when it cannot be asked.
  int heldOnce() const {
    QByteArray body;
    if (!run(QStringLiteral("curl"), {QStringLiteral("-s"), simulator + QStringLiteral("/_sim/sync/uploads")}, &body))
      return -1;
    int held = 0;
    for (const QJsonValue& kept : QJsonDocument::fromJson(body).array())
      held += kept[QStringLiteral("times")].toInt() == 1;
    return held;
  }

  // cp -r, then the sync's requests over one kept-alive connection; seconds, or -1 (said). With
  // `waitAsAsked` it waits before each status request as long as the upload's answer asks
  // ("location-in-milliseconds"), as the sync does.
  double peer(const QString& scratch, const OAuthInfo& oauth, const QString& uploadUrl, bool waitAsAsked) const {
    QDir(scratch).removeRecursively();
    resetSimulator();
    QElapsedTimer timer;
    timer.start();
    KeptConnection connection(QUrl(simulator).port());
    const auto matches = [&](GetMatchesDelegate& query) {
      if (connection.exchange(query, nullptr) == 200) return true;
      std::fprintf(stderr, "peer: the matches were not answered\n");
      return false;
    };
    const auto upload = [&](const QString& name, UploadDelegate& query) {
      QByteArray location;
      QByteArray delay;
      if (connection.exchange(query, &location, &delay) != 202 || location.isEmpty()) {
        std::fprintf(stderr, "peer: the upload of %s was not accepted\n", qPrintable(name));
        return false;
      }
      if (waitAsAsked && delay.toInt() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay.toInt()));
      ActivityStatusDelegate status(QUrl(QString::fromLatin1(location)), oauth);
      if (connection.exchange(status, nullptr) != 201) {
        std::fprintf(stderr, "peer: the status of %s was not 201\n", qPrintable(name));
        return false;
      }
      return true;
    };
    if (!peerRequests(scratch, oauth, uploadUrl, matches, upload)) return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (heldOnce() != files) {
      std::fprintf(stderr, "peer: the simulator does not hold every file once\n");
      return -1;
    }
    return seconds;
  }

  // What both peers do after the clock starts: cp -r of the activities into `scratch`, then the
  // sync's requests in its order, built by its request code, handed over one by one: each batch of
  // the activity matches to `matches`, then each file's upload to `upload`; false as soon as the
  // copy or one of them fails.
  bool peerRequests(const QString& scratch, const OAuthInfo& oauth, const QString& uploadUrl,
                    const std::function<bool(GetMatchesDelegate&)>& matches,
                    const std::function<bool(const QString& name, UploadDelegate&)>& upload) const {
    if (!run(QStringLiteral("cp"), {QStringLiteral("-r"), activities, scratch})) {
      std::fprintf(stderr, "peer: cp -r failed\n");
      return false;
    }
    const QStringList names = QDir(scratch).entryList(QDir::Files, QDir::Name);
    QStringList ids;
    for (int i = 0; i < names.size(); ++i) ids << QString::number(startTimeOf(i));
    for (const QStringList& batch : GetMatchesDelegate::batches(kUnit, ids)) {
      GetMatchesDelegate query(kUnit, batch);
      if (!matches(query)) return false;
    }
    const auto settings = std::make_shared<const UploadSettingsDataType>(
        QStringLiteral("FIT_TYPE_4"),
        QList<UploadSettingsUploadLocation>{UploadSettingsUploadLocation(uploadUrl, true, false, {})},
        QList<DeviceDataType>{}, false);
    for (const QString& name : names) {
      const QString path = scratch + QLatin1Char('/') + name;
      auto file =
          std::make_shared<SyncUploadFile>(name, std::nullopt, path, quint64(QFileInfo(path).size()), settings,
                                           DataTypeContainer(QStringLiteral("FIT_TYPE_4")), kStorageLocationInternal);
      UploadDelegate query(kUnit, file, uploadUrl, oauth, false);
      if (!upload(name, query)) return false;
    }
    return true;
  }

  // The peer with curl, as a user would script it at its best: cp -r, then one curl process that
  // sends the matches and every upload, one upload at a time as the sync sends them, on one
  // kept-alive connection (the bodies streamed from the files) and prints each answer's status and
  // status URL; then a second curl process that asks every status URL, kCurlStatusesAtOnce at
  // once on kept-alive connections (the most files the sync lets wait for their status). The
  // requests are built and signed by the same request code as the sync's, within the time, and
  // handed to curl as its configuration (curl has no OAuth 1.0 signing of its own). Seconds, or
  // -1 (said) when an upload is not accepted (202) or a status is not 201.
  static constexpr int kCurlStatusesAtOnce = 16;
  double curlPeer(const QString& scratch, const QString& work, const OAuthInfo& oauth, const QString& uploadUrl) const {
    QDir(scratch).removeRecursively();
    bench_support::emptyFolder(work);
    resetSimulator();
    QElapsedTimer timer;
    timer.start();
    QByteArray uploads;
    int matchRequests = 0;
    int uploaded = 0;
    const auto matches = [&](GetMatchesDelegate& query) {
      ++matchRequests;
      return curlTransfer(query, &uploads);
    };
    const auto upload = [&](const QString&, UploadDelegate& query) {
      ++uploaded;
      return curlTransfer(query, &uploads);
    };
    if (!peerRequests(scratch, oauth, uploadUrl, matches, upload)) return -1;
    QByteArray answers;
    if (!runCurl(work + QStringLiteral("/uploads.conf"), uploads, &answers)) return -1;
    const QList<QByteArray> lines = answers.split('\n');
    if (lines.size() < matchRequests + uploaded) {
      std::fprintf(stderr, "curl peer: %lld answers to %d requests\n", static_cast<long long>(lines.size()),
                   matchRequests + uploaded);
      return -1;
    }
    QByteArray statuses;
    for (qsizetype i = 0; i < lines.size() - 1; ++i) {
      const QByteArray status = lines[i].left(3);
      if (i < matchRequests ? status != "200" : status != "202" || lines[i].size() < 5) {
        std::fprintf(stderr, "curl peer: answer %lld was %s\n", static_cast<long long>(i), lines[i].constData());
        return -1;
      }
      if (i < matchRequests) continue;
      ActivityStatusDelegate poll(QUrl(QString::fromLatin1(lines[i].mid(4).trimmed())), oauth);
      if (!curlTransfer(poll, &statuses)) return -1;
    }
    // The status polls are no uploads: they go side by side, as many as the sync lets wait.
    statuses = "parallel\nparallel-max = " + QByteArray::number(kCurlStatusesAtOnce) + "\n" + statuses;
    if (!runCurl(work + QStringLiteral("/statuses.conf"), statuses, &answers)) return -1;
    qsizetype created = 0;
    for (const QByteArray& line : answers.split('\n')) created += line.startsWith("201");
    if (created != uploaded) {
      std::fprintf(stderr, "curl peer: not every status was 201\n");
      return -1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (heldOnce() != files) {
      std::fprintf(stderr, "curl peer: the simulator does not hold every file once\n");
      return -1;
    }
    return seconds;
  }

  // One request of the query in curl's configuration: its URL, method, header fields and body (a
  // file streamed as it is sent), with the encodings the sync's connection takes and no wait for
  // "100 Continue"; its answer's status and "location" header are printed on a line.
  static bool curlTransfer(ServerRequestDelegate& query, QByteArray* config) {
    Error error;
    std::optional<URLRequest> request = query.createRequest(&error);
    if (!request) {
      std::fprintf(stderr, "curl peer: a request could not be built\n");
      return false;
    }
    request->prepare();
    const auto quoted = [](const QByteArray& value) {
      QByteArray out = "\"";
      for (const char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      return out + "\"\n";
    };
    if (!config->isEmpty()) *config += "next\n";
    *config += "url = " + quoted(request->url().toEncoded());
    *config += "request = " + quoted(request->httpMethod());
    for (const auto& [field, value] : request->allHeaderFields()) *config += "header = " + quoted(field + ": " + value);
    *config += "header = \"Expect:\"\n";
    if (!request->httpBodyFile().isEmpty())
      *config += "upload-file = " + quoted(QFile::encodeName(request->httpBodyFile()));
    else if (request->httpBody()) *config += "data-binary = " + quoted(*request->httpBody());
    *config += "compressed\noutput = \"/dev/null\"\nwrite-out = \"%{http_code} %header{location}\\n\"\n";
    return true;
  }

  // Writes the configuration to `path` and runs one curl process on it; what it printed.
  static bool runCurl(const QString& path, const QByteArray& config, QByteArray* out) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("silent\n" + config) < 0) return false;
    file.close();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("--config"), path});
    if (!curl.waitForFinished(-1) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
      std::fprintf(stderr, "curl peer: curl failed (%d): %s\n", curl.exitCode(),
                   curl.readAllStandardError().right(2000).constData());
      return false;
    }
    *out = curl.readAllStandardOutput();
    return true;
  }

  // A blocking HTTP/1.1 client on one kept-alive connection (made again only when the server
  // closes it).
  class KeptConnection {
   public:
    explicit KeptConnection(int port) : mPort(quint16(port)) {}
    ~KeptConnection() { closeSocket(); }
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

    // Sends the query's request and reads its answer whole; its status (0: no answer) and the
    // "location" and "location-in-milliseconds" headers.
    int exchange(ServerRequestDelegate& query, QByteArray* location, QByteArray* delay = nullptr) {
      Error error;
      std::optional<URLRequest> request = query.createRequest(&error);
      if (!request) return 0;
      request->prepare();
      const QUrl url = request->url();
      QByteArray head = request->httpMethod() + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                        " HTTP/1.1\r\nHost: " + url.authority().toLatin1() + "\r\n";
      for (const auto& [field, value] : request->allHeaderFields()) head += field + ": " + value + "\r\n";
      // The field the sync's connection adds to each of its requests: the server answers both
      // sides alike (it compresses its answers for both).
      head += "Accept-Encoding: gzip, deflate\r\n";
      QByteArray body = request->httpBody().value_or(QByteArray());
      if (!request->httpBodyFile().isEmpty()) {
        QFile file(request->httpBodyFile());
        if (file.open(QIODevice::ReadOnly)) body = file.readAll();
      }
      head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
      for (int attempt = 0; attempt < 2; ++attempt) {
        if (!openSocket()) return 0;
        if (!sendAll(head + body)) {
          closeSocket();
          continue;
        }
        const int status = readAnswer(location, delay);
        if (status != 0) return status;
        closeSocket();
      }
      return 0;
    }

   private:
    bool openSocket() {
      if (mFd >= 0) return true;
      mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (mFd < 0) return false;
      const int one = 1;
      ::setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(mPort);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closeSocket();
        return false;
      }
      mBuffer.clear();
      return true;
    }
    void closeSocket() {
      if (mFd >= 0) ::close(mFd);
      mFd = -1;
    }
    bool sendAll(const QByteArray& bytes) {
      for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::send(mFd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += n;
      }
      return true;
    }
    bool fill() {
      char chunk[65536];
      const ssize_t n = ::recv(mFd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      mBuffer.append(chunk, n);
      return true;
    }
    int readAnswer(QByteArray* location, QByteArray* delay) {
      qsizetype end;
      while ((end = mBuffer.indexOf("\r\n\r\n")) < 0) {
        if (!fill()) return 0;
      }
      const QList<QByteArray> lines = mBuffer.left(end).split('\n');
      const int status = lines.value(0).split(' ').value(1).toInt();
      qsizetype length = 0;
      bool closes = false;
      for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray field = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (field == "content-length") length = value.toLongLong();
        else if (field == "location" && location) *location = value;
        else if (field == "location-in-milliseconds" && delay) *delay = value;
        else if (field == "connection") closes = value.toLower() == "close";
      }
      while (mBuffer.size() < end + 4 + length) {
        if (!fill()) return 0;
      }
      mBuffer.remove(0, end + 4 + length);
      if (closes) closeSocket();
      return status;
    }

    quint16 mPort;
    int mFd = -1;
    QByteArray mBuffer;
  };
};

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread, the simulator and every peer keep to them.
  const char* cores = bench_support::coresArgument(argc, argv);
  if (cores && !bench_support::pinToCores(cores)) return 2;
  const auto home = bench_support::usePrivateHome();
  QCoreApplication app(argc, argv);
  QString simulatorPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/dodoze-simulator");
  int files = 2000;
  int kb = 100;
  int rounds = 3;
  bool nagle = false;
  bool curlOnly = false;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == QLatin1String("--nagle")) nagle = true;
    else if (args[i] == QLatin1String("--curl-only")) curlOnly = true;
    else if (!hasValue) break;
    else if (args[i] == QLatin1String("--cores")) ++i;
    else if (args[i] == QLatin1String("--simulator")) simulatorPath = args[++i];
    else if (args[i] == QLatin1String("--files")) files = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--kb")) kb = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[++i].toInt());
  }
  platform::UserDefaults::setStandardDomain(kVastelApplicationServiceBundleId);
  dlog::setMask(qEnvironmentVariableIsSet("SYNC_BENCH_LOG") ? 7u : unsigned(dlog::Error | dlog::Warning));

  QProcess simulatorProcess;
  QStringList simulatorArguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fixtures"),
                                 QStringLiteral(OSTREL_SOURCE_DIR "/tools/simulator/fixtures")};
  if (!nagle) simulatorArguments << QStringLiteral("--tcp-nodelay");
  simulatorProcess.start(simulatorPath, simulatorArguments);
  if (!simulatorProcess.waitForStarted() || !simulatorProcess.waitForReadyRead(10000)) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  const QString port = QString::fromLatin1(simulatorProcess.readLine().trimmed());
  Bench bench;
  bench.simulator = QStringLiteral("http://127.0.0.1:") + port;
  QVariantMap overrides;
  for (const char* key : {"ArdleyBaseUrl", "SyncBaseUrl", "KinexaBaseUrl", "ITServicesBaseUrl", "SsoBaseUrl",
                          "MyDodozeBaseUrl", "GeolocationBaseUrl", "StaticCdnBaseUrl", "DodozeBaseUrl", "RavikBaseUrl"})
    overrides.insert(QString::fromLatin1(key), bench.simulator + QLatin1Char('/'));
  platform::PropertyList::write(NonVol::overridesPath(), overrides);
  ServerUtil::resetOverrides();
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
  OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("device-token-3000000001"),
                                                  QStringLiteral("device-secret-3000000001"), QStringLiteral("rider")),
                                        kUnit, nullptr);

  // The watch: its description and the activities.
  bench.volume = home->path() + QStringLiteral("/FORELAN");
  sample_device::writeDeviceFolder(bench.volume);
  bench.activities = bench.volume + QLatin1Char('/') + sample_device::kActivityFolder;
  QDir(bench.activities).removeRecursively();
  QDir().mkpath(bench.activities);
  const QByteArray shape = templateActivity(kb);
  QByteArray marker(4, '\0');
  for (int i = 0; i < 4; ++i) marker[i] = char((kMarker >> (8 * i)) & 0xFF);
  const qsizetype markerAt = shape.indexOf(marker);
  if (markerAt < 0) {
    std::fprintf(stderr, "no start time in the template activity\n");
    return 1;
  }
  for (int i = 0; i < files; ++i) {
    QFile out(bench.activities + QStringLiteral("/ACT%1.fit").arg(i, 5, 10, QLatin1Char('0')));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(variant(shape, markerAt, startTimeOf(i)));
    bench.bytes += quint64(shape.size());
  }
  bench.files = files;
  std::printf("sync_upload_bench: %d activity files of %.1f KB, %d rounds, simulator at %s\n", files,
              double(shape.size()) / 1024.0, rounds, qPrintable(bench.simulator));
  if (!curlOnly)
    std::printf(
        "  peer: cp -r of the folder, then on one kept-alive connection the matches, and per file its upload and its "
        "status\n");
  std::printf(
      "  curl peer: cp -r of the folder, then one curl process with the matches and every upload one at a time on a\n"
      "  kept-alive connection, then one curl process asking every status URL, 16 at once on kept-alive\n"
      "  connections (the requests signed by the same code, within the time)\n");
  std::printf("  simulator: %s\n", nagle ? "small writes held (Nagle)" : "small writes at once (TCP_NODELAY)");
  std::printf("  cores: %s\n", cores ? cores : "any (no --cores given)");
  std::fflush(stdout);

  const QString uploadUrl = bench.simulator + QStringLiteral("/upload-service/upload/.fit");
  auto host = std::make_shared<FixedSettings>(uploadUrl);
  Error tokenError;
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, &tokenError);
  if (!oauth) {
    std::fprintf(stderr, "no sign-in for the watch\n");
    return 1;
  }
  const double mbPerFile = double(bench.bytes) / files / (1024.0 * 1024.0);
  QList<double> ours, theirs, waiting, peaks, reports, searches, copies, uploads, oursSeconds, curlSeconds;
  int oursFailed = 0, theirsFailed = 0, waitingFailed = 0, curlFailed = 0;
  enum Kind { Sync, OneConnection, Waiting, Curl };
  std::mt19937 shuffle(20261219);
  for (int round = 0; round < rounds; ++round) {
    std::vector<int> order =
        curlOnly ? std::vector<int>{Sync, Curl} : std::vector<int>{Sync, OneConnection, Waiting, Curl};
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const int kind : order) {
      if (kind == Sync) {
        qint64 peak = 0;
        qint64 reportBytes = 0;
        Bench::Parts parts;
        const double seconds = bench.sync(host, &peak, &reportBytes, &parts);
        if (seconds < 0) {
          ++oursFailed;
          continue;
        }
        searches << parts.search;
        copies << parts.copy;
        uploads << parts.uploads;
        ours << double(files) / seconds;
        oursSeconds << seconds;
        peaks << double(peak) / 1024.0;
        reports << double(reportBytes) / (1024.0 * 1024.0);
      } else if (kind == Curl) {
        const double seconds = bench.curlPeer(home->path() + QStringLiteral("/copy"),
                                              home->path() + QStringLiteral("/curl"), *oauth, uploadUrl);
        if (seconds < 0) ++curlFailed;
        else curlSeconds << seconds;
      } else {
        const bool waits = kind == Waiting;
        const double seconds = bench.peer(home->path() + QStringLiteral("/copy"), *oauth, uploadUrl, waits);
        if (seconds < 0) {
          ++(waits ? waitingFailed : theirsFailed);
          continue;
        }
        (waits ? waiting : theirs) << double(files) / seconds;
      }
    }
    QList<double> oursMB, theirsMB;
    for (double r : ours) oursMB << r * mbPerFile;
    for (double r : theirs) theirsMB << r * mbPerFile;
    std::printf("round %d of %d (load %s):\n", round + 1, rounds, qPrintable(bench_support::loadAverage()));
    std::printf("  sync upload:          %s files/s  (%s MB/s), %d failed\n", qPrintable(bench_support::spread(ours)),
                qPrintable(bench_support::spread(oursMB)), oursFailed);
    if (!curlOnly) {
      std::printf("  cp -r, one connection: %s files/s  (%s MB/s), %d failed\n",
                  qPrintable(bench_support::spread(theirs)), qPrintable(bench_support::spread(theirsMB)), theirsFailed);
      if (!ours.isEmpty() && !theirs.isEmpty())
        std::printf("  ratio of the medians: %.0f %% (goal: at least 80 %%)\n",
                    100.0 * bench_support::median(ours) / bench_support::median(theirs));
      // For the reading of the gap: the same peer waiting before each status request as long as
      // the upload's answer asks, as the sync does.
      std::printf("  the peer waiting as asked before each status: %s files/s, %d failed\n",
                  qPrintable(bench_support::spread(waiting)), waitingFailed);
      if (!ours.isEmpty() && !waiting.isEmpty())
        std::printf("  ratio of the medians to it: %.0f %%\n",
                    100.0 * bench_support::median(ours) / bench_support::median(waiting));
    }
    std::printf("  sync upload, seconds:       min / median / max %s s\n",
                qPrintable(bench_support::spread(oursSeconds, 3)));
    std::printf("  cp -r + curl peer, seconds: min / median / max %s s, %d failed\n",
                qPrintable(bench_support::spread(curlSeconds, 3)), curlFailed);
    if (!oursSeconds.isEmpty() && !curlSeconds.isEmpty()) {
      const double ratio = bench_support::median(oursSeconds) / bench_support::median(curlSeconds);
      std::printf("  sync time / curl peer time (medians): %.3fx (goal: at most 1.10x): %s\n", ratio,
                  ratio <= 1.10 ? "met" : "not met");
    }
    std::printf("  the sync's parts: %s s to the copying, %s s copying, %s s uploading\n",
                qPrintable(bench_support::spread(searches, 3)), qPrintable(bench_support::spread(copies, 3)),
                qPrintable(bench_support::spread(uploads, 3)));
    std::printf("  peak resident size above idle: %s MiB (goal: at most 64 MiB)\n",
                qPrintable(bench_support::spread(peaks)));
    std::printf("  progress reports for the user interface, encoded: %s MiB\n",
                qPrintable(bench_support::spread(reports)));
    std::fflush(stdout);
  }
  simulatorProcess.terminate();
  simulatorProcess.waitForFinished(5000);
  return oursFailed + theirsFailed + waitingFailed + curlFailed == 0 ? 0 : 1;
}

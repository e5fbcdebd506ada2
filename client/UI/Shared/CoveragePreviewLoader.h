#pragma once
// Reads the coverage pictures of map regions for the region and golf-course pages. Addresses
// come from the web service's content records, so they are checked before anything is asked:
// https to an allowed host, or plain http to this computer only (file: and every other scheme
// are never read). Redirects are not followed. An answer is read with a 20 s time-out and up to
// 2 MiB, and becomes a picture only when it starts like a PNG or JPEG file and decodes within
// the image reader's allocation limit. At most three pictures are read at once.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class CoveragePreviewLoader : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxConcurrent = 3;
  static constexpr int kTimeoutMs = 20000;
  static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;
  static constexpr int kAllocationLimitMb = 64;

  // Setting with the hosts pictures may come from (a list of texts); when it is not set, the
  // hosts of the web services' base addresses.
  static const QString kAllowedHostsKey;

  explicit CoveragePreviewLoader(QStringList allowedHosts, QObject* parent = nullptr);
  ~CoveragePreviewLoader() override;

  static QStringList allowedHostsFromSettings();
  // Whether `url` may be read with these hosts allowed.
  static bool isAllowed(const QUrl& url, const QStringList& allowedHosts);
  // The picture in `bytes` when they are a PNG or JPEG file that decodes; else a null image.
  static QImage decodePicture(const QByteArray& bytes);

  // Queues the picture of entry `key`; a refused address is dropped at once (logged).
  void load(int key, const QUrl& url);
  int pending() const { return static_cast<int>(mQueue.size()) + mInFlight; }

 signals:
  // A picture arrived for entry `key` (never for a refused or failed address).
  void previewLoaded(int key, const QImage& image);
  // Every queued address has been read or given up.
  void idle();

 private:
  void startNext();
  void finished(QNetworkReply* reply, int key);

  QStringList mAllowedHosts;
  QNetworkAccessManager* mNetwork;
  QQueue<QPair<int, QUrl>> mQueue;
  int mInFlight = 0;
};

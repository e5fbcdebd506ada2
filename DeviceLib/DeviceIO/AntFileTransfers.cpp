// The ANT manager's file operations: the directory, downloads, uploads, manual transfers and
// deletions, each through the retry rules.
#include "DeviceLib/DeviceIO/AntManagerInternal.h"
#include "common/AntfsDirectory.h"
#include "platform/Log.h"
#include "software/ANTFS/ANTFSHost.h"

#include <QElapsedTimer>
#include <algorithm>
#include <thread>

using namespace ant_errors;
using namespace ant_manager_detail;

namespace {

constexpr uint16_t kDirectoryIndex = 0;
constexpr uint16_t kManualIndex = 0xFFFF;

void putLe16(QByteArray& bytes, int at, quint16 value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char(value >> 8);
}

void reportProgress(ProgressTransporter* progress, quint64 bytes) {
  if (progress) progress->reportCurrentProgress(bytes);
}

}  // namespace

// Directory

std::optional<QList<QVariantMap>> ant_directory::listingFromBuffer(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t size = size_t(bytes.size());
  uint32_t count = 0;
  if (!ANTFSDir_GetNumberOfFileEntries(data, size, &count)) return std::nullopt;
  QList<QVariantMap> out;
  for (uint32_t i = 0; i < count; ++i) {
    ANTFS_DIR_ENTRY entry{};
    if (!ANTFSDir_LookupFileEntry(data, size, i, &entry)) {
      DLOG_INFO("ANTFS Directory lookup failed at index: {}, skipping", i);
      continue;
    }
    QVariantMap map;
    map.insert(kIndex, quint32(entry.usFileIndex));
    map.insert(kType, quint32(entry.ucFileDataType));
    map.insert(kSubType, quint32(entry.ucFileSubType));
    map.insert(kFileNumber, quint32(entry.usFileNumber));
    map.insert(kFileSize, quint64(entry.ulFileSize));
    map.insert(kCreationDate, QDateTime::fromSecsSinceEpoch(kDodozeEpochUnix + qint64(entry.ulDate), Qt::UTC));
    map.insert(kIsNew, entry.ucFileDataType == 0x80 && (entry.ucGeneralFlags & 0x90) == 0x80);
    out.append(map);
  }
  if (out.isEmpty()) return std::nullopt;
  std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return a.value(kIndex).toUInt() < b.value(kIndex).toUInt();
  });
  DLOG_VERBOSE("ANT ANT-FS Directory {} entries", out.size());
  return out;
}
// File operations

namespace ant_retry {

// When the search finds nothing: download and commands give up at once; upload and manual
// transfer reset the host first. When the step fails: a serial failure resets and tries again; a
// download tries again whatever the error; the others give up on a recorded error and try again
// when nothing was recorded.
Action next(Rule rule, Outcome outcome, const Error* error) {
  const bool resetOnMiss = rule == Rule::Upload || rule == Rule::ManualTransfer;
  switch (outcome) {
    case Outcome::Succeeded: return Action::Succeed;
    case Outcome::NotFound: return resetOnMiss ? Action::ResetAndFail : Action::Fail;
    case Outcome::FailedForGood: return Action::Fail;
    case Outcome::Failed: break;
  }
  if (isAntSerialFailure(error)) return Action::ResetAndRetry;
  if (rule == Rule::Download || !hasError(error)) return Action::Retry;
  return Action::Fail;
}

}  // namespace ant_retry

bool AntManager::retryLoop(quint32 unitID, const char* methodName, ant_retry::Rule rule, Error* error,
                           const std::function<bool(Error*, bool*)>& command) {
  using ant_retry::Action;
  using ant_retry::Outcome;
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QString::fromLatin1(methodName));
    return false;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    clearError(error);
    Outcome outcome = Outcome::NotFound;
    Error local;
    if (searchForDevice(unitID, true, error)) {
      bool forGood = false;
      outcome = command(&local, &forGood) ? Outcome::Succeeded : forGood ? Outcome::FailedForGood : Outcome::Failed;
      if (outcome != Outcome::Succeeded && error) *error = local;
    }
    switch (ant_retry::next(rule, outcome, &local)) {
      case Action::Succeed: clearError(error); return true;
      case Action::Retry: continue;
      case Action::ResetAndRetry: reset(); continue;
      case Action::ResetAndFail: reset(); return false;
      case Action::Fail: return false;
    }
  }
  return false;
}

std::optional<QList<QVariantMap>> AntManager::directoryListing(Error* error) {
  const auto bytes = download(kDirectoryIndex, 18000.0, 0, nullptr, error);
  if (!bytes) return std::nullopt;
  return ant_directory::listingFromBuffer(*bytes);
}

std::optional<QList<QVariantMap>> AntManager::enumerateLocked(quint32 unitID, Error* error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    clearError(error);
    if (!searchForDevice(unitID, true, error)) return std::nullopt;
    if (auto listing = directoryListing(error)) return listing;
    if (isAntSerialFailure(error)) reset();
  }
  return std::nullopt;
}

std::optional<QList<QVariantMap>> AntManager::enumerateDevice(quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("enumerateDevice"));
    return std::nullopt;
  }
  return enumerateLocked(unitID, error);
}

std::optional<QByteArray> AntManager::deviceFitFile(quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("deviceFitFile"));
    return std::nullopt;
  }
  const auto listing = enumerateLocked(unitID, error);
  if (!listing) return std::nullopt;
  for (const QVariantMap& entry : *listing) {
    if (entry.value(ant_directory::kFileSize).toULongLong() == 0 || entry.value(ant_directory::kSubType).toUInt() != 1)
      continue;
    return download(entry.value(ant_directory::kIndex).toUInt(), 18000.0, 0, nullptr, error);
  }
  return std::nullopt;
}

std::optional<QByteArray> AntManager::downloadDataAtIndex(quint32 index, quint32 unitID, ProgressTransporter* progress,
                                                          Error* error) {
  std::optional<QByteArray> out;
  retryLoop(unitID, "downloadDataAtIndex", ant_retry::Rule::Download, error, [&](Error* e, bool*) {
    DLOG_INFO("ANT beginning download");
    out = download(index, 18000.0, 0, progress, e);
    return out.has_value();
  });
  return out;
}

bool AntManager::uploadData(const QByteArray& data, quint8 type, quint8 subType, quint32 unitID,
                            ProgressTransporter* progress, Error* error) {
  return retryLoop(unitID, "uploadData", ant_retry::Rule::Upload, error, [&](Error* e, bool* forGood) {
    DLOG_INFO("ANT upload starting");
    quint64 index = 0;
    if (!uploadIndexForFile(data, type, subType, &index, e)) {
      DLOG_INFO("ANT upload failed to get new index");
      if (!hasError(e)) setError(e, kDeviceErrorAntUnspecified, QStringLiteral("uploadIndexForFile failed"));
      *forGood = true;
      return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (!upload(data, quint32(index), progress, 0, e)) return false;
    const double seconds = std::max(0.001, double(timer.elapsed()) / 1000.0);
    DLOG_VERBOSE("ANT upload time: {}(s) size:{}(b) speed:{}(kb/s)", seconds, data.size(),
                 data.size() / 1024.0 / seconds);
    return true;
  });
}

std::optional<QByteArray> AntManager::manualTransfer(const QByteArray& data, quint32 unitID, quint64 timeoutSeconds,
                                                     Error* error) {
  std::optional<QByteArray> out;
  retryLoop(unitID, "manualTransfer", ant_retry::Rule::ManualTransfer, error, [&](Error* e, bool*) {
    out = manualTransferLocked(data, timeoutSeconds, e);
    return out.has_value();
  });
  return out;
}

bool AntManager::deleteFileAtIndex(quint32 index, quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("deleteFileAtIndex"));
    return false;
  }
  if (!searchForDevice(unitID, true, error)) return false;
  DLOG_INFO("ANT beginning delete for index:{}", index);
  return deleteLocked(index, error);
}

bool AntManager::disconnect(Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("disconnect"));
    return false;
  }
  return disconnectLocked(error);
}

std::optional<QByteArray> AntManager::download(quint32 index, double responseTimeout, double busyTimeout,
                                               ProgressTransporter* progress, Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return std::nullopt;
  }
  if (busyTimeout > 0) {
    const quint64 start = mClock.NowMs();
    while (!stopping() && mHost->Channel().GetConnectedDeviceBeaconAntfsState() == antfs::kBeaconBusy) {
      if (secondsSince(start) > busyTimeout) {
        DLOG_WARN("ANT sendProtobufCommand: ANT device busy.");
        setError(error, kDeviceErrorAntDeviceBusy, QStringLiteral("ANT sendProtobufCommand: ANT device busy."));
        return std::nullopt;
      }
      mClock.SleepMs(100);
    }
  }
  if (index != kPipeIndex) DLOG_INFO("ANT Begin download at index: {}", index);
  const uint8_t accepted = mHost->Download(uint16_t(index), 0, 0, 0);
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT Download was not a pass: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("download request failed"));
    return std::nullopt;
  }
  const quint64 start = mClock.NowMs();
  uint32_t reported = 0;
  for (;;) {
    const uint32_t response = pollHost();
    uint32_t done = 0;
    uint32_t total = 0;
    if (mHost->GetDownloadStatus(&done, &total) && done > reported) {
      reported = done;
      reportProgress(progress, done);
    }
    if (response == 0 && secondsSince(start) < responseTimeout) continue;
    if (response == antfs::kDownloadPass) {
      if (index != kPipeIndex) DLOG_INFO("ANT download succeeded");
      uint32_t size = 0;
      mHost->GetTransferData(&size, nullptr);
      QByteArray data(qsizetype(size), Qt::Uninitialized);
      if (size > 0) mHost->GetTransferData(&size, reinterpret_cast<uint8_t*>(data.data()));
      data.resize(qsizetype(size));
      if (index == kPipeIndex) DLOG_INFO("ANT commandPipeResponse: {} bytes, command {}", data.size(), byteAt(data, 4));
      return data;
    }
    if (response == antfs::kSerialFailure) {
      DLOG_WARN("ANT download serial failure");
      setError(error, kDeviceErrorAntSerialFailure);
      return std::nullopt;
    }
    DLOG_WARN("ANT download failed: {}", response);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("download failed"));
    return std::nullopt;
  }
}

bool AntManager::upload(const QByteArray& data, quint32 index, ProgressTransporter* progress, quint64 timeoutSeconds,
                        Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return false;
  }
  const uint8_t accepted = mHost->Upload(uint16_t(index), 0, uint32_t(data.size()),
                                         reinterpret_cast<const uint8_t*>(data.constData()), true, 0);
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT upload request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("upload request failed"));
    return false;
  }
  const quint64 start = mClock.NowMs();
  uint32_t reported = 0;
  for (;;) {
    const uint32_t response = pollHost();
    uint32_t done = 0;
    uint32_t total = 0;
    if (mHost->GetUploadStatus(&done, &total) && done > reported) {
      reported = done;
      reportProgress(progress, done);
    }
    if (timeoutSeconds > 0 && secondsSince(start) > double(timeoutSeconds)) {
      DLOG_INFO("ANT Upload timed out");
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("upload timed out"));
      mHost->Cancel();
      return false;
    }
    if (response == 0) continue;
    if (response == antfs::kUploadPass) {
      DLOG_INFO("ANT Upload succeeded");
      return true;
    }
    if (response == antfs::kSerialFailure) {
      DLOG_WARN("ANT upload serial failure");
      setError(error, kDeviceErrorAntSerialFailure);
      return false;
    }
    DLOG_WARN("ANT upload failed: {}", response);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("upload failed"));
    return false;
  }
}

bool AntManager::uploadIndexForFile(const QByteArray& data, quint8 type, quint8 subType, quint64* index, Error* error) {
  *index = 0;
  DLOG_INFO("ANT starting uploadIndexForFile. Type:{} SubType:{}", type, subType);
  if (type == 1) {
    if (const auto listing = directoryListing(nullptr)) {
      for (const QVariantMap& entry : *listing) {
        if (entry.value(ant_directory::kType).toUInt() == 1 &&
            entry.value(ant_directory::kSubType).toUInt() == subType) {
          *index = entry.value(ant_directory::kIndex).toUInt();
          DLOG_INFO("ANT firmware upload to index {}", *index);
          return true;
        }
      }
    }
  }
  QByteArray request(16, '\0');
  request[0] = 4;
  putLe32(request, 4, quint32(data.size()));
  request[8] = char(type);
  request[9] = char(subType);
  request[13] = char(0xFF);
  putLe16(request, 14, 0xFFFF);
  auto fail = [&](const QString& detail) {
    DLOG_WARN("{}", detail);
    setError(error, kDeviceErrorAntUnspecified, detail);
    return false;
  };
  if (!upload(request, kPipeIndex, nullptr, 0, error))
    return fail(QStringLiteral("uploadIndexForFile: Error requesting create index"));
  const auto answer = download(kPipeIndex, 18000.0, 0, nullptr, error);
  if (!answer) return fail(QStringLiteral("uploadIndexForFile: nil response"));
  if (byteAt(*answer, 0) != 2 || byteAt(*answer, 3) != 0 || byteAt(*answer, 4) != 4)
    return fail(QStringLiteral("uploadIndexForFile: invalid response"));
  if (byteAt(*answer, 5) != 0)
    return fail(QStringLiteral("uploadIndexForFile: response error code: %1").arg(byteAt(*answer, 5)));
  if (answer->size() < 14)
    return fail(QStringLiteral("uploadIndexForFile: bad response length: %1").arg(answer->size()));
  *index = quint64(byteAt(*answer, 12)) | quint64(byteAt(*answer, 13)) << 8;
  DLOG_INFO("Upload file index: {}", *index);
  return true;
}

std::optional<QByteArray> AntManager::manualTransferLocked(const QByteArray& data, quint64 timeoutSeconds,
                                                           Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return std::nullopt;
  }
  const uint8_t accepted =
      mHost->ManualTransfer(kManualIndex, 0, uint32_t(data.size()), reinterpret_cast<const uint8_t*>(data.constData()));
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT Manual Transfer request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer request failed"));
    return std::nullopt;
  }
  const quint64 start = mClock.NowMs();
  for (;;) {
    const uint32_t response = pollHost();
    if (timeoutSeconds > 0 && secondsSince(start) > double(timeoutSeconds)) {
      DLOG_INFO("ANT Manual Transfer timed out");
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer timed out"));
      mHost->Cancel();
      return std::nullopt;
    }
    if (response == 0) continue;
    if (response == antfs::kManualTransferPass) break;
    if (response == antfs::kManualTransferReject) {
      DLOG_WARN("ANT Manual Transfer failed. Attempt retry");
      setError(error, kDeviceErrorAntManualTransfer, QStringLiteral("Manual Transfer failed. Will Retry."));
    } else if (response == antfs::kSerialFailure) {
      DLOG_WARN("ANT Manual Transfer serial failure");
      setError(error, kDeviceErrorAntSerialFailure);
    } else {
      DLOG_WARN("ANT Manual Transfer failed: {}", response);
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer failed"));
    }
    return std::nullopt;
  }
  uint32_t size = 0;
  if (!mHost->GetTransferData(&size, nullptr)) {
    DLOG_WARN("ANT Manual Transfer Failed to get response size");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer Failed to get response size"));
    return std::nullopt;
  }
  QByteArray reply(qsizetype(size), '\0');
  if (size == 0) return reply;
  uint32_t filled = size;
  if (!mHost->GetTransferData(&filled, reinterpret_cast<uint8_t*>(reply.data())) || filled > size) {
    DLOG_WARN("ANT Manual Transfer Failed to get response data");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer Failed to get response data"));
    return std::nullopt;
  }
  return reply;
}

bool AntManager::deleteLocked(quint32 index, Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return false;
  }
  const uint8_t accepted = mHost->EraseData(uint16_t(index));
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT erase request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("erase failed"));
    return false;
  }
  const uint32_t response = waitForResponse();
  if (response == antfs::kErasePass) {
    DLOG_INFO("ANT erase successful");
    return true;
  }
  if (response == antfs::kSerialFailure) {
    DLOG_WARN("ANT erase serial failure");
    setError(error, kDeviceErrorAntSerialFailure);
    return false;
  }
  DLOG_WARN("ANT erase failed: {}", response);
  setError(error, kDeviceErrorAntUnspecified, QStringLiteral("erase failed"));
  return false;
}

bool AntManager::disconnectLocked(Error* error) {
  if (!mHost || uint32_t(mHost->GetStatus()) < uint32_t(AntfsHostStatus::Connected)) return true;
  if (mHost->Disconnect(59, 0, 0, 0) != antfs::kRequestAccepted) {
    DLOG_INFO("ANT disconnect failed");
    return false;
  }
  const uint32_t response = waitForResponse();
  if (response == antfs::kDisconnectPass) {
    DLOG_INFO("ANT disconnect success");
    return true;
  }
  if (response == antfs::kSerialFailure) setError(error, kDeviceErrorAntSerialFailure);
  return false;
}

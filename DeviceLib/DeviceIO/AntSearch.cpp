// The ANT manager's search for devices, pairing and authentication.
#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/AntManagerInternal.h"
#include "platform/Log.h"
#include "platform/PoolWait.h"
#include "software/ANTFS/ANTFSHost.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <thread>

using namespace ant_errors;
using namespace ant_manager_detail;

namespace {

QString unitList(const QList<quint32>& units) {
  QString out = QStringLiteral("{ ");
  for (quint32 unit : units) out += QString::number(unit) + QLatin1Char(' ');
  return out + QLatin1Char('}');
}

// The friendly name of a beacon: UTF-8, without control characters; nothing when not UTF-8.
QString friendlyName(const uint8_t* buffer, uint8_t length) {
  const QByteArray raw(reinterpret_cast<const char*>(buffer), length);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(raw);
  if (decoder.hasError()) return {};
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
  return text.trimmed();
}

}  // namespace

// Search

std::optional<DodozeMountedDevice> AntManager::searchOnce(const QList<quint32>& whitelist,
                                                          const QList<quint32>& blacklist, qint32 modes,
                                                          double timeoutSeconds, Error* error) {
  auto nothing = [&]() -> std::optional<DodozeMountedDevice> {
    if (!mHost) setError(error, kDeviceErrorAntSerialFailure);
    else if (state() != kBackgroundSearch) setError(error, kDeviceErrorAntNotFound);
    return std::nullopt;
  };
  if (!mHost || stopping()) {
    setError(error, kDeviceErrorAntSerialFailure);
    return std::nullopt;
  }
  if (whitelist.size() == 1) {
    std::lock_guard lock(mDataMutex);
    const AntfsHostStatus status = mHost->GetStatus();
    if (mFoundDevice && mFoundDevice->unitID() == whitelist.first() && mMountedDevice &&
        (status == AntfsHostStatus::Transport || status == AntfsHostStatus::Connected))
      return mMountedDevice;
  }
  reset();
  if (!mHost) return nothing();

  ANTFSHostInterface& channel = mHost->Channel();
  channel.ClearSearchDeviceList();
  auto addEntries = [&](quint32 unit, bool wildcard) {
    ANTFS_DEVICE_PARAMETERS mask;
    mask.ulDeviceID = wildcard ? 0 : 0xFFFFFFFFu;
    mask.usManufacturerID = 0xFFFF;
    mask.ucStatusByte1 = uint8_t(modes & 0x38);
    for (uint16_t manufacturer : {uint16_t(1), uint16_t(2)}) {
      ANTFS_DEVICE_PARAMETERS parameters;
      parameters.ulDeviceID = unit;
      parameters.usManufacturerID = manufacturer;
      parameters.ucStatusByte1 = uint8_t(modes & 0xFF);
      channel.AddSearchDevice(mask, parameters);
    }
  };
  if (whitelist.isEmpty()) addEntries(0, true);
  for (quint32 unit : whitelist) addEntries(unit, false);
  channel.ClearBlackoutList();
  for (quint32 unit : blacklist) {
    // The blacklist gives unit ids; the rest of a blackout comes from an earlier search.
    std::optional<std::pair<quint16, quint16>> seen;
    {
      std::lock_guard lock(mDataMutex);
      if (auto it = mSeenDevices.find(unit); it != mSeenDevices.end()) seen = it->second;
    }
    if (seen) channel.Blackout(unit, seen->first, seen->second, 0xFFFF);
  }

  const uint8_t accepted = mHost->SearchForDevice(50, 255, 0, false);
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT SearchForDevice not a pass: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Search for device not a pass"));
    return nothing();
  }
  const quint64 start = mClock.NowMs();
  // The search waits up to a minute (the background one far longer) for a device to answer: a
  // block of the shared pool gives its place to the others meanwhile.
  const platform::PoolWait poolWait;
  for (;;) {
    const uint32_t response = pollHost();
    if (searchCancelled()) {
      DLOG_VERBOSE("ANT BackgroundSearch cancelled");
      mHost->Cancel();
      return nothing();
    }
    if (searchReplaced()) {
      DLOG_INFO("ANT search replaced by a newer one");
      mHost->Cancel();
      return nothing();
    }
    if (response == antfs::kConnectPass) break;
    if (response == antfs::kSerialFailure) {
      DLOG_INFO("ANT Search response: SERIAL FAIL");
      setError(error, kDeviceErrorAntSerialFailure);
      return nothing();
    }
    if (secondsSince(start) >= timeoutSeconds) {
      mHost->Cancel();
      return nothing();
    }
  }

  ANTFS_DEVICE_PARAMETERS found{};
  uint8_t name[255] = {};
  uint8_t length = 255;
  if (!channel.GetFoundDeviceParameters(&found, name, &length)) {
    DLOG_WARN("ANT Call to GetFoundDeviceParameters failed.");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("GetFoundDeviceParameters failed"));
    return nothing();
  }
  const qint32 pairingStatus = isPrePaired(found.ulDeviceID) || found.ucAuthenticationType == antfs::kAuthPassThrough
                                   ? 2
                                   : ((found.ucStatusByte1 & 0x08) ? 1 : 0);
  const AntDeviceIdentifier identifier(found, friendlyName(name, length), pairingStatus);
  {
    std::lock_guard lock(mDataMutex);
    mSeenDevices[found.ulDeviceID] = {found.usManufacturerID, found.usDeviceType};
  }
  // Manufacturer 1 speaks ANT-FS, manufacturer 2 the packet protocol inside manual transfers.
  if (found.usManufacturerID != 1 && found.usManufacturerID != 2) {
    DLOG_INFO("ANT Search Ignoring Device: {}", identifier.description());
    setError(error, kDeviceErrorAntNotFound);
    return std::nullopt;
  }
  const MountPointPtr mountPoint = found.usManufacturerID == 1
                                       ? MountPointPtr(std::make_shared<ANTFSMountPoint>(identifier))
                                       : MountPointPtr(std::make_shared<AntDodozeModeMountPoint>(identifier));
  const DodozeMountedDevice device(identifier.unitID(), identifier.manufacturerID(), identifier.deviceType(),
                                   identifier.model(), identifier.pairingStatus(), mountPoint,
                                   identifier.softwarePartNumber(), std::nullopt);
  DLOG_INFO("ANT Search Found Device: {}", identifier.description());
  {
    std::lock_guard lock(mDataMutex);
    mFoundDevice = identifier;
    mMountedDevice = device;
  }
  if (state() == kBackgroundSearch) {
    mListeners.forEach([&device](AntManagerListener* listener) { listener->antDeviceDetected(device); });
  }
  return device;
}

std::optional<DodozeMountedDevice> AntManager::searchForDeviceWithWhitelist(const QList<quint32>& whitelist,
                                                                            const QList<quint32>& blacklist,
                                                                            qint32 modes, Error* error) {
  // Numbered before the lock is asked for: a search that holds the stick sees it is replaced
  // and lets it go.
  const quint64 mine = ++mNewDeviceSearches;
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("searchForDeviceWithWhitelist"));
    return std::nullopt;
  }
  mRunningNewDeviceSearch = mine;
  const auto notRunning = qScopeGuard([this] { mRunningNewDeviceSearch = 0; });
  DLOG_INFO("ANT searchForDevice whitelist:{} blacklist:{} modes:{}", unitList(whitelist), unitList(blacklist), modes);
  reset();
  std::optional<DodozeMountedDevice> found;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    clearError(error);
    if (searchReplaced()) {
      DLOG_INFO("ANT search replaced by a newer one");
      setError(error, kDeviceErrorAntNotFound);
      break;
    }
    Error local;
    found = searchOnce(whitelist, blacklist, modes, 61.0, &local);
    if (error) *error = local;
    if (found || !isAntSerialFailure(&local)) break;
    reset();
  }
  return found;
}

// Pairing and authentication

QList<quint32> AntManager::prePairedDevices() {
  QList<quint32> out;
  if (!mHost) return out;
  for (uint8_t entry = 0; entry < 255; ++entry) {
    uint16_t value = 0;
    uint32_t deviceId = 0;
    if (!mHost->getFactorySavedPairingInfo(entry, &value, &deviceId)) break;
    out.append(deviceId);
  }
  return out;
}

bool AntManager::isPrePaired(quint32 unitID) { return prePairedDevices().contains(unitID); }

bool AntManager::authenticateWithPassword(const std::optional<QByteArray>& passkey, bool pair, QByteArray* response,
                                          Error* error) {
  std::optional<AntDeviceIdentifier> found;
  {
    std::lock_guard lock(mDataMutex);
    found = mFoundDevice;
  }
  if (!found || !mHost) {
    DLOG_WARN("ANT authenticate failed, foundDevice is nil");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral(" authenticate failed, foundDevice is nil"));
    return false;
  }
  DLOG_INFO("ANT begin authenticate. Pair: {}", pair ? "Yes" : "No");
  if (response) response->clear();
  uint8_t answer[255] = {};
  uint8_t answerLength = 255;
  uint8_t accepted = 0;
  if (pair) {
    const QByteArray name = pairingString().toUtf8();
    if (name.size() > 255) {
      DLOG_WARN("ANT pairing name is longer than 255 bytes");
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Pairing name too long"));
      return false;
    }
    DLOG_INFO("ANT pairing");
    accepted = mHost->Authenticate(antfs::kAuthPairing, reinterpret_cast<const uint8_t*>(name.constData()),
                                   uint8_t(name.size()), answer, &answerLength, 60000);
  } else {
    DLOG_INFO("ANT authenticating");
    const QByteArray key = passkey.value_or(QByteArray()).left(255);
    accepted = mHost->Authenticate(found->authenticationType(),
                                   key.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(key.constData()),
                                   uint8_t(key.size()), answer, &answerLength, 10000);
  }
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT Authentication request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Authentication request failed"));
    return false;
  }
  DLOG_INFO("ANT Authentication request passed");
  const uint32_t result = waitForResponse();
  const quint32 unit = found->unitID();
  switch (result) {
    case antfs::kSerialFailure: setError(error, kDeviceErrorAntSerialFailure); return false;
    case antfs::kAuthenticateReject: {
      DLOG_WARN("ANT Authentication rejected: {}", result);
      int counted = 0;
      {
        std::lock_guard lock(mDataMutex);
        counted = mRejections[unit]++;
        if (counted >= 2) mRejections.erase(unit);
      }
      if (counted < 2) {
        setError(error, kDeviceErrorAntAuthenticationFailure, QStringLiteral("Authentication failed"));
      } else {
        DLOG_WARN("ANT Authentication rejected 3 times, deleting passkey");
        setError(error, kDeviceErrorAntAuthenticationRequired, QStringLiteral("Authentication rejected"));
        ant_passkeys::savePasskey(std::nullopt, unit);
      }
      return false;
    }
    case antfs::kAuthenticateFail:
      DLOG_WARN("ANT Authentication failed.");
      setError(error, kDeviceErrorAntAuthenticationFailure, QStringLiteral("Authentication failed"));
      return false;
    case antfs::kAuthenticatePass: {
      DLOG_INFO("ANT Authentication passed");
      {
        std::lock_guard lock(mDataMutex);
        mRejections.erase(unit);
      }
      if (pair && response && answerLength > 0)
        *response = QByteArray(reinterpret_cast<const char*>(answer), answerLength);
      Error timeError;
      if (!setTimeLocked(&timeError)) DLOG_WARN("Failed to set time on device {}: {}", unit, timeError.message());
      break;
    }
    default:
      DLOG_WARN("ANT Authentication failed: {}", result);
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Authentication failed"));
      return false;
  }
  if (pingEnabled() && mHost) {
    DLOG_INFO("ANT enable ping on host");
    mHost->Channel().EnablePing(true);
  }
  return true;
}

std::optional<DodozeMountedDevice> AntManager::searchForDevice(quint32 unitID, bool authenticate, Error* error) {
  DLOG_INFO("Search for device {}", unitID);
  std::optional<DodozeMountedDevice> device;
  for (int attempt = 1;; ++attempt) {
    clearError(error);
    device = searchOnce({unitID}, {}, 0, 61.0, error);
    if (!device) {
      if (!isAntSerialFailure(error)) return std::nullopt;
      reset();
      if (attempt < kAttempts) continue;
      return std::nullopt;
    }
    if (!authenticate) return device;
    if (!mHost || mHost->GetStatus() != AntfsHostStatus::Connected) return device;
    const std::optional<QByteArray> passkey = ant_passkeys::readPasskey(unitID);
    quint8 authType = 0;
    {
      std::lock_guard lock(mDataMutex);
      authType = mFoundDevice ? mFoundDevice->authenticationType() : 0;
    }
    if (!passkey && authType == antfs::kAuthPasskey) {
      // Going on unauthenticated would only fail later with a less telling error.
      DLOG_ERROR("Passkey is required but not found");
      setError(error, kDeviceErrorAntAuthenticationRequired, QStringLiteral("Authentication rejected"));
      return std::nullopt;
    }
    if (authenticateWithPassword(passkey, false, nullptr, error)) {
      clearError(error);
    } else {
      DLOG_INFO("Authentication failed after search");
      if (isAntSerialFailure(error) || isAuthFailure(error)) reset();
    }
    if (attempt >= kAttempts) return hasError(error) ? std::nullopt : device;
  }
}

bool AntManager::pair(quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("pair"));
    return false;
  }
  DLOG_INFO("ANT begin pairing");
  setState(kPairing);
  bool ok = false;
  for (int attempt = 0; attempt < kAttempts && !ok; ++attempt) {
    clearError(error);
    ant_passkeys::savePasskey(std::nullopt, unitID);
    if (!searchForDevice(unitID, false, error)) break;
    std::optional<QByteArray> key = ant_passkeys::readPasskey(unitID);
    quint8 authType = 0;
    {
      std::lock_guard data(mDataMutex);
      authType = mFoundDevice ? mFoundDevice->authenticationType() : 0;
    }
    bool pairing = true;
    if (isPrePaired(unitID)) {
      pairing = false;
      if (!key && authType == antfs::kAuthPasskey) {
        key = ant_passkeys::computeAntPasskey(unitID);
        ant_passkeys::savePasskey(key, unitID);
      }
    }
    if (authType == antfs::kAuthPassThrough) pairing = false;
    QByteArray response;
    if (authenticateWithPassword(key, pairing, &response, error)) {
      DLOG_INFO("ANT pairing succeeded");
      if (pairing && !response.isEmpty()) ant_passkeys::savePasskey(response, unitID);
      ok = true;
      break;
    }
    DLOG_INFO("ANT pairing failed");
    reset();
    if (!isAntSerialFailure(error) && !isAuthFailure(error)) break;
  }
  setState(kBusy);
  if (ok) clearError(error);
  return ok;
}

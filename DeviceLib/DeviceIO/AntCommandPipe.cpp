// The ANT manager's command pipe: set time, factory reset and protobuf requests, and the parse of
// a pipe response.
#include "DeviceLib/DeviceIO/AntManagerInternal.h"
#include "platform/Log.h"
#include "software/ANTFS/ANTFSHost.h"

#include <QTimeZone>

using namespace ant_errors;
using namespace ant_manager_detail;

// AntResponse

std::optional<AntResponse> AntResponse::parse(const QByteArray& bytes) {
  if (bytes.size() < 8) return std::nullopt;
  AntResponse out;
  out.commandPipeId = byteAt(bytes, 0);
  out.sequenceNumber = byteAt(bytes, 3);
  out.commandIdResponseIsFor = byteAt(bytes, 4);
  out.responseCode = byteAt(bytes, 6);
  int header = 8;
  if (out.commandIdResponseIsFor == 11 || out.commandIdResponseIsFor == 12) {
    if (bytes.size() < 16) {
      DLOG_WARN("Failed to parse ANT Pipe Response for command {}. Header was incomplete.", out.commandIdResponseIsFor);
      return std::nullopt;
    }
    out.protobufResultCode = qint8(byteAt(bytes, 8));
    out.protobufRequestID = quint32(byteAt(bytes, 12)) | quint32(byteAt(bytes, 13)) << 8 |
                            quint32(byteAt(bytes, 14)) << 16 | quint32(byteAt(bytes, 15)) << 24;
    header = 16;
  }
  if (bytes.size() > header) out.payload = bytes.mid(header);
  return out;
}
// Command pipe

QByteArray AntManager::buildSetTimePacket(bool withDaylightSaving) const {
  const QDateTime now = mConfig.now().toUTC();
  const QTimeZone zone = mConfig.timeZone();
  const int offsetSeconds = zone.offsetFromUtc(now);
  const int units = offsetSeconds / 900;
  DLOG_INFO("ANT setTime to {} with a 15-minute increment time zone offset of {}", now.toString(Qt::ISODate), units);
  auto dodozeSeconds = [](const QDateTime& time) { return quint32(time.toSecsSinceEpoch() - kDodozeEpochUnix); };
  QByteArray packet(16, '\0');
  packet[0] = 3;
  putLe32(packet, 4, dodozeSeconds(now));
  packet[12] = char(0x80);
  packet[13] = char(qint8(units));
  if (!withDaylightSaving) return packet;
  const QTimeZone::OffsetData next = zone.nextTransition(now);
  if (!next.atUtc.isValid()) {
    DLOG_INFO("The time zone {} does not currently observe daylight saving time", QString::fromUtf8(zone.id()));
    return packet;
  }
  const QTimeZone::OffsetData after = zone.nextTransition(next.atUtc);
  QDateTime start = next.atUtc;
  QDateTime end = after.atUtc;
  if (zone.isDaylightTime(now)) {
    start = after.atUtc.isValid() ? std::max(next.atUtc, after.atUtc) : next.atUtc;
    end = zone.nextTransition(start).atUtc;
  }
  const int dstUnits = zone.daylightTimeOffset(now) / 60 / 15;
  DLOG_INFO("DST start: {}, DST end: {}, DST adjustemnt: {}", start.toString(Qt::ISODate), end.toString(Qt::ISODate),
            dstUnits);
  packet.resize(24);
  packet[14] = 1;
  packet[15] = char(dstUnits);
  putLe32(packet, 16, start.isValid() ? dodozeSeconds(start) : 0);
  putLe32(packet, 20, end.isValid() ? dodozeSeconds(end) : 0);
  return packet;
}

bool AntManager::setTimeLocked(Error* error) {
  if (!mHost) return false;
  {
    std::lock_guard lock(mDataMutex);
    if (mFoundDevice && mFoundDevice->manufacturerID() == 2) return true;
  }
  auto nilResponse = [&] {
    DLOG_WARN("ANT setTime: nil response");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("setTime: nil response"));
  };
  auto parse = [&](const std::optional<QByteArray>& answer, bool* supportsDst) {
    const QByteArray bytes = answer.value_or(QByteArray());
    if (answer && byteAt(bytes, 0) == 2 && byteAt(bytes, 3) == 0 && byteAt(bytes, 4) == 3) {
      DLOG_INFO("ANT setTime: success");
      if (supportsDst) *supportsDst = byteAt(bytes, 14) != 0;
      return true;
    }
    DLOG_WARN("ANT setTime: Bad response");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("setTime: Bad response"));
    return false;
  };
  if (!upload(buildSetTimePacket(false), kPipeIndex, nullptr, 2, error)) {
    nilResponse();
    return false;
  }
  bool supportsDst = false;
  if (!parse(download(kPipeIndex, 18000.0, 0, nullptr, nullptr), &supportsDst)) return false;
  if (!supportsDst) return true;
  DLOG_INFO("Device supports DST, re-setting time with DST included");
  if (!upload(buildSetTimePacket(true), kPipeIndex, nullptr, 2, error)) {
    nilResponse();
    return true;  // the clock is set already
  }
  return parse(download(kPipeIndex, 18000.0, 0, nullptr, nullptr), nullptr);
}

bool AntManager::factoryResetLocked(Error* error) {
  if (!mHost) return false;
  const QByteArray request(8, '\0');
  QByteArray withId = request;
  withId[0] = 8;
  if (!upload(withId, kPipeIndex, nullptr, 2, error)) {
    DLOG_INFO("ANT factoryReset failed.");
    return false;
  }
  const auto answer = download(kPipeIndex, 18000.0, 0, nullptr, error);
  if (!answer) {
    DLOG_WARN("ANT factoryReset failed: nil response");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("factoryReset: nil response"));
    return false;
  }
  if (byteAt(*answer, 0) == 2 && byteAt(*answer, 3) == 0 && byteAt(*answer, 4) == 8 && byteAt(*answer, 6) == 0) {
    DLOG_WARN("ANT factoryReset: success");
    disconnectLocked(nullptr);
    return true;
  }
  DLOG_WARN("ANT factoryReset failed: Bad response: {}", byteAt(*answer, 6));
  setError(error, kDeviceErrorAntUnspecified, QStringLiteral("factoryReset: Bad response"));
  return false;
}

bool AntManager::sendProtobufCommand(quint8 command, quint32 protobufId, const QByteArray& data,
                                     ProgressTransporter* progress, AntResponse* response, Error* error) {
  if (!mHost) return false;
  QByteArray request(8, '\0');
  request[0] = char(command);
  putLe32(request, 4, protobufId);
  if (command == 11) request += data;
  if (!upload(request, kPipeIndex, progress, 8, error)) return false;
  auto fail = [&](const char* text) {
    const QString detail = QString::fromLatin1(text).arg(protobufId);
    DLOG_WARN("{}", detail);
    setError(error, kDeviceErrorAntUnspecified, detail);
    return false;
  };
  const auto answer = download(kPipeIndex, 8.0, 30.0, nullptr, error);
  if (!answer) return fail("ANT sendProtobufCommand: No response. protobuf ID: %1");
  const auto parsed = AntResponse::parse(*answer);
  if (!parsed) return fail("ANT sendProtobufCommand: could not parse ANT Response. protobuf ID: %1");
  if (parsed->commandPipeId != 2 || parsed->sequenceNumber != 0 || parsed->commandIdResponseIsFor != command)
    return fail("ANT sendProtobufCommand: Bad response. protobuf ID: %1");
  // Only the header is logged: payloads can carry Wi-Fi secrets.
  DLOG_INFO("ANT protobuf answer: command {} id {} {} bytes", command, protobufId,
            parsed->payload ? parsed->payload->size() : 0);
  *response = *parsed;
  return true;
}

bool AntManager::setTime(quint32 unitID, Error* error) {
  return retryLoop(unitID, "setTime", ant_retry::Rule::Command, error,
                   [&](Error* e, bool*) { return setTimeLocked(e); });
}

bool AntManager::factoryReset(quint32 unitID, Error* error) {
  return retryLoop(unitID, "factoryReset", ant_retry::Rule::Command, error,
                   [&](Error* e, bool*) { return factoryResetLocked(e); });
}

std::optional<AntResponse> AntManager::requestProtobuf(quint32 unitID, quint32 protobufId, Error* error) {
  std::optional<AntResponse> out;
  retryLoop(unitID, "requestProtobuf", ant_retry::Rule::Command, error, [&](Error* e, bool*) {
    AntResponse response;
    if (!sendProtobufCommand(12, protobufId, {}, nullptr, &response, e)) return false;
    out = response;
    return true;
  });
  return out;
}

std::optional<AntResponse> AntManager::sendProtobuf(quint32 unitID, quint32 protobufId, const QByteArray& data,
                                                    ProgressTransporter* progress, Error* error) {
  if (data.isEmpty()) {
    DLOG_WARN("Failed to send protobuf command. Data is not valid.");
    return std::nullopt;
  }
  std::optional<AntResponse> out;
  retryLoop(unitID, "sendProtobuf", ant_retry::Rule::Command, error, [&](Error* e, bool*) {
    AntResponse response;
    if (!sendProtobufCommand(11, protobufId, data, progress, &response, e)) return false;
    out = response;
    return true;
  });
  return out;
}

#pragma once
// What the operation calls of the user-interface program share (OperationCallsAdapter, generated
// from the families' declarations, derives from it): the look-up of the record a start call
// names, the token or refusal it answers with, and the forms of the requests' unit ids.

#include "core/operation/OperationToken.h"
#include "platform/Expected.h"
#include "service/pellamService/sdcards/UpdatableSdCardRecord.h"

#include <QString>
#include <memory>
#include <optional>

class DeviceManager;
class DeviceRecord;
class IPCClientProtocol;
class OperationService;

class OperationCallsSupport {
 public:
  // `client` hears the answers that go to the user-interface program directly.
  OperationCallsSupport(std::shared_ptr<OperationService> service, std::weak_ptr<DeviceManager> devices,
                        std::weak_ptr<IPCClientProtocol> client = {});

 protected:
  using DevicePtr = std::shared_ptr<DeviceRecord>;
  using UpdatableSdCardRecordPtr = std::shared_ptr<UpdatableSdCardRecord>;
  using TokenResult = Expected<OperationToken>;
  // Which form of the device the operation needs: the managed record, or the full one (also the
  // record of a device that is detected but not added yet).
  enum class Record { Managed, Full };

  // The token `queue` answers for the record of the unit, or none (no record holds the unit, or
  // none is named).
  template <typename Queue>
  std::optional<OperationToken> queueForDevice(const char* call, std::optional<quint32> unitID, Record record,
                                               Queue queue);
  // The same for the updatable SD card of the unique id, when the SD-card manager knows it.
  template <typename Queue>
  std::optional<OperationToken> queueForCard(const char* call, const QString& uniqueCardId, Queue queue);
  // The token of a queued operation; for a queue that was refused or failed, no token, and the
  // reason goes to the user-interface program with the reply.
  static std::optional<OperationToken> tokenOf(const char* call, const TokenResult& result);
  // The unit of a request that may not have decoded: none then.
  template <typename Request>
  static std::optional<quint32> unitOf(const std::optional<Request>& request) {
    if (!request) return std::nullopt;
    return request->unitID();
  }
  // A unit id sent in 64 bits: none beyond 32 bits, which no device has.
  static std::optional<quint32> unitFrom(quint64 unitID);
  // Logs a call that came without its request (one that did not decode).
  static void noRequest(const char* call);
  static void noRequest(const char* call, quint32 unitID);
  const std::weak_ptr<IPCClientProtocol>& client() const { return mClient; }

  std::shared_ptr<OperationService> mService;

 private:
  DevicePtr deviceRecord(quint32 unitID, Record record) const;
  std::shared_ptr<UpdatableSdCardRecord> cardRecord(const QString& uniqueCardId) const;

  std::weak_ptr<DeviceManager> mDevices;
  std::weak_ptr<IPCClientProtocol> mClient;
};

template <typename Queue>
std::optional<OperationToken> OperationCallsSupport::queueForDevice(const char* call, std::optional<quint32> unitID,
                                                                    Record record, Queue queue) {
  if (!unitID) return std::nullopt;
  const DevicePtr device = deviceRecord(*unitID, record);
  if (!device) return std::nullopt;
  return tokenOf(call, queue(*mService, device));
}

template <typename Queue>
std::optional<OperationToken> OperationCallsSupport::queueForCard(const char* call, const QString& uniqueCardId,
                                                                  Queue queue) {
  const std::shared_ptr<UpdatableSdCardRecord> card = cardRecord(uniqueCardId);
  if (!card) return std::nullopt;
  return tokenOf(call, queue(*mService, card));
}

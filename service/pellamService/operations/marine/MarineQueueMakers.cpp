#include "service/pellamService/operations/marine/MarineQueueMakers.h"

#include "core/IPC/IPCServiceProtocol.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/operations/marine/ChartSubscriptionUpdateOperation.h"
#include "service/pellamService/operations/marine/MarineBulkSoftwareUpdateOperation.h"

#include <algorithm>

namespace marine_queues {
namespace {

// A marine destination is a write target another program names: only a detected card volume's
// root is taken, and never the volume of a device the service manages.
bool acceptsDestination(const char* what, const QString& path, Error* error) {
  if (isMarineCard(path)) return true;
  DLOG_ERROR("OperationService: refused a {} to \"{}\": it is no detected card volume", what, path);
  operationServiceError(kOperationRefusedDestinationError,
                        QStringLiteral("The destination is no removable volume's root"))
      .assignTo(error);
  return false;
}

}  // namespace

QueueContext::TokenResult queueMarineBulkSoftwareUpdate(const QString& destination) {
  // The software erases the whole card: only a blank one is taken, never one of the program's own
  // cards or one that holds the maker's content.
  if (!isBlankCard(destination)) {
    DLOG_ERROR("OperationService: refused a marine software update to \"{}\": it is no blank memory card", destination);
    return operationServiceError(kOperationRefusedDestinationError,
                                 QStringLiteral("The destination is no blank memory card"));
  }
  return MarineBulkSoftwareUpdateOperation::create(destination)->token();
}

QueueContext::TokenResult queueChartSubscriptionUpdate(const QString& destination,
                                                       const ChartSubscription& subscription,
                                                       const QString& customerGuid) {
  Error refused;
  if (!acceptsDestination("chart subscription update", destination, &refused)) return refused;
  return ChartSubscriptionUpdateOperation::create(destination, subscription, customerGuid, false)->token();
}

quint64 computerSpaceNeeded(const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error) {
  return ChartSubscriptionUpdateOperation::computerSpaceNeeded(response, {}, error);
}

void answerCardSpaceNeeded(const QString& destination, const ChartSubscription& subscription,
                           const QString& customerGuid, std::weak_ptr<IPCClientProtocol> client) {
  auto answer = [client](quint64 bytes, const std::optional<Error>& error) {
    platform::dispatchMain([client, bytes, error] {
      if (const auto c = client.lock()) c->getChartSubscriptionUpdateOperationSdSpaceNeededFinished(bytes, error);
    });
  };
  Error refused;
  if (!acceptsDestination("chart space question", destination, &refused)) {
    answer(0, refused);
    return;
  }
  // A failed planning answers too, with its error.
  ChartSubscriptionUpdateOperation::create(destination, subscription, customerGuid, true)
      ->calculateSdSpaceNeeded()
      .then(nullptr, [answer](qint64 bytes) { answer(quint64(std::max<qint64>(0, bytes)), std::nullopt); })
      .catchError(nullptr, [answer](const Error& error) {
        DLOG_ERROR("OperationService: the chart card's space could not be told: {}", error.localizedDescription());
        answer(0, error);
      });
}

}  // namespace marine_queues

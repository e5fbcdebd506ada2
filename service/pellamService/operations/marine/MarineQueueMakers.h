#pragma once
// The queue makers of the marine family's operations (Marine.operations). The marine operations
// join no queue: each runs its own work from when it is made, and its token only names it.

#include "service/pellamService/operations/QueueContext.h"

#include <memory>

class ChartSubscription;
class GetChartSubscriptionCompressedDownloadInfoResponse;
class IPCClientProtocol;

namespace marine_queues {

// The bulk marine software update onto the destination, a blank memory card (isBlankCard): the
// software erases the whole card, so one of the program's own cards or one that holds the maker's
// content is refused (kOperationRefusedDestinationError).
QueueContext::TokenResult queueMarineBulkSoftwareUpdate(const QString& destination);
// The chart subscription's update onto the destination, a detected card volume's root
// (isMarineCard); any other destination is refused (kOperationRefusedDestinationError).
QueueContext::TokenResult queueChartSubscriptionUpdate(const QString& destination,
                                                       const ChartSubscription& subscription,
                                                       const QString& customerGuid);
// The bytes a chart-subscription download needs on the computer (0 with the error on failure).
quint64 computerSpaceNeeded(const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error);
// Answers the client, on the main thread, with the bytes the update needs on the card, or 0 and
// the error (a destination refused as above, or the planning's failure).
void answerCardSpaceNeeded(const QString& destination, const ChartSubscription& subscription,
                           const QString& customerGuid, std::weak_ptr<IPCClientProtocol> client);

}  // namespace marine_queues

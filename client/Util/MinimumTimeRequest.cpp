#include "client/Util/MinimumTimeRequest.h"

#include "client/Util/UIConstants.h"

#include <QCoreApplication>
#include <QTimer>

void performAsyncRequestWithMinimumTime(const std::shared_ptr<ServerRequest>& request, double minimum,
                                        ServerRequestBlock block) {
  const double start = UIConstants::now();
  request->performAsyncRequestWithBlock(
      [start, minimum, block = std::move(block)](const std::any& result, const std::optional<Error>& error) {
        const int remaining = UIConstants::dispatchDelay(start, minimum);
        QTimer::singleShot(remaining, QCoreApplication::instance(), [block, result, error] { block(result, error); });
      });
}

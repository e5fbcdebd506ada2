#pragma once
// The marine callbacks of a listener that goes by the charts and the chart subscriptions
// answered alone: the error beside a missing answer is dropped here, and each answer (none on a
// failure) reaches the listener's own handler of the answer and the customer.

#include "core/IPC/IPCMarineCallbacks.h"

class ChartAnswerCallbacks : public ipc::MarineCallbacks {
 public:
  virtual void getChartsComplete(const std::optional<ChartsForCustomerResponse>& response,
                                 const QString& customerGuid) = 0;
  virtual void getChartSubscriptionsComplete(const std::optional<GetChartSubscriptionsResponse>& response,
                                             const QString& customerGuid) = 0;

  void getChartsComplete(const std::optional<ChartsForCustomerResponse>& response, const QString& customerGuid,
                         const std::optional<Error>&) final {
    getChartsComplete(response, customerGuid);
  }
  void getChartSubscriptionsComplete(const std::optional<GetChartSubscriptionsResponse>& response,
                                     const QString& customerGuid, const std::optional<Error>&) final {
    getChartSubscriptionsComplete(response, customerGuid);
  }
};

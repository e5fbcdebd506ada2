#pragma once
// The reports of one device transfer handed to the job's progress calculator (none: they go
// nowhere).

#include "DeviceLib/DeviceIO/TransferObject.h"
#include "service/pellamService/operations/ProcessorProgressCalculator.h"

#include <memory>

class CalculatorTransferProgress : public ProgressDelegate {
 public:
  explicit CalculatorTransferProgress(std::shared_ptr<ProcessorProgressCalculator> calculator)
      : mCalculator(std::move(calculator)) {}
  void transferProgressSent(quint64 sent, quint64 total, double speed) override {
    if (mCalculator) mCalculator->onTransferProgress(sent, total, speed);
  }

 private:
  const std::shared_ptr<ProcessorProgressCalculator> mCalculator;
};

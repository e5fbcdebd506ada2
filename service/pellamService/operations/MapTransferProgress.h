#pragma once
// The progress of one transfer call of a map operation: the bytes each report adds to the
// transfer's count so far. Reports never go down; one below the highest adds nothing.

#include "DeviceLib/DeviceIO/TransferObject.h"

#include <algorithm>
#include <atomic>
#include <functional>

class MapTransferProgress : public ProgressDelegate {
 public:
  explicit MapTransferProgress(std::function<void(quint64 added)> added) : mAdded(std::move(added)) {}
  void transferProgressSent(quint64 sent, quint64, double) override {
    quint64 before = mHighest.load();
    while (sent > before && !mHighest.compare_exchange_weak(before, sent)) {}
    if (sent > before) mAdded(sent - before);
  }

 private:
  const std::function<void(quint64)> mAdded;
  std::atomic<quint64> mHighest{0};
};

// The copy step's progress receiver of the universal-map and the updatable SD-card map updates:
// both count alike, so both are this class.
using UniversalMapTransferProgressDelegate = MapTransferProgress;
using UpdatableSdCardMapTransferProgressDelegate = MapTransferProgress;

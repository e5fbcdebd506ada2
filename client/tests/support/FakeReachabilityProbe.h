#pragma once
// A reachability probe that answers at once with what the test set.

#include "client/UI/Shared/Reachability.h"

class FakeReachabilityProbe final : public ReachabilityProbe {
 public:
  explicit FakeReachabilityProbe(bool reachable = true) : reachable(reachable) {}
  void check(std::function<void(bool)> done) override {
    ++checks;
    done(reachable);
  }
  bool reachable;
  int checks = 0;
};

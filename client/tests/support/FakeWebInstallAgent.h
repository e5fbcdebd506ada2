#pragma once
// A web-install agent for the tests of the pages of a web-install flow: it records what the
// pages hand it (updates to install, the end of the flow, the devices it is asked about) and
// answers the question for an added device's update as the test says, at once or when the test
// calls the kept completion.

#include "client/UI/Shared/WebInstallAgent.h"

#include <QList>
#include <functional>
#include <optional>

class FakeWebInstallAgent final : public WebInstallAgent {
 public:
  struct HandOver {
    QVariantList updates;
    quint32 groupDevice;
    quint32 device;
  };
  using Completion = std::function<void(std::optional<QVariant>)>;

  void navigateAndInstallUpdates(const QVariantList& updates, const UpdateGroup& group,
                                 const ClientDevice& device) override {
    handOvers.append({updates, group.deviceId(), device.unitID()});
  }
  void exitFlow() override { ++exits; }
  void getUpdateForAddedDevice(const ClientDevice& device, Completion completion) override {
    askedFor.append(device.unitID());
    if (answerLater) pending = std::move(completion);
    else completion(update);
  }

  QList<HandOver> handOvers;
  int exits = 0;
  QList<quint32> askedFor;
  // The answer for an added device (none: the device does not fit the manifest).
  std::optional<QVariant> update;
  // Keeps the completion in `pending` instead of answering at once.
  bool answerLater = false;
  Completion pending;
};

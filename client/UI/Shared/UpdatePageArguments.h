#pragma once
// What the update pages are made from, as the page factory hands their doors' arguments
// (UpdateStepDoors.h) to their makers; and StepPageBase, what a step page holds of its run.

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/DialogRunner.h"
#include "core/operation/OperationToken.h"

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class Error;
class QWidget;
class ServiceClient;
class WizardDelegate;

namespace update_pages {

// What a step page of a run is made from: the run's queue and the wizard it reports to, the
// banners and the navigation (null for the pages that do without), and the values it follows.
struct StepArguments {
  std::shared_ptr<OperationQueueProxy> queue;
  WizardDelegate* wizard = nullptr;
  BannerBar* banners = nullptr;
  NavigationController* navigation = nullptr;
  QList<OperationToken> tokens;
  OperationToken token;
  UpdateRequest request;  // an empty request when none is given
  QString title;          // the prepare page's title key
  int type = 0;           // the map page's kind
  QString contentName;    // what a web install installs
};
// What the pages that need them can be made from: a queue and a wizard always, the banners and
// the navigation when asked for; nothing when one is missing.
enum class StepNeeds { QueueAndWizard, Banners, BannersAndNavigation };
std::optional<StepArguments> stepArgumentsOf(const PageContext& context, WizardDelegate* wizard,
                                             const std::shared_ptr<OperationQueueProxy>& queue, StepNeeds needs);
// The same from a step door's arguments, with what the step takes of the run.
template <typename Args>
std::optional<StepArguments> stepArgumentsOf(const PageContext& context, const Args& args, StepNeeds needs) {
  std::optional<StepArguments> step = stepArgumentsOf(context, args.wizardDelegate, args.queueProxy, needs);
  if (!step) return step;
  if constexpr (requires { args.tokens; }) step->tokens = args.tokens.value_or(QList<OperationToken>());
  if constexpr (requires { args.token; }) step->token = args.token.value_or(OperationToken());
  if constexpr (requires { args.updateRequest; }) step->request = args.updateRequest.value_or(UpdateRequest());
  if constexpr (requires { args.title; }) step->title = args.title.value_or(QString());
  if constexpr (requires { args.type; }) step->type = args.type.value_or(0);
  if constexpr (requires { args.contentName; }) step->contentName = args.contentName.value_or(QString());
  return step;
}

// What the first pages of a run are made from: its request, the navigation and the banners
// (all needed), and the run's queue where it has one.
struct RunArguments {
  UpdateRequest request;
  NavigationController* navigation = nullptr;
  BannerBar* banners = nullptr;
  std::shared_ptr<OperationQueueProxy> queue;  // null when none is given
  bool golfSoftwareOnly = false;
  QString contentName;
  // The device the run is for, when its opener names it; else the active item's device.
  std::optional<quint32> unitId;
};
// The intro pages' run, from the values their doors' arguments hold: nothing when the request,
// the navigation or the banners are missing. The run has no queue.
std::optional<RunArguments> runArgumentsOf(const PageContext& context, const std::optional<UpdateRequest>& request,
                                           bool golfSoftwareOnly, const QString& contentName);
// A wizard's run: nothing without the request, the navigation, the banners or the queue.
std::optional<RunArguments> runArgumentsOf(const PageContext& context, const doors::UpdateWizardArgs& args);
// The step page behind the door, with `wizard` as the wizard it reports to beside the given
// arguments (a stand-in keeps them all).
template <typename Door>
QWidget* wizardPage(WizardDelegate* wizard, const PageContext& context, typename Door::Args args = {}) {
  args.wizardDelegate = wizard;
  return doors::open<Door>(context, args);
}
// The wizard behind a page's delegate object (null when it is gone or offers no WizardDelegate).
WizardDelegate* wizardOf(QObject* object);
// The device's capabilities (the defaults without a device or capabilities).
Capabilities capabilitiesOf(const ClientDevicePtr& device);
// The device's unit id, else the queue's (0 without either).
quint32 unitIDOf(const ClientDevicePtr& device, const std::shared_ptr<OperationQueueProxy>& queue);
// What a step page that follows the run's operations holds of the run, and asks of it: the
// wizard it reports to (held weakly: a wizard that has gone is asked nothing), the run's queue,
// the service, the banners and the device (the one given, else the active item's).
class StepPageBase {
 protected:
  StepPageBase(WizardDelegate* wizard, std::shared_ptr<OperationQueueProxy> queue, ServiceClient& client,
               BannerBar& banners, ClientDevicePtr device);
  ~StepPageBase() = default;

  WizardDelegate* delegate() const { return wizardOf(mDelegateObject.data()); }
  Capabilities capabilities() const { return capabilitiesOf(mDevice); }
  quint32 unitID() const { return unitIDOf(mDevice, mQueueProxy); }

  QPointer<QObject> mDelegateObject;
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  ServiceClient& mClient;
  BannerBar& mNotificationCenter;
  ClientDevicePtr mDevice;
};
// The error of a failed operation's progress (an empty error when there is none).
Error progressError(const DeviceOpProgress& progress);
// The computer's missing bytes of a disk-full error (0 when it does not say).
quint64 diskSpaceNeeded(const Error& error);
// The reason the service gave for an operation's failure, as a sentence of its own; empty when it
// gave none (or the connection to it dropped).
QString failureReason(const DeviceOpProgress& failed);
// The banner of a run that ends in a failed operation: the update could not be installed, and
// why when the program knows: the reason the service gave for the failure (or for refusing to
// start it); an update the service could not start at all is one this version cannot install
// yet (maps above all), which trying again does not mend. A run that ended with a lost service
// could not be finished: it says so.
QString installFailedText(const DeviceOpProgress& failed);
// The failure of `token` when the connection to the service drops under it: the operation ended
// with the service and never reports again (the error is the IPC connection-lost error).
DeviceOpProgress endedWithTheService(const OperationToken& token);
// Asks for the device that the operations `tokens` of `page` need (the window that waits for it,
// open while the answer is): `cancelled` runs when the user cancelled the window. Nothing runs
// when the device came, when one of the operations ended meanwhile (the service gave up on the
// device: the page hears it with its own report), and when the page went while the window waited.
Question waitForDevice(QWidget* page, quint32 unitID, ServiceClient& client, const QList<OperationToken>& tokens,
                       std::function<void()> cancelled);

}  // namespace update_pages

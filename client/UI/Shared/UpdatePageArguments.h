#pragma once
// The arguments the update pages take when they are made by name through the PageFactory, and
// the value types they travel as; and StepPageBase, what a step page holds of its run.
//
//   "updateRequest"   UpdateRequest                         what the run installs
//   "queueProxy"      std::shared_ptr<OperationQueueProxy>  the run's client operation queue
//   "wizardDelegate"  QObject* offering WizardDelegate      the wizard the page reports to
//   "tokens"          QList<OperationToken>                 the operations the page follows
//   "token"           OperationToken                        the one operation of the page
//   "title"           QString                               the page's title key (prepare pages)
//   "type"            int                                   the map page's kind (0 one, 1 several, 2 courses)
//   "isGolfSoftwareUpdateOnly"  bool

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/operation/OperationToken.h"

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QVariantMap>
#include <memory>

class Error;
class ServiceClient;
class WizardDelegate;

namespace update_pages {

inline constexpr char kUpdateRequest[] = "updateRequest";
inline constexpr char kQueueProxy[] = "queueProxy";
inline constexpr char kWizardDelegate[] = "wizardDelegate";
inline constexpr char kTokens[] = "tokens";
inline constexpr char kToken[] = "token";
inline constexpr char kTitle[] = "title";
inline constexpr char kType[] = "type";
inline constexpr char kGolfSoftwareOnly[] = "isGolfSoftwareUpdateOnly";

inline QString key(const char* name) { return QString::fromLatin1(name); }

std::shared_ptr<OperationQueueProxy> queueProxyOf(const QVariantMap& arguments);
std::optional<UpdateRequest> updateRequestOf(const QVariantMap& arguments);
WizardDelegate* wizardDelegateOf(const QVariantMap& arguments);
QList<OperationToken> tokensOf(const QVariantMap& arguments);
QVariant tokensValue(const QList<OperationToken>& tokens);

// What a step page of a run is made from: the run's queue and the wizard it reports to, the
// banners and the navigation (null for the pages that do without), and the values it follows.
struct StepArguments {
  std::shared_ptr<OperationQueueProxy> queue;
  WizardDelegate* wizard = nullptr;
  BannerBar* banners = nullptr;
  NavigationController* navigation = nullptr;
  QList<OperationToken> tokens;
  OperationToken token;
  UpdateRequest request;  // an empty request when the map holds none
  QString title;          // the prepare page's title key
  int type = 0;           // the map page's kind
  QString contentName;    // what a web install installs
};
// What the pages that need them can be made from: a queue and a wizard always, the banners and
// the navigation when asked for; nothing when one is missing.
enum class StepNeeds { QueueAndWizard, Banners, BannersAndNavigation };
std::optional<StepArguments> stepArgumentsOf(const PageContext& context, const QVariantMap& arguments, StepNeeds needs);

// What the first pages of a run are made from: its request, the navigation and the banners
// (all needed), and the run's queue where it has one.
struct RunArguments {
  UpdateRequest request;
  NavigationController* navigation = nullptr;
  BannerBar* banners = nullptr;
  std::shared_ptr<OperationQueueProxy> queue;  // null when the map holds none
  bool golfSoftwareOnly = false;
  QString contentName;
};
// Nothing when the request, the navigation or the banners are missing, or when `needsQueue` and
// the queue is.
std::optional<RunArguments> runArgumentsOf(const PageContext& context, const QVariantMap& arguments, bool needsQueue);
// The same from the values a door's arguments hold: the run has no queue.
std::optional<RunArguments> runArgumentsOf(const PageContext& context, const std::optional<UpdateRequest>& request,
                                           bool golfSoftwareOnly, const QString& contentName);

// The page of that name from the PageFactory, with `wizard` under "wizardDelegate" beside the
// given arguments (placeholders keep them all).
QWidget* wizardPage(const QString& name, QObject* wizard, const PageContext& context, QVariantMap arguments = {});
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
// The banner of a run that ends in a failed operation: the update could not be installed, and
// why when the program knows: the reason the service gave for the failure (or for refusing to
// start it); an update the service could not start at all is one this version cannot install
// yet (maps above all), which trying again does not mend.
QString installFailedText(const DeviceOpProgress& failed);
// The failure of `token` when the connection to the service drops under it: the operation ended
// with the service and never reports again (the error is the IPC connection-lost error).
DeviceOpProgress endedWithTheService(const OperationToken& token);

}  // namespace update_pages

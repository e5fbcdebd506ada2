#pragma once
// What the pages of the add-device flow share: the arguments they take when made by name, the
// way back out of the flow, and the way on from a found device to the add-device wizard.
//
// Arguments (PageFactory):
//   "addDeviceData"    QObject* (AddDeviceData)   the wizard's shared record
//   "wizardDelegate"   QObject* offering WizardDelegate
//   "device"           ClientDeviceInfo           the found device
//   "findAntDevices"   bool                       the search page also searches over ANT
//   "marineOnly"       bool                       the search page lists marine devices and cards only
//   "webInstallAgent"  WebInstallAgent*           the agent of a web-install flow, if any
//   "update"           QVariant                   the update of a web-install flow
//   "displayBanner"    bool                       the no-devices page shows the ANT-stick banner

#include "client/UI/Shared/PageFactory.h"
#include "core/device/DeviceRecords.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <optional>

class BannerBar;
class NavigationController;
class ServiceClient;
class WebInstallAgent;

namespace add_device {

inline constexpr char kAddDeviceData[] = "addDeviceData";
inline constexpr char kWizardDelegate[] = "wizardDelegate";
inline constexpr char kDevice[] = "device";
inline constexpr char kFindAntDevices[] = "findAntDevices";
inline constexpr char kMarineOnly[] = "marineOnly";
inline constexpr char kWebInstallAgent[] = "webInstallAgent";
inline constexpr char kUpdate[] = "update";
inline constexpr char kDisplayBanner[] = "displayBanner";

inline QString key(const char* name) { return QString::fromLatin1(name); }
WebInstallAgent* webInstallAgentOf(const QVariantMap& arguments);

// The ANT stick status the service reports: 0 none, 1 connected but not set up, 2 ready.
inline constexpr qint32 kAntStickReady = 2;
// The status, 0 while the service is out of reach.
qint32 antHostStatus(ServiceClient& client);

// The kinds of page a flow goes back to (PageKinds.h), in the order they are looked for: the web
// install's device chooser, the dashboard, the hub.
QList<const char*> flowStartPages();
// Ends a web-install flow (when there is one) and goes back to the first of those pages.
void leaveFlow(NavigationController& navigation, WebInstallAgent* agent);

// The wizard for a found device, pushed onto the stack. Inside a web-install flow the agent is
// asked first for the update of the full device record: with one the wizard installs it
// afterwards; without one the flow ends and `noUpdate` runs. Nothing happens once `guard` is
// gone (the page or row that asked left meanwhile).
void openAddDeviceWizard(const ClientDeviceInfo& device, NavigationController& navigation, BannerBar& banners,
                         ServiceClient& client, WebInstallAgent* agent, QPointer<QObject> guard,
                         std::function<void()> noUpdate);

}  // namespace add_device

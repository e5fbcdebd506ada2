#pragma once
// What the pages of the add-device flow share: the arguments their step doors carry, the
// way back out of the flow, and the way on from a found device to the add-device wizard.
//
// Arguments of the wizard's steps (their doors' WizardStepArgs; the pages other parts open and the pages of a
// found device take their doors' arguments, client/UI/Shared/Doors/AddDeviceDoors.h):
//   "addDeviceData"    QObject* (AddDeviceData)   the wizard's shared record
//   "wizardDelegate"   QObject* offering WizardDelegate
//   "device"           ClientDeviceInfo           the found device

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

inline QString key(const char* name) { return QString::fromLatin1(name); }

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

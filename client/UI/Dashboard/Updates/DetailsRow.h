#pragma once
// What the update details page and its rows share: the two roles (the page re-measures its rows;
// a row says which updates it would install), the steps that leave the program (waiting for the
// device, the watch-app permission prompt, the watch-app store, the connect window, the
// agreements), replaceable for tests, and the hand-over to the update wizard.

#include "client/Operations/UpdateRequest.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "platform/Error.h"

#include <QList>
#include <QVariantList>
#include <functional>
#include <optional>

class BannerBar;
class ClientDevice;
class IPCServiceProtocol;
class NavigationController;
class UpdateGroup;
class QWidget;
class ServiceClient;

// The page that stacks the rows.
class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  // A row changed its height: every row is measured again.
  virtual void updateTableCells() = 0;
};

// One row of the page.
class DetailsRow {
 public:
  virtual ~DetailsRow() = default;
  // The updates the row would install as chosen now, in install order.
  virtual QVariantList getSelectedUpdates() const = 0;
};

// Asks the user's consent to an app's new permissions for `asker`: `then` gets true when allowed.
using AskAppPermissions =
    std::function<void(const AppItem& app, QObject* asker, std::function<void(bool allowed)> then)>;

struct DetailsSteps {
  // Waits for the device (and asks for it when needed); the block gets whether it is reachable.
  std::function<void(quint32 unitId, std::function<void(bool reachable)>)> ensureConnection;
  // The connect window, for `asker`: `then` gets true when the device is there.
  std::function<void(quint32 unitId, QObject* asker, std::function<void(bool connected)> then)> connectDevice;
  // The user's consent to an app's new permissions, asked for `asker`.
  AskAppPermissions askAppPermissions;
  // Asks the watch-app store to send the apps to the device; `done` runs on the main thread.
  std::function<void(quint32 unitId, const QList<AppItem>& apps, std::function<void(const std::optional<Error>&)> done)>
      sendAppsToStore;
  // The licence agreements of the updates; `done` gets whether the user accepted them.
  std::function<void(const QVariantList& updates, std::function<void(bool accepted)> done)> showAgreements;

  // The program's steps over the shared client; `steps()` starts with them.
  static DetailsSteps defaults(ServiceClient& client);
  static DetailsSteps& shared();
};

namespace details_rows {

// Pushes the update wizard's first page for the request.
void pushUpdateIntro(NavigationController& navController, BannerBar* notificationCenter, quint32 unitId,
                     const UpdateRequest& request, bool isGolfSoftwareUpdateOnly);
// Whether the universal maps of `group` fit on the device, asked of the service before an install
// of everything: true to go on. When they do not fit, the not-enough-memory alert is shown and
// `manageMaps` runs when the user chooses the maps; when the service cannot tell (its check failed
// or is not served), the install-failed banner is posted for the device.
bool universalMapsFit(IPCServiceProtocol& service, const UpdateGroup& group, const ClientDevice& device,
                      BannerBar* banners, QWidget* parent, std::function<void()> manageMaps);
// The apps to send to the store: those whose permissions did not change and those whose new
// permissions the user allows, asked one after the other; `done` gets them once all are answered
// (while `asker` lives).
void allowedApps(const QList<AppItem>& apps, QObject* asker, const AskAppPermissions& ask,
                 std::function<void(const QList<AppItem>&)> done);
// A watch-app value of an update group as the store takes it; none for other values.
std::optional<AppItem> appItem(const QVariant& value);
// "• text\n" for each non-empty text.
QString changeLogLines(const QStringList& texts);

}  // namespace details_rows

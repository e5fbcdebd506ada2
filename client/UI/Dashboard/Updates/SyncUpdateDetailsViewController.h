#pragma once
// Two rows of the update details page that need no update wizard:
//   - SyncUpdateDetailsViewController: the items the fitness service queued for the device
//     (settings, workouts, courses, watch apps...) in a small table with their types. Install
//     starts a sync with the fitness service; each item's remove button deletes that item from
//     the service's queue with the device's signed request (the button knows its item, so a
//     removal never hits a neighbour whose row moved up).
//   - SafetyCameraDetailsViewController: one safety-camera update with its size and estimate,
//     installed directly on a queue recorded for the device in the content tracker; the page
//     stack goes back to the dashboard first, which follows the install.

#include "client/UI/Dashboard/Updates/DetailsRow.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/updates/InstallRecords.h"

#include <QWidget>
#include <functional>

class DLCOperationTracker;
class NavigationController;
class OAuthUtil;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class ServiceClient;
class ViewDetailsViewController;

class SyncUpdateDetailsViewController : public QWidget, public DetailsRow {
  Q_OBJECT

 public:
  // Sends the removal of one queued message; `done` gets no error on success (main thread).
  using QueueRemover =
      std::function<void(quint32 unitId, quint64 messageId, std::function<void(const std::optional<Error>&)> done)>;

  SyncUpdateDetailsViewController(TableViewDelegate* delegate, QList<SyncUpdate> updates, ServiceClient& client,
                                  NavigationController* navController, ActiveItem& activeItem,
                                  ViewDetailsViewController* parentView, OAuthUtil* oauth = nullptr,
                                  QWidget* parent = nullptr);

  // The display type of a data type: the text of its key, "FitFile" for unknown types.
  static QString getSyncFileTypeString(const QString& deviceXmlDataType);
  static QString syncFileTypeKey(const QString& deviceXmlDataType);

  const QList<SyncUpdate>& updates() const { return mUpdates; }
  QVariantList getSelectedUpdates() const override;
  QTableWidget* updatesTableView() const { return mTable; }
  QPushButton* installButton() const { return mInstallButton; }
  // The remove button of the item in that table row.
  QPushButton* deleteButtonAt(int row) const;

  void installPressed();
  void deletePressed(QPushButton* button);
  void removeUpdate(QPushButton* button);
  // The removal the user confirmed.
  void removeConfirmed(QPushButton* button);

 private:
  void addRow(const SyncUpdate& update);
  void sendRemoval(quint64 messageId, std::function<void(const std::optional<Error>&)> done);

  TableViewDelegate* mDelegate;
  QList<SyncUpdate> mUpdates;
  ServiceClient& mClient;
  NavigationController* mNavController;
  ClientDevicePtr mDevice;
  ViewDetailsViewController* mParentView;
  OAuthUtil* mOAuth;
  QString mDeleteButtonToolTip;
  QLabel* mTitleField = nullptr;
  QPushButton* mInstallButton = nullptr;
  QTableWidget* mTable = nullptr;
};

class SafetyCameraDetailsViewController : public QWidget, public DetailsRow {
  Q_OBJECT

 public:
  // Starts the install of the request on a new queue recorded for the unit; the default uses
  // the shared client, sign-in store and content tracker.
  using DirectInstaller = std::function<void(quint32 unitId, const UpdateRequest& request)>;

  SafetyCameraDetailsViewController(ClientDevicePtr device, SafetyCameraUpdate update, ServiceClient& client,
                                    NavigationController* navigationController, QWidget* parent = nullptr);

  void setDirectInstaller(DirectInstaller installer) { mInstaller = std::move(installer); }
  QVariantList getSelectedUpdates() const override;
  const SafetyCameraUpdate& safetyCameraUpdate() const { return mUpdate; }
  QString fileSizeText() const;
  QString installTimeText() const;

  void installPressed();
  // The licence agreements and the install, once the device is connected.
  void agreeAndInstall(quint32 unitId);

 private:
  ClientDevicePtr mDevice;
  SafetyCameraUpdate mUpdate;
  ServiceClient& mClient;
  NavigationController* mNavigationController;
  DirectInstaller mInstaller;
  QLabel* mFileSizeValue = nullptr;
  QLabel* mInstallTimeValue = nullptr;
};

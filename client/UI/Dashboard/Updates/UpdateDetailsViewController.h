#pragma once
// One row of the update details page: a software, device map, regional-section map, universal map
// or computer map update with its version, size, install-time estimate, change log and its own
// Install button. A device map that also exists as a computer map folds out a choice of where it
// goes (device, computer and device, computer), tied to `optionsIndex`.

#include "client/UI/Dashboard/Updates/DetailsRow.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QDateTime>
#include <QWidget>
#include <optional>

class BannerBar;
class NavigationController;
class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class ServiceClient;

inline constexpr quint64 kUniversalMapRowType = 0x200000;

struct UpdateDetailsInputs {
  TableViewDelegate* delegate = nullptr;
  ServiceClient* client = nullptr;  // none: the shared client
  NavigationController* navController = nullptr;
  BannerBar* notificationCenter = nullptr;
  ActiveItem* activeItem = nullptr;  // none: the shared active item
  UpdateGroup updateGroup;
};

class UpdateDetailsViewController : public QWidget, public DetailsRow {
  Q_OBJECT
  Q_PROPERTY(qint64 optionsIndex READ optionsIndex WRITE setOptionsIndex NOTIFY optionsIndexChanged)

 public:
  // A software, map, regional-section or computer map update.
  UpdateDetailsViewController(const UpdateDetailsInputs& inputs, const QVariant& update,
                              std::optional<QDateTime> mapExpirationDate, QWidget* parent = nullptr);
  // A universal map.
  UpdateDetailsViewController(const UpdateDetailsInputs& inputs, const UniversalMap& universalMap,
                              std::optional<QDateTime> mapExpirationDate, QWidget* parent = nullptr);

  quint64 updateType() const { return mUpdateType; }
  const QVariant& update() const { return mUpdate; }
  qint64 optionsIndex() const { return mOptionsIndex; }
  void setOptionsIndex(qint64 index);
  QVariantList getSelectedUpdates() const override;

  // The estimate in seconds: whole KB over each rate, plus 300 with a build; -1 without rates.
  static double calculateInstallTime(quint64 size, double downloadRate, double installRate, bool needsBuild);

  // Actions.
  void installPressed();
  void installOptionsPressed(bool unfolded);
  void quarrowPressed();

  // What the row shows.
  QString displayName() const;
  QString versionText() const;
  QString fileSizeText() const;
  QString installTimeText() const;
  // The version the device runs, for its own software; empty where none is shown.
  QString currentVersionText() const;
  QString expirationText() const;
  bool installTimeShown() const;
  bool expirationShown() const;
  bool optionsShown() const;
  bool optionsUnfolded() const;
  bool installButtonShown() const;

 signals:
  void optionsIndexChanged(qint64 index);

 private:
  void buildViews();
  void setUp();
  void setUpMapFields(quint64 size);
  ServiceClient& client() const;

  UpdateDetailsInputs mInputs;
  QVariant mUpdate;
  std::optional<UniversalMap> mUniversalMap;
  quint64 mUpdateType = 0;
  std::optional<QDateTime> mMapExpirationDate;
  ClientDevicePtr mDevice;
  qint64 mOptionsIndex = 0;

  QLabel* mUpdateName = nullptr;
  QLabel* mExpirationDate = nullptr;
  QLabel* mExpirationDateValue = nullptr;
  QLabel* mVersion = nullptr;
  QLabel* mVersionValue = nullptr;
  QLabel* mCurrentVersion = nullptr;
  QLabel* mCurrentVersionValue = nullptr;
  QLabel* mFileSize = nullptr;
  QLabel* mFileSizeValue = nullptr;
  QLabel* mInstallTime = nullptr;
  QLabel* mInstallTimeValue = nullptr;
  QLabel* mChangeLogs = nullptr;
  QPushButton* mInstallButton = nullptr;
  QToolButton* mOptionsButton = nullptr;
  QPushButton* mOptionsButtonLabel = nullptr;
  QFrame* mBox = nullptr;
  QLabel* mOptionsHeader = nullptr;
  QButtonGroup* mOptionsRadio = nullptr;
  QLabel* mOptionsInfo = nullptr;
  QPushButton* mQuarrowButton = nullptr;
};

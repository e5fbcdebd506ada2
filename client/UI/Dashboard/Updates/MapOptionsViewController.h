#pragma once
// The map options page of one map offer of the active device: reinstall the map, change its
// region, install it to the computer, or read about the maker's map-planning program. Each choice
// becomes one update request; the page collects the licence agreements and then hands the request
// to the update wizard by pushing its first page ("UpdateIntroViewController" of the page factory,
// with the request's kind and update keys). The page itself sends nothing to the service.

#include "client/UI/Dashboard/Updates/BrindleAnswer.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QVariantList>
#include <QWidget>
#include <functional>
#include <optional>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;

inline constexpr quint64 kDeviceMapUpdateType = 2;
inline constexpr quint64 kComputerMapUpdateType = 16;

// The offer the page acts on: a device map update, a computer map update or a regional-section
// (automotive OEM) map offer.
struct MapOptionsOffer {
  std::optional<MapUpdate> mapUpdate;
  std::optional<ComputerMapUpdate> computerUpdate;
  std::optional<BrindleMapOffer> brindleOffer;

  quint64 updateType() const;
  QString identifier() const;
  QString displayName() const;
  QVariantList eulaUrls() const;
};

// What the page hands to the update wizard.
struct MapOptionsRequest {
  enum class Kind { ChangeRegion, Reinstall, Brindle, ComputerInstall, AllCourses };
  Kind kind = Kind::Reinstall;
  QStringList updateKeys;
  QVariantList eulaUrls;
  static QString kindName(Kind kind);
};

class MapOptionsViewController : public BackButtonPage {
  Q_OBJECT

 public:
  // Starts a request: by default the licence agreements, then the wizard's first page.
  using RequestStarter = std::function<void(const MapOptionsRequest&)>;

  MapOptionsViewController(ServiceClient& client, NavigationController& navigationController,
                           BannerBar& notificationCenter, ActiveItem& activeItem, MapOptionsOffer offer,
                           std::optional<UpdateGroup> group = std::nullopt, QWidget* parent = nullptr);

  // The golf form: the courses of a golf device's update group, each reinstallable on its own,
  // and the change of all courses at once.
  struct GolfForm {};
  MapOptionsViewController(ServiceClient& client, NavigationController& navigationController,
                           BannerBar& notificationCenter, ActiveItem& activeItem, GolfForm, const UpdateGroup& group,
                           QWidget* parent = nullptr);

  // One course row of the golf form.
  struct CourseModel {
    MapUpdate update;
    QString displayName;
  };
  static CourseModel courseModel(const MapUpdate& update);
  const QList<CourseModel>& reinstallModels() const { return mReinstallModels; }
  // The course row's reinstall button; nothing for a row out of range.
  void reinstallCourse(int row);
  void changeGolfCourse();

  void setRequestStarter(RequestStarter starter) { mStarter = std::move(starter); }

  bool canChangeRegion() const { return mCanChangeRegion; }
  bool canInstallToComputer() const { return mCanInstallToComputer; }
  // Whether the change and install-to-computer sections are shown.
  bool changeSectionShown() const { return mChangeSectionShown; }
  bool installToComputerSectionShown() const { return mInstallToComputerShown; }
  const QString& displayNameText() const { return mDisplayName; }
  const MapOptionsOffer& offer() const { return mOffer; }

  void changeRegion();
  void reinstallMap();
  void installMapToComputerClicked();
  void learnAboutQuarrowClicked();

 private:
  void setUp();
  bool isGolfDevice() const;
  void installSelectedMap(bool changeRegion);
  void start(const MapOptionsRequest& request);

  ServiceClient& mClient;
  NavigationController& mNavigationController;
  BannerBar& mNotificationCenter;
  ClientDevicePtr mDevice;
  MapOptionsOffer mOffer;
  std::optional<UpdateGroup> mGroup;
  QString mDisplayName;
  QList<CourseModel> mReinstallModels;
  bool mCanChangeRegion = false;
  bool mCanInstallToComputer = false;
  bool mChangeSectionShown = false;
  bool mInstallToComputerShown = false;
  RequestStarter mStarter;
};

#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"

#include "client/Operations/UpdateItems.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/DodozeBundles.h"
#include "platform/Format.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

// ---- The offer

quint64 MapOptionsOffer::updateType() const {
  if (mapUpdate) return kDeviceMapUpdateType;
  if (computerUpdate) return kComputerMapUpdateType;
  if (brindleOffer) return kBrindleMapUpdateType;
  return 0;
}

QString MapOptionsOffer::identifier() const {
  if (mapUpdate) return mapUpdate->updateKey().identifier();
  if (computerUpdate) return computerUpdate->updateKey().identifier();
  if (brindleOffer) return brindleOffer->identifier;
  return {};
}

QString MapOptionsOffer::displayName() const {
  if (mapUpdate) return mapUpdate->displayName();
  if (computerUpdate) return computerUpdate->displayName();
  if (brindleOffer) return brindleOffer->displayName;
  return {};
}

QVariantList MapOptionsOffer::eulaUrls() const {
  std::optional<QUrl> url;
  if (mapUpdate) url = mapUpdate->eulaUrl();
  else if (computerUpdate) url = computerUpdate->eulaUrl();
  else if (brindleOffer) url = brindleOffer->eulaUrl();
  return url ? QVariantList{*url} : QVariantList{};
}

QString MapOptionsRequest::kindName(Kind kind) {
  switch (kind) {
    case Kind::ChangeRegion: return QStringLiteral("changeRegion");
    case Kind::Reinstall: return QStringLiteral("reinstall");
    case Kind::Brindle: return QStringLiteral("brindle");
    case Kind::ComputerInstall: return QStringLiteral("computerInstall");
    default: return QStringLiteral("allCourses");
  }
}

// ---- The page

namespace {
QLabel* label(QWidget* parent, const char* name, const QString& text, bool header = false) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  if (header) {
    setBoldFont(l);
  }
  return l;
}
}  // namespace

MapOptionsViewController::MapOptionsViewController(ServiceClient& client, NavigationController& navigationController,
                                                   BannerBar& notificationCenter, ActiveItem& activeItem,
                                                   MapOptionsOffer offer, std::optional<UpdateGroup> group,
                                                   QWidget* parent)
    : BackButtonPage(parent),
      mClient(client),
      mNavigationController(navigationController),
      mNotificationCenter(notificationCenter),
      mDevice(activeItem.device()),
      mOffer(std::move(offer)),
      mGroup(std::move(group)) {
  setObjectName(QStringLiteral("MapOptionsViewController"));
  // Read once each; no optional copy of the capabilities (GCC takes it for uninitialized at -O3).
  const bool worldWide = mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsWorldWideCoverage();
  const bool autoOem = mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsAutoOemUpdates();
  QString name = mOffer.displayName();
  if (mOffer.mapUpdate) {
    const MapUpdate& update = *mOffer.mapUpdate;
    const MapContentPtr recommended = update.recommendedContent();
    const MapContentPtr root = update.rootContent();
    name = QStringLiteral("%1 %2").arg(recommended ? recommended->displayName() : update.displayName(),
                                       update.displayVersion());
    mCanChangeRegion = update.canChangeRegion();
    if (!mCanChangeRegion && worldWide && recommended && root)
      mCanChangeRegion = recommended->partNumber() != root->partNumber();
    mCanInstallToComputer = !worldWide && update.computerUpdate() != nullptr;
  }
  mDisplayName = QStringLiteral("%1 %2").arg(localizedString(QStringLiteral("MapLabel")), name);
  mChangeSectionShown = mCanChangeRegion;
  mInstallToComputerShown = mCanInstallToComputer && !autoOem;

  setUp();
}

MapOptionsViewController::MapOptionsViewController(ServiceClient& client, NavigationController& navigationController,
                                                   BannerBar& notificationCenter, ActiveItem& activeItem, GolfForm,
                                                   const UpdateGroup& group, QWidget* parent)
    : BackButtonPage(parent),
      mClient(client),
      mNavigationController(navigationController),
      mNotificationCenter(notificationCenter),
      mDevice(activeItem.device()),
      mGroup(group) {
  setObjectName(QStringLiteral("MapOptionsViewController"));
  // A single course reinstall (and no rejected maps) is the page's own offer.
  const bool rejected = !group.rejectedMaps().isEmpty();
  if (!rejected && group.mapUpdates().size() + group.mapReinstalls().size() == 1 && group.mapReinstalls().size() == 1) {
    const QVariant only = group.mapReinstalls().cbegin().value();
    if (only.canConvert<MapUpdate>()) mOffer.mapUpdate = only.value<MapUpdate>();
  }
  mCanChangeRegion = rejected || (mOffer.mapUpdate && mOffer.mapUpdate->canChangeRegion());
  // The courses by name, as the user looks for one (the group keeps them in no order of its own);
  // equal names keep the order of their keys.
  for (const QVariant& value : update_items::valuesOf(group.mapReinstalls()))
    if (value.canConvert<MapUpdate>()) mReinstallModels << courseModel(value.value<MapUpdate>());
  std::stable_sort(mReinstallModels.begin(), mReinstallModels.end(), [](const CourseModel& a, const CourseModel& b) {
    return QString::localeAwareCompare(a.displayName, b.displayName) < 0;
  });
  QStringList names;
  for (const CourseModel& course : mReinstallModels) names << course.displayName;
  mDisplayName =
      QStringLiteral("%1\n%2").arg(localizedString(QStringLiteral("CoursesLabel")), names.join(QLatin1Char('\n')));
  mChangeSectionShown = mCanChangeRegion;
  setUp();
}

MapOptionsViewController::CourseModel MapOptionsViewController::courseModel(const MapUpdate& update) {
  const MapContentPtr recommended = update.recommendedContent();
  if (update.updateKey().updateType() != kDeviceMapUpdateType) return {update, update.displayName()};
  return {update, QStringLiteral("%1 %2").arg(recommended ? recommended->displayName() : update.displayName(),
                                              update.displayVersion())};
}

bool MapOptionsViewController::isGolfDevice() const {
  return mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsFennickUpdates();
}

void MapOptionsViewController::setUp() {
  const bool golf = isGolfDevice();
  const auto key = [golf](const char* golfKey, const char* mapKey) { return golf ? golfKey : mapKey; };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  layout->setSpacing(10);
  layout->addWidget(label(this, "mapOptionsHeaderLabel",
                          localizedString(QString::fromLatin1(key("CoursesOptions", "MapOptions"))), true));
  layout->addWidget(label(this, "mapOptionsRegionValueLabel", mDisplayName));

  // One section: a header, a body and its button.
  struct Section {
    QWidget* view;
    QPushButton* button;
  };
  const auto section = [this, layout](const char* name, const char* headerKey, const char* bodyKey,
                                      const char* buttonKey, void (MapOptionsViewController::*action)()) -> Section {
    auto* view = new QWidget(this);
    view->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label(view, "header", localizedString(QString::fromLatin1(headerKey)), true));
    column->addWidget(label(view, "body", localizedString(QString::fromLatin1(bodyKey))));
    auto* button = new QPushButton(localizedString(QString::fromLatin1(buttonKey)), view);
    button->setObjectName(QStringLiteral("button"));
    connect(button, &QPushButton::clicked, this, action);
    column->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(view);
    return {view, button};
  };
  section("changeMapView", key("ChangeCourses", "ChangeMap"), key("ChangeCoursesBody", "ChangeMapBody"),
          key("ChangeCourses", "ChangeMap"), &MapOptionsViewController::changeRegion)
      .view->setVisible(mChangeSectionShown);
  const Section reinstall = section("reinstallMapView", key("ReinstallCourses", "ReinstallMap"),
                                    key("ReinstallCoursesBody", "ReinstallMapBody"), key("Reinstall", "ReinstallMap"),
                                    &MapOptionsViewController::reinstallMap);
  QWidget* reinstallView = reinstall.view;
  if (golf) {
    // The courses, each with its own reinstall button, in place of the map's button.
    reinstall.button->hide();
    for (int row = 0; row < mReinstallModels.size(); ++row) {
      auto* line = new QHBoxLayout;
      line->addWidget(label(reinstallView, "courseName", mReinstallModels.at(row).displayName), 1);
      auto* button = new QPushButton(localizedString(QStringLiteral("Reinstall")), reinstallView);
      button->setObjectName(QStringLiteral("courseReinstall%1").arg(row));
      // A screen reader tells the buttons apart by the course each reinstalls.
      button->setAccessibleName(actionOn(button->text(), mReinstallModels.at(row).displayName));
      connect(button, &QPushButton::clicked, this, [this, row] { reinstallCourse(row); });
      line->addWidget(button);
      static_cast<QVBoxLayout*>(reinstallView->layout())->addLayout(line);
    }
  }
  QWidget* computerView = section("installMapToComputerView", "InstallMapToComputer", "QuarrowInfoMac",
                                  "InstallToComputer", &MapOptionsViewController::installMapToComputerClicked)
                              .view;
  auto* learn = new LinkButton(localizedString(QStringLiteral("LearnAboutQuarrow")), computerView);
  learn->setObjectName(QStringLiteral("learnAboutQuarrowButton"));
  connect(learn, &QPushButton::clicked, this, &MapOptionsViewController::learnAboutQuarrowClicked);
  computerView->layout()->addWidget(learn);
  computerView->setVisible(mInstallToComputerShown);
  layout->addStretch(1);
}

void MapOptionsViewController::changeRegion() {
  DLOG_INFO("Change Region clicked");
  if (isGolfDevice() && !mOffer.mapUpdate && mGroup) return changeGolfCourse();
  installSelectedMap(true);
}

void MapOptionsViewController::reinstallCourse(int row) {
  DLOG_INFO("Reinstall Map clicked");
  if (row < 0 || row >= mReinstallModels.size()) return;
  const MapUpdate& course = mReinstallModels.at(row).update;
  MapOptionsRequest request;
  request.kind = MapOptionsRequest::Kind::Reinstall;
  request.updateKeys = {course.updateKey().identifier()};
  if (course.eulaUrl()) request.eulaUrls = {*course.eulaUrl()};
  start(request);
}

void MapOptionsViewController::changeGolfCourse() {
  MapOptionsRequest request;
  request.kind = MapOptionsRequest::Kind::AllCourses;
  for (const UpdateGroup::ObjectsByKey* courses :
       {&mGroup->mapUpdates(), &mGroup->mapReinstalls(), &mGroup->rejectedMaps()}) {
    for (auto it = courses->cbegin(); it != courses->cend(); ++it) {
      request.updateKeys << it.key()->identifier();
      if (it.value().canConvert<MapUpdate>()) {
        if (const auto url = it.value().value<MapUpdate>().eulaUrl()) request.eulaUrls << *url;
      }
    }
  }
  start(request);
}

void MapOptionsViewController::reinstallMap() {
  DLOG_INFO("Reinstall Map clicked");
  installSelectedMap(false);
}

void MapOptionsViewController::installSelectedMap(bool changeRegion) {
  DLOG_INFO("MapOptionsViewController - {} map: {}", changeRegion ? "Changing" : "Reinstalling", mOffer.displayName());
  MapOptionsRequest request;
  request.updateKeys = {mOffer.identifier()};
  request.eulaUrls = mOffer.eulaUrls();
  switch (mOffer.updateType()) {
    case kDeviceMapUpdateType:
      if (changeRegion && !mCanChangeRegion) {
        DLOG_ERROR("MapOptionsViewController - update doesn't support change region, aborting");
        return;
      }
      request.kind = changeRegion ? MapOptionsRequest::Kind::ChangeRegion : MapOptionsRequest::Kind::Reinstall;
      break;
    case kComputerMapUpdateType: request.kind = MapOptionsRequest::Kind::Reinstall; break;
    case kBrindleMapUpdateType: request.kind = MapOptionsRequest::Kind::Brindle; break;
    default: return;
  }
  start(request);
}

void MapOptionsViewController::installMapToComputerClicked() {
  DLOG_INFO("MapOptionsViewController - Install To Computer clicked.");
  if (!mOffer.mapUpdate) {
    DLOG_ERROR("MapOptionsViewController - update doesn't support computer install, aborting");
    return;
  }
  const ComputerMapUpdatePtr computer = mOffer.mapUpdate->computerUpdate();
  if (!computer) {
    DLOG_ERROR("MapOptionsViewController - map update doesn't contain a computer update, aborting");
    return;
  }
  MapOptionsRequest request;
  request.kind = MapOptionsRequest::Kind::ComputerInstall;
  request.updateKeys = {computer->updateKey().identifier()};
  if (computer->eulaUrl()) request.eulaUrls = {*computer->eulaUrl()};
  start(request);
}

void MapOptionsViewController::learnAboutQuarrowClicked() {
  DLOG_INFO("MapOptionsViewController - Quarrow link clicked.");
  openWebAddress(quarrowUrl().toString());
}

void MapOptionsViewController::start(const MapOptionsRequest& request) {
  if (mStarter) return mStarter(request);
  QPointer<MapOptionsViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(request.eulaUrls, mClient, [self, request](bool cancelled) {
    if (!self || cancelled) return;
    QWidget* intro =
        doors::open<doors::UpdateIntroPage>(PageContext{&self->mNavigationController, &self->mNotificationCenter},
                                            {.isGolfSoftwareUpdateOnly = false,
                                             .unitId = self->mDevice ? self->mDevice->unitID() : 0u,
                                             .updateKeys = request.updateKeys,
                                             .requestKind = MapOptionsRequest::kindName(request.kind)});
    self->mNavigationController.pushViewController(intro, true);
  });
}

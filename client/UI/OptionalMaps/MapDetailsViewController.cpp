#include "client/UI/OptionalMaps/MapDetailsViewController.h"

#include "client/Operations/UpdateItems.h"
#include "client/UI/OptionalMaps/UniversalMapOptionsViewController.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The values of a group of reinstalls when every one is of kind T; else none of them. In the
// group's stable order: the dictionary's own order changes from one run of the program to the next.
template <class T>
QList<T> allOf(const UpdateGroup::ObjectsByKey& group) {
  QList<T> out;
  for (const QVariant& value : update_items::valuesOf(group)) {
    if (value.metaType() != QMetaType::fromType<T>()) return {};
    out.append(value.value<T>());
  }
  return out;
}

}  // namespace

MapDetailsViewController::MapDetailsViewController(UpdateGroup updateGroup, NavigationController& navController,
                                                   BannerBar& notificationCenter, bool supportsFennickUpdates,
                                                   ServiceClient& client, QWidget* parent)
    : BackButtonPage(parent),
      mUpdateGroup(std::move(updateGroup)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mSupportsFennickUpdates(supportsFennickUpdates),
      mClient(client) {
  setObjectName(QStringLiteral("MapDetailsViewController"));
  // A group of reinstalls the service left out is empty; the other groups still show.
  for (const MapUpdate& map : allOf<MapUpdate>(mUpdateGroup.mapReinstalls())) mAllUpdates.append(map);
  for (const ComputerMapUpdate& map : allOf<ComputerMapUpdate>(mUpdateGroup.computerOnlyReinstalls()))
    mAllUpdates.append(map);
  for (const UniversalMap& map : mUpdateGroup.universalMapReinstalls()) mAllUpdates.append(map);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  auto* title = new QLabel(text("MapDetails"), this);
  setBoldFont(title, title_level::kPage);
  layout->addWidget(title);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* table = new QWidget(scroll);
  table->setObjectName(QStringLiteral("tableView"));
  auto* grid = new QGridLayout(table);
  for (int row = 0; row < mAllUpdates.size(); ++row) {
    const RowTexts texts = textsOf(mAllUpdates.at(row));
    auto* label = new QLabel(texts.label, table);
    auto* name = new QLabel(texts.name, table);
    name->setTextFormat(Qt::PlainText);  // the service's names, never markup
    auto* button = new QPushButton(texts.button, table);
    button->setObjectName(QStringLiteral("optionsButton%1").arg(row));
    grid->addWidget(label, row, 0);
    grid->addWidget(name, row, 1);
    grid->addWidget(button, row, 2);
    connect(button, &QPushButton::clicked, this, [this, row] { optionsClicked(row); });
    mButtons.append(button);
  }
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(int(mAllUpdates.size()), 1);
  scroll->setWidget(table);
  layout->addWidget(scroll, 1);
}

MapDetailsViewController::RowTexts MapDetailsViewController::textsOf(const Row& row) const {
  if (const auto* map = std::get_if<MapUpdate>(&row)) {
    return {text(mSupportsFennickUpdates ? "CoursesLabel" : "MapLabel"),
            QStringLiteral("%1 %2").arg(map->displayName(), map->displayVersion()),
            text(mSupportsFennickUpdates ? "CoursesOptions" : "Options")};
  }
  if (const auto* computer = std::get_if<ComputerMapUpdate>(&row))
    return {text("MapLabel"), computer->displayName(), text("Options")};
  return {text("MapLabel"), UniversalMapOptionsViewController::getDisplayName(std::get<UniversalMap>(row)),
          text("Options")};
}

void MapDetailsViewController::optionsClicked(int row) {
  if (row < 0 || row >= mAllUpdates.size()) return;
  const Row& update = mAllUpdates.at(row);
  QWidget* page = nullptr;
  const PageContext context{&mNavController, &mNotificationCenter};
  if (const auto* map = std::get_if<MapUpdate>(&update)) {
    if (mSupportsFennickUpdates)
      page = doors::open<doors::MapOptionsPage>(context, {.golfCourses = true, .updateGroup = mUpdateGroup});
    else page = doors::open<doors::MapOptionsPage>(context, {.mapUpdate = *map, .updateGroup = mUpdateGroup});
  } else if (const auto* computer = std::get_if<ComputerMapUpdate>(&update)) {
    page = doors::open<doors::MapOptionsPage>(context, {.computerUpdate = *computer, .updateGroup = mUpdateGroup});
  } else {
    page = new UniversalMapOptionsViewController(std::get<UniversalMap>(update), mUpdateGroup, mNavController,
                                                 mNotificationCenter, mClient);
  }
  if (page) mNavController.pushViewController(page, true);
}

#include "client/UI/Dashboard/FlyDodozePodViewController.h"

#include "client/UI/Shared/DashboardLinks.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FlyDodozePodViewController::FlyDodozePodViewController(DashboardViewController* dashboard, ActiveItem& activeItem)
    : DashboardPodController(QStringLiteral("FlyDodozePodViewController"), dashboard, kPodTypeAviation, activeItem) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindow);
  mTitle = new QLabel(localizedString(QStringLiteral("AviationDatabaseUpdatesTitle")), this);
  mTitle->setObjectName(QStringLiteral("titleField"));
  setBoldFont(mTitle, title_level::kDialog);
  mBody = new QLabel(localizedString(QStringLiteral("AviationDatabaseUpdatesMessage")), this);
  mBody->setObjectName(QStringLiteral("bodyField"));
  mBody->setWordWrap(true);
  mButton = new QPushButton(localizedString(QStringLiteral("GoToFlyDodoze")), this);
  mButton->setObjectName(QStringLiteral("flyDodozeButton"));
  connect(mButton, &QPushButton::clicked, this, [this] { goToFlyDodoze(); });
  layout->addWidget(mTitle);
  layout->addWidget(mBody);
  auto* row = new QHBoxLayout;
  row->addWidget(mButton);
  row->addStretch(1);
  layout->addLayout(row);
}

bool FlyDodozePodViewController::goToFlyDodoze() {
  return dashboard_links::open(dashboard_links::kAviationDatabaseKey);
}

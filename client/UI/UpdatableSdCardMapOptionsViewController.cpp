#include "client/UI/UpdatableSdCardMapOptionsViewController.h"

#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/Util/AppKitExtensions.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }

QLabel* label(const QString& value, QWidget* parent, const char* name, bool bold = false, double scale = 1.0) {
  auto* field = new QLabel(value, parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setWordWrap(true);
  if (bold) {
    QFont font = field->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * scale);
    field->setFont(font);
  }
  return field;
}

}  // namespace

UpdatableSdCardMapOptionsViewController::UpdatableSdCardMapOptionsViewController(SdCardMap map,
                                                                                 NavigationController& navController,
                                                                                 BannerBar& notificationCenter,
                                                                                 ServiceClient& client, QWidget* parent)
    : QWidget(parent),
      mMap(std::move(map)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mClient(client) {
  setObjectName(QStringLiteral("UpdatableSdCardMapOptionsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(40, 24, 40, 24);
  layout->addWidget(label(text("MapOptions"), this, "pageHeader", true, 1.4));
  mMapTitle = label(text("MapLabel") + QLatin1Char(' ') + mMap.displayName(), this, "mapTitle");
  mMapTitle->setTextFormat(Qt::PlainText);  // the map's name is the map web service's
  layout->addWidget(mMapTitle);
  layout->addSpacing(16);

  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("reinstallMapContainerView"));
  auto* reinstall = new QWidget(container);
  reinstall->setObjectName(QStringLiteral("reinstallMapView"));
  auto* reinstallLayout = new QVBoxLayout(reinstall);
  reinstallLayout->setContentsMargins(0, 0, 0, 0);
  reinstallLayout->addWidget(label(text("ReinstallMap"), reinstall, "reinstallMapHeader", true));
  reinstallLayout->addWidget(label(text("ReinstallMapBody"), reinstall, "reinstallMapBody"));
  mReinstallButton = new QPushButton(text("ReinstallMap"), reinstall);
  mReinstallButton->setObjectName(QStringLiteral("reinstallButton"));
  reinstallLayout->addWidget(mReinstallButton, 0, Qt::AlignLeft);
  setAndPinSubview(container, reinstall);
  layout->addWidget(container);
  layout->addStretch(1);
  connect(mReinstallButton, &QPushButton::clicked, this,
          &UpdatableSdCardMapOptionsViewController::reinstallButtonClick);
}

void UpdatableSdCardMapOptionsViewController::reinstallButtonClick() {
  sd_card_maps::openIntroPage(mMap, mNavController, mNotificationCenter, mClient);
}

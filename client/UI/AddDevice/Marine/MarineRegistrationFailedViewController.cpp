#include "client/UI/AddDevice/Marine/MarineRegistrationFailedViewController.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPictureHeight = 56;

QWidget* deviceCell(const MarineDeviceAccessoryItem& item, QWidget* parent) {
  auto* cell = new QWidget(parent);
  cell->setObjectName(QStringLiteral("MarineDeviceCell"));
  cell->setFixedHeight(MarineRegistrationFailedViewController::kRowHeight);
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(margin_set::kCell);
  auto* picture = new QLabel(cell);
  picture->setObjectName(QStringLiteral("deviceImage"));
  picture->setFixedSize(kPictureHeight, kPictureHeight);
  picture->setAlignment(Qt::AlignCenter);
  if (!item.image().isNull())
    picture->setPixmap(QPixmap::fromImage(
        item.image().scaled(kPictureHeight, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  row->addWidget(picture);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* model = new QLabel(item.deviceModel(), cell);
  model->setObjectName(QStringLiteral("deviceModel"));
  model->setTextFormat(Qt::PlainText);
  setBoldFont(model);
  auto* unit = new QLabel(item.unitIdFormat(), cell);
  unit->setObjectName(QStringLiteral("unitId"));
  unit->setTextFormat(Qt::PlainText);
  texts->addStretch(1);
  texts->addWidget(model);
  texts->addWidget(unit);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  return cell;
}

}  // namespace

MarineRegistrationFailedViewController::MarineRegistrationFailedViewController(
    QList<MarineDeviceAccessoryItem> unregisteredDevices, QWidget* parent)
    : QWidget(parent), mUnregisteredMarineDevices(std::move(unregisteredDevices)) {
  setObjectName(QStringLiteral("MarineRegistrationFailedViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* table = new QWidget(this);
  table->setObjectName(QStringLiteral("marineDeviceTableView"));
  auto* rows = new QVBoxLayout(table);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const MarineDeviceAccessoryItem& item : mUnregisteredMarineDevices) {
    QWidget* cell = deviceCell(item, table);
    mRows << cell;
    rows->addWidget(cell);
  }
  layout->addWidget(table);
  mContactUsButton = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("ContactUs")), [this] { contactUsButtonPressed(); }, this);
  mContactUsButton->setObjectName(QStringLiteral("marineContactUsButton"));
  mContactUsButton->setIsExternal(true);
  layout->addWidget(mContactUsButton, 0, Qt::AlignLeft);
}

QWidget* MarineRegistrationFailedViewController::viewForRow(int row) const {
  return row >= 0 && row < mRows.size() ? mRows.at(row) : nullptr;
}

void MarineRegistrationFailedViewController::contactUsButtonPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
}

MarineRegistrationFailedAlert::MarineRegistrationFailedAlert(const QString& messageKey, const QString& informativeKey,
                                                             QList<MarineDeviceAccessoryItem> unregisteredDevices,
                                                             QWidget* parent)
    : QDialog(parent), mMessageKey(messageKey), mInformativeKey(informativeKey) {
  PageFrame frame(this, "MarineRegistrationFailedAlert", localizedString(messageKey));
  setModal(true);
  setMinimumWidth(420);
  frame.margins(margin_set::kDialog);
  frame.column()->addWidget(add_device::stepHeader(localizedString(messageKey), "messageText", this));
  frame.column()->addWidget(add_device::stepText(localizedString(informativeKey), "informativeText", this));
  mAccessory = new MarineRegistrationFailedViewController(std::move(unregisteredDevices), this);
  frame.column()->addWidget(mAccessory);
  QPushButton* ok =
      frame.addButton(new PrimaryButton(localizedString(QStringLiteral("OkButton")), this), "okButton", 1);
  ok->setDefault(true);
}

#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kChartIcon = QStringLiteral("Ostrel_Pod_Icon_Charts_Normal");

}  // namespace

// ---- A row

MarineDeviceModelViewController::MarineDeviceModelViewController(QString model, QImage image, QWidget* parent)
    : QWidget(parent), mModel(std::move(model)), mImage(std::move(image)) {
  build();
}

MarineDeviceModelViewController::MarineDeviceModelViewController(QString model, const QByteArray& imageData,
                                                                 quint32 unitId, QWidget* parent)
    : QWidget(parent), mModel(std::move(model)), mImage(QImage::fromData(imageData)), mUnitIds(QStringList()) {
  build();
  addUnitId(unitId);
}

void MarineDeviceModelViewController::build() {
  setObjectName(QStringLiteral("MarineDeviceModelViewController"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(margin_set::kCell);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("modelImageView"));
  picture->setFixedSize(kPictureHeight + 8, kPictureHeight + 8);
  picture->setAlignment(Qt::AlignCenter);
  if (!mImage.isNull())
    picture->setPixmap(QPixmap::fromImage(
        mImage.scaled(kPictureHeight, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  row->addWidget(picture, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* model = new QLabel(mModel, this);
  model->setObjectName(QStringLiteral("modelLabel"));
  model->setTextFormat(Qt::PlainText);
  setBoldFont(model);
  texts->addWidget(model);
  mUnitIdList = new QVBoxLayout;
  mUnitIdList->setSpacing(0);
  texts->addLayout(mUnitIdList);
  texts->addStretch(1);
  row->addLayout(texts, 1);
}

void MarineDeviceModelViewController::addUnitId(quint32 unitId) {
  if (!mUnitIds) return;
  const QString text = MarineDeviceListWindowController::unitIdText(unitId);
  mUnitIds->append(text);
  auto* line = new QLabel(text, this);
  line->setObjectName(QStringLiteral("UnitIDCell"));
  line->setTextFormat(Qt::PlainText);
  line->setFixedHeight(kUnitIdRowHeight);
  mUnitIdList->addWidget(line);
}

// ---- The window

MarineDeviceListWindowController::MarineDeviceListWindowController(
    const QString& header, const QString& body, const QList<MarineDeviceModelViewController*>& marineDeviceModels,
    bool contactUsButton, QWidget* parent)
    : QDialog(parent),
      mHeader(header),
      mBody(body),
      mDisplayContactUsButton(contactUsButton),
      mDeviceModels(marineDeviceModels) {
  build();
}

MarineDeviceListWindowController::MarineDeviceListWindowController(const QString& header, const QString& body,
                                                                   const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                                                   const QList<NetworkChartInfo>& networkCharts,
                                                                   bool contactUsButton, QWidget* parent)
    : QDialog(parent), mHeader(header), mBody(body), mDisplayContactUsButton(contactUsButton) {
  QHash<QString, MarineDeviceModelViewController*> byModel;
  for (const NetworkDeviceInfo& device : networkDeviceInfos) {
    if (MarineDeviceModelViewController* row = byModel.value(device.model())) {
      row->addUnitId(device.unitId());
      continue;
    }
    auto* row = new MarineDeviceModelViewController(device.model(), device.imageData(), device.unitId());
    byModel.insert(device.model(), row);
    mDeviceModels << row;
  }
  for (const NetworkChartInfo& chart : networkCharts) mDeviceModels << chartRow(chart);
  build();
}

void MarineDeviceListWindowController::run(QWidget* parent, const QString& header, const QString& body,
                                           const QList<MarineDeviceModelViewController*>& marineDeviceModels,
                                           bool contactUsButton) {
  DialogRunner::shared().open(
      new MarineDeviceListWindowController(header, body, marineDeviceModels, contactUsButton, parent), parent);
}

void MarineDeviceListWindowController::run(QWidget* parent, const QString& header, const QString& body,
                                           const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                           const QList<NetworkChartInfo>& networkCharts, bool contactUsButton) {
  DialogRunner::shared().open(
      new MarineDeviceListWindowController(header, body, networkDeviceInfos, networkCharts, contactUsButton, parent),
      parent);
}

QString MarineDeviceListWindowController::unitIdText(quint32 unitId) {
  return fillText(QStringLiteral("UnitIDFormat"), {QString::number(unitId)});
}

MarineDeviceModelViewController* MarineDeviceListWindowController::chartRow(const NetworkChartInfo& chart) {
  QImage image = QImage::fromData(chart.imageData());
  if (image.isNull()) {
    registerHubImages();
    image = ostrel_images::image(kChartIcon).toImage();
  }
  return new MarineDeviceModelViewController(chart.qmvProduct().name(), image);
}

QStringList MarineDeviceListWindowController::models() const {
  QStringList names;
  for (const MarineDeviceModelViewController* row : mDeviceModels) names << row->model();
  return names;
}

void MarineDeviceListWindowController::build() {
  PageFrame frame(this, "MarineDeviceListWindowController",
                  mHeader.isEmpty() ? localizedString(QStringLiteral("MarineAndCharts")) : mHeader);
  setModal(true);
  setMinimumWidth(440);
  frame.margins(margin_set::kDialog);
  QVBoxLayout* layout = frame.column();
  layout->addWidget(add_device::stepHeader(mHeader, "titleLabel", this));
  QLabel* body = add_device::stepText(mBody, "bodyLabel", this);
  body->setVisible(!mBody.isEmpty());
  layout->addWidget(body);
  // The list is as tall as its rows, up to a screenful; more rows scroll.
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("clipView"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  for (MarineDeviceModelViewController* row : mDeviceModels) {
    row->setParent(list);
    rows->addWidget(row);
  }
  rows->addStretch(1);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrollView"));
  scroll->setFrameShape(QFrame::StyledPanel);
  scroll->setWidgetResizable(true);
  scroll->setWidget(list);
  scroll->setFixedHeight(qMin(list->sizeHint().height() + 4, 420));
  layout->addWidget(scroll);
  mContactUsButton = new QPushButton(localizedString(QStringLiteral("ContactUs")), this);
  mContactUsButton->setObjectName(QStringLiteral("contactUsButton"));
  mContactUsButton->setVisible(mDisplayContactUsButton);
  frame.buttonRow()->insertWidget(0, mContactUsButton);
  mOkButton = frame.addButton(new PrimaryButton(localizedString(QStringLiteral("OkButton")), this), "okButton");
  mOkButton->setDefault(true);
  connect(mOkButton, &QPushButton::clicked, this, &MarineDeviceListWindowController::ok);
  connect(mContactUsButton, &QPushButton::clicked, this, &MarineDeviceListWindowController::contactUsPressed);
}

void MarineDeviceListWindowController::ok() { endDialog(this, kOkCode); }

void MarineDeviceListWindowController::contactUsPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
}

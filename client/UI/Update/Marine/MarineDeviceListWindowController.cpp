#include "client/UI/Update/Marine/MarineDeviceListWindowController.h"

#include "client/UI/PageFactory.h"
#include "client/UI/Update/Marine/MarinePageSupport.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/UpdateUtilities.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
constexpr int kPictureSize = 48;
}

// ---- A model row

MarineDeviceModelViewController::MarineDeviceModelViewController(QString model, const QByteArray& imageData,
                                                                 quint32 unitId, QWidget* parent)
    : QWidget(parent),
      mModel(std::move(model)),
      mImage(imageData.isEmpty() ? QImage() : QImage::fromData(imageData)),
      mUnitIds(QStringList{unitIdText(unitId)}) {
  build();
}

MarineDeviceModelViewController::MarineDeviceModelViewController(QString model, QImage image, QWidget* parent)
    : QWidget(parent), mModel(std::move(model)), mImage(std::move(image)) {
  build();
}

QString MarineDeviceModelViewController::unitIdText(quint32 unitId) {
  return UpdateUtilities::format(QStringLiteral("UnitIDFormat"), {QString::number(unitId)});
}

void MarineDeviceModelViewController::addUnitId(quint32 unitId) {
  if (!mUnitIds) return;
  mUnitIds->append(unitIdText(unitId));
  mUnitIdLabel->setText(mUnitIds->join(QLatin1Char('\n')));
}

void MarineDeviceModelViewController::build() {
  setObjectName(QStringLiteral("MarineDeviceModelViewController"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 4, 4, 4);
  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("modelImageView"));
  picture->setFixedSize(kPictureSize, kPictureSize);
  picture->setAlignment(Qt::AlignCenter);
  if (!mImage.isNull())
    picture->setPixmap(
        QPixmap::fromImage(mImage.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  auto* texts = new QVBoxLayout;
  auto* name = new QLabel(mModel, this);
  name->setObjectName(QStringLiteral("modelLabel"));
  name->setTextFormat(Qt::PlainText);
  QFont font = name->font();
  font.setBold(true);
  name->setFont(font);
  mUnitIdLabel = new QLabel(mUnitIds ? mUnitIds->join(QLatin1Char('\n')) : QString(), this);
  mUnitIdLabel->setObjectName(QStringLiteral("unitIds"));
  mUnitIdLabel->setTextFormat(Qt::PlainText);
  texts->addWidget(name);
  texts->addWidget(mUnitIdLabel);
  texts->addStretch();
  row->addWidget(picture, 0, Qt::AlignTop);
  row->addLayout(texts, 1);
}

// ---- The window

void MarineDeviceListWindowController::registerWindow() {
  PageFactory::registerWindow(
      QStringLiteral("MarineDeviceListWindowController"),
      [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
        QList<NetworkDeviceInfo> devices;
        for (const QVariant& v : arguments.value(QStringLiteral("networkDeviceInfos")).toList())
          if (v.canConvert<NetworkDeviceInfo>()) devices << v.value<NetworkDeviceInfo>();
        QList<MarineDeviceModelViewController*> models;
        for (const QString& model : arguments.value(QStringLiteral("marineDeviceModels")).toStringList())
          models << new MarineDeviceModelViewController(model, QImage());
        return new MarineDeviceListWindowController(
            arguments.value(QStringLiteral("header")).toString(), arguments.value(QStringLiteral("body")).toString(),
            devices, models, arguments.value(QStringLiteral("contactUsButton")).toBool(), parent);
      });
}

MarineDeviceListWindowController::MarineDeviceListWindowController(QString header, QString body, bool contactUsButton,
                                                                   QWidget* parent)
    : QDialog(parent), mHeader(std::move(header)), mBody(std::move(body)), mDisplayContactUsButton(contactUsButton) {
  build();
}

MarineDeviceListWindowController::MarineDeviceListWindowController(QString header, QString body,
                                                                   const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                                                   bool contactUsButton, QWidget* parent)
    : MarineDeviceListWindowController(std::move(header), std::move(body), networkDeviceInfos,
                                       QList<MarineDeviceModelViewController*>(), contactUsButton, parent) {}

MarineDeviceListWindowController::MarineDeviceListWindowController(
    QString header, QString body, const QList<MarineDeviceModelViewController*>& marineDeviceModels,
    bool contactUsButton, QWidget* parent)
    : MarineDeviceListWindowController(std::move(header), std::move(body), QList<NetworkDeviceInfo>(),
                                       marineDeviceModels, contactUsButton, parent) {}

MarineDeviceListWindowController::MarineDeviceListWindowController(QString header, QString body,
                                                                   const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                                                   const QList<NetworkChartInfo>& networkCharts,
                                                                   bool contactUsButton, QWidget* parent)
    : MarineDeviceListWindowController(std::move(header), std::move(body), networkDeviceInfos, chartRows(networkCharts),
                                       contactUsButton, parent) {}

MarineDeviceListWindowController::MarineDeviceListWindowController(
    QString header, QString body, const QList<NetworkDeviceInfo>& networkDeviceInfos,
    const QList<MarineDeviceModelViewController*>& marineDeviceModels, bool contactUsButton, QWidget* parent)
    : QDialog(parent), mHeader(std::move(header)), mBody(std::move(body)), mDisplayContactUsButton(contactUsButton) {
  // One row per model, in the order the models first appear; its picture is its first device's.
  QHash<QString, MarineDeviceModelViewController*> byModel;
  for (const NetworkDeviceInfo& info : networkDeviceInfos) {
    if (MarineDeviceModelViewController* row = byModel.value(info.model())) {
      row->addUnitId(info.unitId());
      continue;
    }
    auto* row = new MarineDeviceModelViewController(info.model(), info.imageData(), info.unitId());
    byModel.insert(info.model(), row);
    mDeviceModels << row;
  }
  mDeviceModels += marineDeviceModels;
  build();
}

QList<MarineDeviceModelViewController*> MarineDeviceListWindowController::chartRows(
    const QList<NetworkChartInfo>& charts) {
  QList<MarineDeviceModelViewController*> rows;
  for (const NetworkChartInfo& chart : charts) {
    QImage image = chart.imageData().isEmpty() ? QImage() : QImage::fromData(chart.imageData());
    if (image.isNull())
      image = ostrel_images::image(QStringLiteral("Ostrel_Pod_Icon_Charts_Normal"), QSize(kPictureSize, kPictureSize))
                  .toImage();
    rows << new MarineDeviceModelViewController(chart.qmvProduct().name(), image);
  }
  return rows;
}

void MarineDeviceListWindowController::build() {
  setObjectName(QStringLiteral("MarineDeviceListWindowController"));
  setMinimumWidth(420);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(mHeader, this);
  title->setObjectName(QStringLiteral("titleLabel"));
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  QFont font = title->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  title->setFont(font);
  auto* body = new QLabel(mBody, this);
  body->setObjectName(QStringLiteral("bodyLabel"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  layout->addWidget(title);
  layout->addWidget(body);
  // The list is as tall as its rows: every row shows without scrolling.
  auto* list = new QWidget(this);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 8, 0, 8);
  for (MarineDeviceModelViewController* row : mDeviceModels) {
    row->setParent(list);
    rows->addWidget(row);
  }
  layout->addWidget(list);
  layout->addStretch();
  auto* buttons = new QHBoxLayout;
  mContactUsButton = new QPushButton(localizedString(QStringLiteral("ContactUs")), this);
  mContactUsButton->setObjectName(QStringLiteral("contactUsButton"));
  mContactUsButton->setFlat(true);
  mContactUsButton->setVisible(mDisplayContactUsButton);
  auto* ok = new QPushButton(localizedString(QStringLiteral("OkButton")), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  buttons->addWidget(mContactUsButton);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &MarineDeviceListWindowController::ok);
  connect(mContactUsButton, &QPushButton::clicked, this, &MarineDeviceListWindowController::contactUsPressed);
}

void MarineDeviceListWindowController::ok() { done(1); }

void MarineDeviceListWindowController::contactUsPressed() { web_links::openWebLink(marine_pages::supportPage()); }

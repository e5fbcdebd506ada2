#pragma once
// A small modal window that reports an outcome for several marine devices or chart cards at
// once (the add-device flow's registration results): a header, a body and the devices grouped
// by model, each model with its picture and the unit ids of its devices, then the chart cards;
// OK closes it, and an optional contact-us button opens the maker's support page.

#include "client/UI/AddDevice/Marine/AddAccountData.h"
#include "core/device/DeviceRecords.h"
#include "core/updates/marine/VesselRecords.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// One model of the list: its name, its picture and its devices' unit ids (none for a chart card).
class MarineDeviceModelViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kUnitIdRowHeight = 15.0;

  MarineDeviceModelViewController(QString model, const QByteArray& imageData, quint32 unitId,
                                  QWidget* parent = nullptr);
  MarineDeviceModelViewController(QString model, QImage image, QWidget* parent = nullptr);

  const QString& model() const { return mModel; }
  const QImage& image() const { return mImage; }
  const std::optional<QStringList>& unitIds() const { return mUnitIds; }
  // Nothing for a row made without unit ids.
  void addUnitId(quint32 unitId);
  // The unit id as the "UnitIDFormat" text.
  static QString unitIdText(quint32 unitId);

 private:
  void build();

  QString mModel;
  QImage mImage;
  std::optional<QStringList> mUnitIds;
  QLabel* mUnitIdLabel = nullptr;
};

class MarineDeviceListWindowController : public QDialog {
  Q_OBJECT

 public:
  // The window of the page factory's name "MarineDeviceListWindowController": "header", "body",
  // "contactUsButton", and "networkDeviceInfos" (NetworkDeviceInfo records) and/or
  // "marineDeviceModels" (model names, listed without pictures).
  static void registerWindow();

  MarineDeviceListWindowController(QString header, QString body, bool contactUsButton, QWidget* parent = nullptr);
  MarineDeviceListWindowController(QString header, QString body, const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                   bool contactUsButton, QWidget* parent = nullptr);
  MarineDeviceListWindowController(QString header, QString body,
                                   const QList<MarineDeviceModelViewController*>& marineDeviceModels,
                                   bool contactUsButton, QWidget* parent = nullptr);
  MarineDeviceListWindowController(QString header, QString body, const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                   const QList<NetworkChartInfo>& networkCharts, bool contactUsButton,
                                   QWidget* parent = nullptr);
  MarineDeviceListWindowController(QString header, QString body, const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                   const QList<MarineDeviceModelViewController*>& marineDeviceModels,
                                   bool contactUsButton, QWidget* parent = nullptr);

  const QList<MarineDeviceModelViewController*>& deviceModels() const { return mDeviceModels; }
  QPushButton* contactUsButton() const { return mContactUsButton; }
  void ok();
  void contactUsPressed();

 private:
  void build();
  static QList<MarineDeviceModelViewController*> chartRows(const QList<NetworkChartInfo>& charts);

  QString mHeader;
  QString mBody;
  bool mDisplayContactUsButton = false;
  QList<MarineDeviceModelViewController*> mDeviceModels;
  QPushButton* mContactUsButton = nullptr;
};

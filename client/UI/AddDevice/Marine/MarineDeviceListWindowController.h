#pragma once
// The window that reports an outcome concerning several marine products at once: a header, a
// body text and one row per product model (its name, picture and, for devices of the user's
// vessel, the unit ids of that model), an OK button and, when asked, a contact-us button that
// opens the maker's support page (setting "ProductSupportPageURL") and leaves the window open.
// OK ends the modal run with 1. Callers open it through DialogRunner::open.
//
// Rows made from network devices are grouped by model: a model's row takes the picture of its
// first device and lists its unit ids in the order given; models keep the order of their first
// device. A chart card gives a row of its product's name and picture (the chart icon without one).

#include "client/UI/AddDevice/Marine/AddAccountData.h"
#include "core/device/DeviceRecords.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

// One row of the window: a model name (or a chart card's product name) and its picture, with
// the unit-id texts of the user's devices of that model below, one line each.
class MarineDeviceModelViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kUnitIdRowHeight = 15;
  static constexpr int kPictureHeight = 48;

  // A model and its picture, without unit ids.
  MarineDeviceModelViewController(QString model, QImage image, QWidget* parent = nullptr);
  // A model, its picture from the image bytes (none when they are no image) and one unit id.
  MarineDeviceModelViewController(QString model, const QByteArray& imageData, quint32 unitId,
                                  QWidget* parent = nullptr);

  // One more unit-id line; nothing for a row made without unit ids.
  void addUnitId(quint32 unitId);

  const QString& model() const { return mModel; }
  const QImage& image() const { return mImage; }
  const std::optional<QStringList>& unitIds() const { return mUnitIds; }
  int numberOfRows() const { return mUnitIds ? int(mUnitIds->size()) : 0; }

 private:
  void build();

  QString mModel;
  QImage mImage;
  std::optional<QStringList> mUnitIds;
  QVBoxLayout* mUnitIdList = nullptr;
};

class MarineDeviceListWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kOkCode = 1;

  // The given rows, in their order (the window takes them over).
  MarineDeviceListWindowController(const QString& header, const QString& body,
                                   const QList<MarineDeviceModelViewController*>& marineDeviceModels,
                                   bool contactUsButton, QWidget* parent = nullptr);
  // The network devices grouped by model, then one row per chart card.
  MarineDeviceListWindowController(const QString& header, const QString& body,
                                   const QList<NetworkDeviceInfo>& networkDeviceInfos,
                                   const QList<NetworkChartInfo>& networkCharts, bool contactUsButton,
                                   QWidget* parent = nullptr);

  // Opens such a window modally (DialogRunner) over the parent's window, for the parent; the
  // window goes once it is closed.
  static void run(QWidget* parent, const QString& header, const QString& body,
                  const QList<MarineDeviceModelViewController*>& marineDeviceModels, bool contactUsButton);
  static void run(QWidget* parent, const QString& header, const QString& body,
                  const QList<NetworkDeviceInfo>& networkDeviceInfos, const QList<NetworkChartInfo>& networkCharts,
                  bool contactUsButton);

  // The unit-id text of the strings table ("UnitIDFormat") for a unit id, as unsigned digits.
  static QString unitIdText(quint32 unitId);
  // A chart card's row: its product's name and picture, the chart icon when it has none.
  static MarineDeviceModelViewController* chartRow(const NetworkChartInfo& chart);

  const QString& header() const { return mHeader; }
  const QString& body() const { return mBody; }
  bool displayContactUsButton() const { return mDisplayContactUsButton; }
  const QList<MarineDeviceModelViewController*>& deviceModels() const { return mDeviceModels; }
  QStringList models() const;
  QPushButton* okButton() const { return mOkButton; }
  QPushButton* contactUsButton() const { return mContactUsButton; }

  void ok();
  void contactUsPressed();

 private:
  void build();

  QString mHeader;
  QString mBody;
  bool mDisplayContactUsButton = false;
  QList<MarineDeviceModelViewController*> mDeviceModels;
  QPushButton* mOkButton = nullptr;
  QPushButton* mContactUsButton = nullptr;
};

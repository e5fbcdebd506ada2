#pragma once
// The last step of an update run for devices on which the user finishes the installation
// (head units that take the update from a memory card): numbered instruction rows, read from
// a JSON file among the program's resources named after the device family, and a Done button
// that ends the wizard. Rows with a "Uri" are links, opened only as http or https addresses.
// A missing or damaged instruction file ends the wizard with an error banner.

#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>
#include <optional>

class BannerBar;
class QLabel;
class QPushButton;
class QVBoxLayout;
class WizardDelegate;

// One instruction row: its text (numbered already) and its link, if any.
struct InstructionRow {
  QString text;
  QString uri;
};

class UpdateCompleteViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  // `delegate` must be a QObject offering WizardDelegate.
  UpdateCompleteViewController(WizardDelegate* delegate, ClientDevicePtr device, BannerBar* notificationCenter,
                               QWidget* parent = nullptr);

  // The resource name of the device's instructions; empty when the device has none.
  static QString resourceForDevice(const ClientDevice* device);
  static bool isDeviceSupported(const ClientDevice* device) { return !resourceForDevice(device).isEmpty(); }
  // Where the instruction files are looked up (":/update-instructions" in the program).
  static void setResourceFolder(const QString& folder);
  // The rows of a parsed instruction array: numbered rows count 1, 2, 3; values of the wrong
  // type count as absent.
  static QList<InstructionRow> rowsFromJson(const QJsonArray& entries);

  void viewDidAppear(bool animated) override;
  void done();

  const QList<InstructionRow>& rows() const { return mRows; }
  QLabel* titleField() const { return mTitleField; }

 private:
  std::optional<QJsonArray> readInstructions(QString* error) const;
  WizardDelegate* delegate() const;

  QPointer<QObject> mDelegateObject;
  ClientDevicePtr mDevice;
  BannerBar* mNotificationCenter = nullptr;
  QList<InstructionRow> mRows;
  QLabel* mTitleField = nullptr;
  QVBoxLayout* mStackView = nullptr;
  QPushButton* mDoneButton = nullptr;
  bool mFilled = false;
};

#pragma once
// After a send in which files failed: why (the device's storage limit, or a general error) and
// one row per failed file, "artist - album - name - path", the whole line as its tool tip.

#include "core/Media/MediaItem.h"

#include <QDialog>

class CollapsibleTextField;
class QLabel;
class QPushButton;
class QTableWidget;

class FailedMediaTransfersWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 22;

  FailedMediaTransfersWindowController(const QList<TransferableMediaItem>& transferables, const QString& deviceModel,
                                       QWidget* parent = nullptr);

  void closeClicked();
  // Whether a failed item did not fit on the device (status 1).
  bool checkFailedTransfersForCapacityError() const;

  bool deviceCapacityReached() const { return mDeviceCapacityReached; }
  const QList<TransferableMediaItem>& failedTransfers() const { return mFailedTransfers; }
  QLabel* errorHeaderTextField() const { return mErrorHeaderTextField; }
  CollapsibleTextField* errorBodyTextField() const { return mErrorBodyTextField; }
  QTableWidget* failedTransfersTableView() const { return mTable; }
  QPushButton* closeButton() const { return mCloseButton; }
  // The text of a row.
  static QString rowText(const MediaItem& item);

 private:
  void fillTexts();
  void reloadTable();

  bool mDeviceCapacityReached = false;
  QLabel* mErrorHeaderTextField;
  CollapsibleTextField* mErrorBodyTextField;
  QTableWidget* mTable;
  QPushButton* mCloseButton;
  QString mDeviceModel;
  QList<TransferableMediaItem> mFailedTransfers;
};

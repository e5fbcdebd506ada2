#pragma once
// The modal window the navigation bar opens when an activity sync of the shown device ends
// with one of the partial-sync codes: it says what went wrong, lists the files that failed with
// their messages, and offers a help link and a close button.
//   204  some activity files could not be uploaded
//   253  the same, every failed upload refused as unauthorized
//   211  some files could not be read from the device
//   216  the totals of the user's devices could not be brought together
// The help link tries, in order, the support article for unauthorized uploads (253), the
// article on removing files (devices not reached over ANT) or the device's owner's manual and
// FAQ page (ANT devices), and finally the general support page; the articles are settings, and
// only http(s) addresses are opened.

#include "client/UI/Util/ActiveItem.h"
#include "core/updates/InstallRecords.h"
#include "platform/VastelErrors.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class PartialSyncFailureWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr qint64 kPartialUpload = kVastelPartialSyncUploadError;
  static constexpr qint64 kPartialDownload = kVastelPartialSyncDownloadError;
  static constexpr qint64 kTrueUpFailure = kVastelTrueUpFailedError;
  static constexpr qint64 kPartialUnauthorizedUpload = kVastelPartialSyncUnauthorizedError;
  static constexpr int kRowHeight = 22;

  PartialSyncFailureWindowController(qint64 errorCode, QList<FailedFileInfo> failedFiles, ActiveItem& activeItem,
                                     QWidget* parent = nullptr);

  const QStringList& files() const { return mFiles; }
  bool isAnt() const { return mIsAnt; }

  void launchHelpUrl();
  void closeWindow();

 private:
  void setUp();

  qint64 mErrorCode;
  QList<FailedFileInfo> mFailedFiles;
  ClientDevicePtr mDevice;
  bool mIsAnt = false;
  QStringList mFiles;

  QLabel* mHeader = nullptr;
  QLabel* mBody = nullptr;
  QPushButton* mManualLink = nullptr;
  QPushButton* mCloseBtn = nullptr;
  QListWidget* mTableView = nullptr;
};

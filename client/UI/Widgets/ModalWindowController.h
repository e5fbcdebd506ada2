#pragma once
// Any view as a modal window or a sheet, closed by the first "CloseCustomModalWindow"
// notification whose object is a number: that number is the window's result code. The window is
// as wide as the view plus 96 points and as high as the view. Also the small spinner window the
// program shows while it prepares something.

#include "client/Util/WidgetHelpers.h"
#include "platform/NotificationCenter.h"

#include <QDialog>

class ModalWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kExtraWidth = 96;

  // Takes ownership of `view`.
  ModalWindowController(QWidget* view, bool isDisplayedAsSheet, QWidget* parent = nullptr);

  QWidget* containerView() const { return mContainerView; }
  QWidget* customView() const { return mCustomView; }
  bool sheet() const { return mSheet; }
  bool isListening() const { return mObserver.isActive(); }

  // Closes with the notification's number; anything else closes nothing (and listening ends).
  void closeModalWindow(const platform::Notification& notification);

 private:
  QWidget* mContainerView = nullptr;
  QWidget* mCustomView = nullptr;
  bool mSheet = false;
  platform::NotificationObserver mObserver;
};

class ProgressModalWindowController : public QDialog {
  Q_OBJECT

 public:
  explicit ProgressModalWindowController(QWidget* parent = nullptr);
  QWidget* spinner() const { return mSpinner; }

 private:
  QWidget* mSpinner = nullptr;
};

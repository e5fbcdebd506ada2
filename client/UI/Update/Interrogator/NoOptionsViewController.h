#pragma once
// The dead end of the update wizard: the content (type 0) or software (type 1) cannot be
// installed, or the device already holds a file of that name (type 2). It offers only to leave
// the wizard, and for types 0 and 1 the maker's support page.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"

#include <QWidget>

class BannerBar;

class NoOptionsViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool hasTitle READ hasTitle NOTIFY hasTitleChanged)

 public:
  enum Type : qint32 { NoContentOption = 0, NoSoftwareOption = 1, FileExists = 2 };

  NoOptionsViewController(std::shared_ptr<WizardHost> wizard, BannerBar* notificationCenter, qint32 type,
                          ActiveItem& activeItem, QWidget* parent = nullptr);
  ~NoOptionsViewController() override;

  qint32 type() const { return mType; }
  bool hasTitle() const { return mHasTitle; }
  const PageNotificationPtr& notification() const { return mBanner.current(); }

  void cancelPressed();
  void contactUsPressed();

 signals:
  void hasTitleChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::shared_ptr<WizardHost> mWizard;
  PageBanner mBanner;
  qint32 mType;
  ClientDevicePtr mDevice;
  bool mHasTitle = false;
};

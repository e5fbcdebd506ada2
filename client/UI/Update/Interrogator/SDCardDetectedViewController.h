#pragma once
// Two small wizard pages for a map update that wants its content on the device's memory card.
//
// SDCardDetectedViewController: the device holds a card already and the update asks the user to
// confirm installing to it. Continue grants the card; the second button shows the other ways
// out (the language choice first, else the install-location interrogator) or cancels; Cancel
// ends the run.
//
// AutoOemSDSpaceErrorViewController: head units of the automotive partner segment that need a
// card they do not have. The page states the content size and offers the partner's
// instructions (an address setting) and Cancel, under an error banner.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"

#include <QWidget>
#include <optional>

class ServiceClient;

class SDCardDetectedViewController : public QWidget {
  Q_OBJECT

 public:
  SDCardDetectedViewController(ServiceClient& client, const PageContext& context, ActiveItem& activeItem,
                               InstallPageInputs inputs, QWidget* parent = nullptr);

  bool hasOtherOptions() const { return mHasOtherOptions; }
  // The content the message names: the confirmed region's, else the operation's.
  QString contentName() const;

  void continueUpdate();
  void dontUseCard();
  void cancel();

 private:
  quint32 unit() const;
  template <typename Door>
  void openPage(const InstallPageInputs& inputs);

  ServiceClient& mClient;
  PageContext mContext;
  ClientDevicePtr mDevice;
  InstallPageInputs mInputs;
  std::optional<Prerequisite> mRemoveLangPacksPrereq;
  std::optional<Prerequisite> mSdCardPrereq;
  bool mHasOtherOptions = false;
  bool mDone = false;
};

class AutoOemSDSpaceErrorViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr qint32 kAutoOemMarketSegment = 9;

  AutoOemSDSpaceErrorViewController(const PageContext& context, ActiveItem& activeItem, InstallPageInputs inputs,
                                    QWidget* parent = nullptr);

  const PageNotificationPtr& notification() const { return mBanner.current(); }

  void viewInstructions();
  void cancelUpdate();

 private:
  ClientDevicePtr mDevice;
  InstallPageInputs mInputs;
  PageBanner mBanner;
};

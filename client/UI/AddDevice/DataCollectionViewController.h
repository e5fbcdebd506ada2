#pragma once
// A page of the add-device wizard's last step for a device that keeps drive logs: it asks
// whether the device may share its data under the automotive data-collection consent. The
// consent's state and text come from the service's consent service; Yes or No sends the answer
// and moves the wizard on at once (a failed save is told in an alert while the page is shown).
// When the state or the text cannot be had, the wizard moves on without asking. In a wizard that
// installs content after the add, the device must be connected first, or the wizard ends.

#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/consent/ConsentRecords.h"
#include "core/device/ClientDevice.h"
#include "platform/Error.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class FunctionListener;
class QLabel;
class QPushButton;
class ServiceClient;

class DataCollectionViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  static constexpr ConsentType kConsentType = kConsentTypeAutomotiveGeneral;

  DataCollectionViewController(ServiceClient& client, PendingItem& pendingItem, bool hasThirdPartyContent,
                               QWidget* parent = nullptr);
  ~DataCollectionViewController() override;

  void setDelegate(QObject* delegate) { mDelegate = delegate; }
  bool isLoading() const { return mIsLoading; }
  bool isSaving() const { return mIsSaving; }
  const QString& consentVersion() const { return mConsentVersion; }
  const QString& consentLocaleCode() const { return mConsentLocaleCode; }
  QLabel* titleText() const { return mTitleText; }
  QLabel* messageText() const { return mMessageText; }
  QPushButton* yesButton() const { return mYesButton; }
  QPushButton* noButton() const { return mNoButton; }
  QWidget* containerView() const { return mContainerView; }

  void yesButtonClicked();
  void noButtonClicked();
  // Ends the page with the answer, sent to the consent service when `sendConsent` is set.
  void finish(bool consented, bool sendConsent);
  // The answer sent and the wizard on, once the device is there where it must be.
  void send(bool consented, bool sendConsent);

 protected:
  // It listens to the consent service while it is shown.
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  void startListening();
  void stopListening();
  void consentArrived(const std::optional<GetConsentResponse>& response, const std::optional<Error>& error);
  void contentArrived(const GetConsentContentResponse& response, const std::optional<Error>& error);
  void saved(const SetConsentResponse& response, const std::optional<Error>& error);

  ClientDevicePtr mDevice;
  ServiceClient& mClient;
  bool mHasThirdPartyContent;
  QPointer<QObject> mDelegate;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  bool mFinished = false;
  bool mIsLoading = true;
  bool mIsSaving = false;
  QString mConsentVersion;
  QString mConsentLocaleCode;
  QWidget* mContainerView = nullptr;
  QLabel* mTitleText = nullptr;
  QLabel* mMessageText = nullptr;
  QPushButton* mYesButton = nullptr;
  QPushButton* mNoButton = nullptr;
};

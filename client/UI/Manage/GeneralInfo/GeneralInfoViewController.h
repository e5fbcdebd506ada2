#pragma once
// The first tab of the device management page: who the device is (nickname, model, serial
// number, software version, registration), with buttons to edit the nickname, register the
// product and open its help page; and, for a device of the fitness service, its fitness account:
// whether the device is linked to one, the account's profile when it is (shown after at least
// one second of "Loading"), signing in, creating or changing the account, a retry after a failed
// load and the profile page of the fitness website.

#include "client/UI/Manage/DeviceTabParts.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/TabbedViewController.h"
#include "core/account/Account.h"
#include "core/device/ClientDevice.h"
#include "core/oauth/OAuthInfo.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class FunctionListener;
class QLabel;
class QPushButton;
class QStackedWidget;
class ServerRequest;
class UpdateGroup;
struct KinexaSignInResults;

class GeneralInfoViewController : public QWidget, public TabbedViewController {
  Q_OBJECT

 public:
  // Seconds the "Loading" state stays up at least.
  static constexpr double kMinimumProfileLoadSeconds = 1.0;

  explicit GeneralInfoViewController(DeviceTabParts parts, QWidget* parent = nullptr);
  ~GeneralInfoViewController() override;

  QString title() const override { return QStringLiteral("Info"); }
  QString imageName() const override { return QStringLiteral("Ostrel_Tab_Icon_Info_Normal"); }
  const std::shared_ptr<const ClientDevice>& device() const { return mParts.device; }
  const std::shared_ptr<KinexaProfile>& profile() const { return mProfile; }
  // "NoAccount", "Loading", "Error" or "Profile"; empty without a fitness-account section.
  QString currentItem() const;
  bool hasKinexaSection() const { return mKinexaSection != nullptr; }

  QLabel* nicknameValue() const { return mNickname; }
  QLabel* versionValueField() const { return mVersionValue; }
  QLabel* registrationValue() const { return mRegistration; }
  QPushButton* registerButton() const { return mRegisterButton; }
  QPushButton* changeAccountButton() const { return mChangeAccountButton; }
  QLabel* golfWarningText() const { return mGolfWarning; }

  // Called each time the tab is about to show.
  void viewWillAppear();

  void editNicknamePressed();
  void registerDevice();
  void getHelpPressed();
  void signInPressed();
  void createAccountPressed();
  void changeAccountPressed();
  // The device forgotten and the search opened, once the change was confirmed and the device is
  // connected.
  void changeAccount(quint32 unit);
  void reloadKinexaProfile();
  void launchKinexa();
  void loadKinexaProfileWithSync(bool sync);

  void updatesAvailable(const UpdateGroup& group);
  void updateCheckFailed(quint32 unitID);

 private:
  void buildDeviceSection();
  void buildKinexaSection();
  void loadKinexaProfileView();
  void showDevice();
  void select(const QString& item);
  // Selects `item` once the minimum time since `start` has passed.
  void selectAfterMinimum(double start, const QString& item, std::shared_ptr<KinexaProfile> profile = nullptr);
  void showSSOSheet(bool createAccountLink, bool createAccountPage);
  void signedIn(const KinexaSignInResults& results, const std::optional<OAuthInfo>& previous);
  void restoreSignIn(const std::optional<OAuthInfo>& previous);
  void loadProfilePicture(std::shared_ptr<KinexaProfile> profile);

  DeviceTabParts mParts;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  std::shared_ptr<KinexaProfile> mProfile;
  std::shared_ptr<ServerRequest> mRequest;

  QLabel* mNickname = nullptr;
  QLabel* mModel = nullptr;
  QLabel* mSerialNumber = nullptr;
  QLabel* mVersionLabel = nullptr;
  QLabel* mVersionValue = nullptr;
  QLabel* mRegistration = nullptr;
  QPushButton* mRegisterButton = nullptr;
  QPushButton* mHelpButton = nullptr;

  QWidget* mKinexaSection = nullptr;
  QStackedWidget* mTabs = nullptr;
  QLabel* mKinexaInfoText = nullptr;
  QLabel* mGolfWarning = nullptr;
  QLabel* mProfileName = nullptr;
  QLabel* mProfileDetails = nullptr;
  QLabel* mProfileImage = nullptr;
  QPushButton* mChangeAccountButton = nullptr;
};

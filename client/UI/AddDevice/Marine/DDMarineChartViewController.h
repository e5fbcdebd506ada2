#pragma once
// The chart-card rows of the device search:
//   - DDMarineChartViewController: a chart card (picture, name) whose Add registers the card to
//     the signed-in marine account with the marine web service. Without an account Add opens the
//     add-vessel wizard with the card and its picture and sends nothing; with one, a store
//     sign-in older than an hour (or none stored) is renewed first, as for the device rows.
//     Every answer ends on the account's page.
//   - DDInvalidChartViewController: a card for a marine unit the service does not know, with a
//     link to the maker's product support.

#include "client/UI/AddDevice/DetectedItemViewController.h"
#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineViewController.h"

#include <optional>

class QLabel;
class QPushButton;

class DDMarineChartViewController : public DetectedItemViewController {
  Q_OBJECT

 public:
  static constexpr double kFailureWindowDelaySeconds = 0.5;

  // `registerCards` empty: the marine web service's query.
  DDMarineChartViewController(CardInfo cardInfo, const MarineRowContext& context,
                              AddVesselWizardViewController::CardRegistrar registerCards = {},
                              QWidget* parent = nullptr);

  const CardInfo& cardInfo() const { return mCardInfo; }
  const std::optional<Account>& account() const { return mAccount; }
  bool waitingOnServer() const { return mWaitingOnServer; }
  QPushButton* addButton() const { return mAddButton; }

  void addButtonPressed();
  void cardRegistered(const std::optional<QList<CardRegistration>>& registrations);
  void displayErrorBannerAndNavigateToDashboard();
  void displaySuccessBannerAndNavigateToDashboard();

 private:
  void registerCard();
  QImage shownImage() const;

  CardInfo mCardInfo;
  MarineRowContext mContext;
  ServiceClient& mIpcClient;
  OAuthUtil& mOAuthUtil;
  AddVesselWizardViewController::CardRegistrar mRegisterCards;
  std::optional<Account> mAccount;
  bool mWaitingOnServer = false;
  QPushButton* mAddButton = nullptr;
};

class DDInvalidChartViewController : public DetectedItemViewController {
  Q_OBJECT

 public:
  explicit DDInvalidChartViewController(DetectedItemId itemId, QWidget* parent = nullptr);

  QLabel* headerTitle() const { return modelField(); }
  QPushButton* contactCustomerCareButton() const { return mContactCustomerCareButton; }

  void contactCustomerCareButtonPressed();

 private:
  QPushButton* mContactCustomerCareButton = nullptr;
};

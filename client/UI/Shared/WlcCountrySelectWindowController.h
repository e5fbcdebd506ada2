#pragma once
// The store country window of the purchases: the countries the store sells in (for a device, or
// for given products on a device, or a list the opener already has) in a pop-up, the last
// chosen one ("Store_Locale", its name) preselected. It ends with 1 and the choice (its
// CountryChoiceWindow: none when nothing was chosen), 0 when cancelled, or 1000 when the list
// could not be fetched.

#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "core/account/Account.h"
#include "platform/Error.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class PopUpButtonWithPlaceholder;
class QLabel;
class QProgressBar;
class QPushButton;
class ServerRequest;

inline constexpr int kCountryWindowContinue = 1;
inline constexpr int kCountryWindowCancelled = 0;
inline constexpr int kCountryWindowServerError = 1000;
inline constexpr char kStoreLocaleKey[] = "Store_Locale";

// Opens the checkout country window (its door, doors::CountrySelectWindow) with the arguments for
// `asker`; when the country list cannot be fetched, the server-error alert offers to try again.
// `chosen` gets the chosen country ("name", "locale"), or none when the user cancelled or chose
// none, while the asker lives. `openWindow` (the asker's) holds the window while it is open;
// `beforeEachTry`, when given, runs before each window and ends the choice when it answers false.
using BeforeEachTry = std::function<void(std::function<void(bool goOn)> answered)>;
void chooseCheckoutCountry(QWidget* asker, const doors::CountrySelectWindow::Args& arguments, const char* logPrefix,
                           std::function<void(const std::optional<WlcCountry>&)> chosen,
                           QPointer<QDialog>* openWindow = nullptr, BeforeEachTry beforeEachTry = {});

class WlcCountrySelectWindowController : public QDialog, public CountryChoiceWindow {
  Q_OBJECT

 public:
  // The countries of the store: in general (unit 0), for a device, or for the part numbers on a
  // device (an empty list asks for the device's). The query starts at once.
  explicit WlcCountrySelectWindowController(quint32 unitId = 0, QWidget* parent = nullptr);
  WlcCountrySelectWindowController(const QStringList& partNumbers, quint32 unitId, QWidget* parent = nullptr);
  // No query: these countries, the stored choice preselected.
  WlcCountrySelectWindowController(const QList<WlcCountry>& countries, QWidget* parent);
  ~WlcCountrySelectWindowController() override;

  void continueButtonPressed();
  void cancelButtonPressed();

  const QList<WlcCountry>& countries() const { return mCountries; }
  const std::optional<WlcCountry>& selectedCountry() const override { return mSelectedCountry; }
  bool loading() const { return mLoading; }
  PopUpButtonWithPlaceholder* countryOptions() const { return mCountryOptions; }
  QPushButton* primaryButton() const { return mPrimaryButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

 protected:
  void reject() override { cancelButtonPressed(); }
  void showEvent(QShowEvent* event) override;

 private:
  WlcCountrySelectWindowController(QWidget* parent, bool);
  void getCountriesFromServer(const std::optional<QStringList>& partNumbers, quint32 unitId, bool plain);
  void countriesArrived(const std::optional<QList<WlcCountry>>& countries, const std::optional<Error>& error);
  void setCountries(const QList<WlcCountry>& countries);
  void setSelectedCountry();
  void select(std::optional<WlcCountry> country);
  void end(int code);

  QList<WlcCountry> mCountries;
  std::optional<WlcCountry> mSelectedCountry;
  bool mLoading = false;
  std::optional<int> mEndCode;
  std::shared_ptr<ServerRequest> mRequest;

  QLabel* mPricesHead = nullptr;
  QLabel* mPricesDesc = nullptr;
  PopUpButtonWithPlaceholder* mCountryOptions = nullptr;
  QProgressBar* mLoader = nullptr;
  QPushButton* mPrimaryButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};

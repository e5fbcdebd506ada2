#pragma once
// The add-vessel wizard's vessel step: the vessel's name (at most 35 characters, "Vessel" by
// default) and the user's country, chosen from the countries the maker's web checkout sells in.
// The list is fetched each time the page is shown; a country taken over from a known account is
// chosen again when the list offers one of that name. Next saves the name and moves the wizard on
// (which then sets the vessel up); nothing on the page works after that.

#include "client/UI/AddDevice/Marine/AddAccountData.h"
#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"
#include "client/external/PageStackController/PageStackController.h"
#include "platform/Error.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class PopUpButtonWithPlaceholder;
class QLabel;
class QPushButton;
class ServerRequest;
class WizardDelegate;

class MarineSettingsViewController : public QWidget, public NameEntryDelegate, public PageStackViewController {
  Q_OBJECT

 public:
  using CountriesDone = std::function<void(std::optional<QList<WlcCountry>>, std::optional<Error>)>;
  // The checkout countries; the default one sends the checkout-countries query. The answer
  // comes on the main thread.
  using CountriesLookup = std::function<void(CountriesDone)>;

  explicit MarineSettingsViewController(std::shared_ptr<AddAccountData> addAccountData, CountriesLookup countries = {},
                                        QWidget* parent = nullptr);
  ~MarineSettingsViewController() override;

  void setDelegate(QObject* wizard);

  void nextButtonPressed();
  void locationOptionsSelected(int index);
  void nameEnteredSuccessfully(BaseNameEntryWidget* widget, const QString& name) override;
  void nameEnteredError(BaseNameEntryWidget* widget, const QString& name, const std::optional<Error>& error) override;

  bool isLoading() const { return mLoading; }
  bool isRegistering() const { return mRegistering; }
  const QList<WlcCountry>& locations() const { return mLocations; }
  const std::optional<WlcCountry>& selectedLocation() const { return mSelectedLocation; }
  MarineNameEntryWidget* nameEntry() const { return mNameEntry; }
  PopUpButtonWithPlaceholder* locationOptions() const { return mLocationOptions; }
  QPushButton* nextButton() const { return mNextButton; }

  // PageStackViewController: the countries are fetched each time the page will appear.
  void viewWillAppear(bool animated) override;

 private:
  void loadCountries();
  void countriesArrived(const std::optional<QList<WlcCountry>>& countries, const std::optional<Error>& error);

  std::shared_ptr<AddAccountData> mAddAccountData;
  CountriesLookup mCountries;
  QPointer<QObject> mWizard;
  WizardDelegate* mDelegate = nullptr;
  std::shared_ptr<ServerRequest> mRequest;
  quint64 mLoadGeneration = 0;

  QList<WlcCountry> mLocations;
  std::optional<WlcCountry> mSelectedLocation;
  bool mLoading = false;
  bool mRegistering = false;

  QLabel* mHeaderLabel = nullptr;
  QLabel* mVesselHeaderField = nullptr;
  QLabel* mVesselNoteField = nullptr;
  QLabel* mLocationLabel = nullptr;
  MarineNameEntryWidget* mNameEntry = nullptr;
  PopUpButtonWithPlaceholder* mLocationOptions = nullptr;
  QPushButton* mNextButton = nullptr;
};

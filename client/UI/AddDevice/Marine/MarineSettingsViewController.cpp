#include "client/UI/AddDevice/Marine/MarineSettingsViewController.h"

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

MarineSettingsViewController::CountriesLookup checkoutCountries(std::shared_ptr<ServerRequest>& request) {
  return [&request](MarineSettingsViewController::CountriesDone done) {
    request = performTypedRequest(std::make_shared<WlcCountriesDelegate>(),
                                  [done](const std::optional<QList<WlcCountry>>& countries,
                                         const std::optional<Error>& error) { done(countries, error); });
  };
}

}  // namespace

MarineSettingsViewController::MarineSettingsViewController(std::shared_ptr<AddAccountData> addAccountData,
                                                           CountriesLookup countries, QWidget* parent)
    : QWidget(parent), mAddAccountData(std::move(addAccountData)), mCountries(std::move(countries)) {
  setObjectName(QStringLiteral("MarineSettingsViewController"));
  if (!mCountries) mCountries = checkoutCountries(mRequest);

  QVBoxLayout* layout = add_device::stepLayout(this);
  mHeaderLabel = add_device::stepHeader(localizedString(QStringLiteral("Settings")), "headerLabel", this);
  mVesselHeaderField = add_device::stepText(localizedString(QStringLiteral("VesselName")), "vesselHeaderField", this);
  mVesselNoteField =
      add_device::stepText(localizedString(QStringLiteral("VesselNameExplanation")), "vesselNoteField", this);
  mNameEntry = new MarineNameEntryWidget(this, localizedString(QStringLiteral("Vessel")), this);
  mNameEntry->setObjectName(QStringLiteral("marineNameEntryWidget"));
  mLocationLabel = add_device::stepText(localizedString(QStringLiteral("YourLocation")), "locationLabel", this);
  mLocationOptions = new PopUpButtonWithPlaceholder(this);
  mLocationOptions->setObjectName(QStringLiteral("locationOptions"));
  mLocationLabel->setBuddy(mLocationOptions);
  mLocationOptions->setMinimumWidth(260);

  layout->addWidget(mHeaderLabel);
  layout->addWidget(mVesselHeaderField);
  layout->addWidget(mVesselNoteField);
  layout->addWidget(mNameEntry);
  layout->addSpacing(16);
  layout->addWidget(mLocationLabel);
  layout->addWidget(mLocationOptions, 0, Qt::AlignLeft);
  layout->addStretch(1);
  mNextButton = add_device::nextButtonRow(this, layout);
  mNextButton->setEnabled(false);

  connect(mLocationOptions, &QComboBox::activated, this, [this](int index) { locationOptionsSelected(index); });
  connect(mNextButton, &QPushButton::clicked, this, [this] { nextButtonPressed(); });
}

MarineSettingsViewController::~MarineSettingsViewController() { mNameEntry->setDelegate(nullptr); }

void MarineSettingsViewController::setDelegate(QObject* wizard) {
  mWizard = wizard;
  mDelegate = qobject_cast<WizardDelegate*>(wizard);
}

void MarineSettingsViewController::viewWillAppear(bool) { loadCountries(); }

// ---- The countries

void MarineSettingsViewController::loadCountries() {
  mLoading = true;
  mNextButton->setEnabled(false);
  const quint64 generation = ++mLoadGeneration;
  QPointer<MarineSettingsViewController> self(this);
  mCountries([self, generation](std::optional<QList<WlcCountry>> countries, std::optional<Error> error) {
    // Only the answer of the latest load counts.
    if (self && generation == self->mLoadGeneration) self->countriesArrived(countries, error);
  });
}

void MarineSettingsViewController::countriesArrived(const std::optional<QList<WlcCountry>>& countries,
                                                    const std::optional<Error>& error) {
  if (!countries) {
    DLOG_ERROR("MarineSettingsViewController - Check for WLC countries failed: {}",
               error ? error->localizedDescription() : QStringLiteral("(no countries)"));
    mLoading = false;
    return;
  }
  mLocations = *countries;
  mSelectedLocation.reset();
  // The first entry is the placeholder; choosing it again leaves no country chosen.
  mLocationOptions->clear();
  mLocationOptions->addItem(localizedString(QStringLiteral("ChooseACountry")));
  for (const WlcCountry& country : mLocations) mLocationOptions->addItem(country.name);
  mLocationOptions->setCurrentIndex(0);
  const std::optional<WlcCountry>& taken = mAddAccountData->selectedCountry;
  if (taken && !taken->name.isEmpty()) {
    for (qsizetype i = 0; i < mLocations.size(); ++i) {
      if (mLocations.at(i).name != taken->name) continue;
      mSelectedLocation = mLocations.at(i);
      mLocationOptions->setCurrentIndex(int(i) + 1);
      mNextButton->setEnabled(true);
      break;
    }
  }
  mLoading = false;
}

void MarineSettingsViewController::locationOptionsSelected(int index) {
  if (index <= 0 || index > mLocations.size() ||
      mLocationOptions->itemText(index) == localizedString(QStringLiteral("ChooseACountry"))) {
    mSelectedLocation.reset();
    mNextButton->setEnabled(false);
    return;
  }
  mSelectedLocation = mLocations.at(index - 1);
  mNextButton->setEnabled(true);
}

// ---- Next

void MarineSettingsViewController::nextButtonPressed() {
  if (mRegistering) return;
  mNameEntry->saveName();
}

void MarineSettingsViewController::nameEnteredSuccessfully(BaseNameEntryWidget*, const QString& name) {
  if (mRegistering) return;
  mAddAccountData->vesselName = name;
  mAddAccountData->selectedCountry = mSelectedLocation;
  if (!mDelegate) return;
  mRegistering = true;
  mNextButton->setEnabled(false);
  mDelegate->navigateToNextStep();
}

void MarineSettingsViewController::nameEnteredError(BaseNameEntryWidget*, const QString&,
                                                    const std::optional<Error>& error) {
  DLOG_ERROR("Saving vessel name failure: {}", error ? error->localizedDescription() : QString());
}

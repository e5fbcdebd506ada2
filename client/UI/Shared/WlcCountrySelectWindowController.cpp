#include "client/UI/Shared/WlcCountrySelectWindowController.h"

#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

WlcCountrySelectWindowController::WlcCountrySelectWindowController(QWidget* parent, bool) : QDialog(parent) {
  PageFrame frame(this, "WlcCountrySelectWindowController", text("PricesAndPaymentOptionsTitle"));
  setModal(true);
  frame.margins(margin_set::kDialogEven);
  mPricesHead = pageLabel(text("PricesAndPaymentOptionsTitle"), this, "pricesHead", title_level::kDialog);
  frame.column()->addWidget(mPricesHead);
  mPricesDesc = pageLabel(text("PricesAndPaymentOptionsBody"), this, "pricesDesc", 0.0, true);
  mPricesDesc->setMinimumWidth(400);
  frame.column()->addWidget(mPricesDesc);
  frame.column()->addSpacing(8);
  auto* choice = new QHBoxLayout;
  mCountryOptions = new PopUpButtonWithPlaceholder(this);
  mCountryOptions->setObjectName(QStringLiteral("countryOptions"));
  mCountryOptions->setPlaceholderKey(QStringLiteral("WlcSelectCountry"));
  mCountryOptions->setAccessibleName(text("WlcSelectCountry"));
  mCountryOptions->setMinimumWidth(260);
  choice->addWidget(mCountryOptions);
  mLoader = busySpinner(this, "loader");
  mLoader->setMaximumWidth(60);
  choice->addWidget(mLoader);
  choice->addStretch(1);
  frame.column()->addLayout(choice);
  frame.column()->addSpacing(12);
  mCancelButton = frame.addButton(new QPushButton(text("Cancel"), this), "cancelButton");
  mCancelButton->setAutoDefault(false);
  mPrimaryButton = frame.addButton(new QPushButton(text("Continue"), this), "primaryButton");
  mPrimaryButton->setDefault(true);
  // Continue goes on with the chosen country: with none chosen it has nothing to go on with.
  mPrimaryButton->setEnabled(false);

  connect(mPrimaryButton, &QPushButton::clicked, this, &WlcCountrySelectWindowController::continueButtonPressed);
  connect(mCancelButton, &QPushButton::clicked, this, &WlcCountrySelectWindowController::cancelButtonPressed);
  connect(mCountryOptions, &QComboBox::currentIndexChanged, this, [this](int index) {
    select(index >= 0 && index < mCountries.size() ? std::optional<WlcCountry>(mCountries.at(index)) : std::nullopt);
  });
}

WlcCountrySelectWindowController::WlcCountrySelectWindowController(quint32 unitId, QWidget* parent)
    : WlcCountrySelectWindowController(parent, true) {
  getCountriesFromServer(std::nullopt, unitId, unitId == 0);
}

WlcCountrySelectWindowController::WlcCountrySelectWindowController(const QStringList& partNumbers, quint32 unitId,
                                                                   QWidget* parent)
    : WlcCountrySelectWindowController(parent, true) {
  getCountriesFromServer(partNumbers, unitId, false);
}

WlcCountrySelectWindowController::WlcCountrySelectWindowController(const QList<WlcCountry>& countries, QWidget* parent)
    : WlcCountrySelectWindowController(parent, true) {
  setCountries(countries);
  mLoading = countries.isEmpty();
  mLoader->setVisible(mLoading);
}

WlcCountrySelectWindowController::~WlcCountrySelectWindowController() {
  if (mRequest) mRequest->cancel();
}

void WlcCountrySelectWindowController::getCountriesFromServer(const std::optional<QStringList>& partNumbers,
                                                              quint32 unitId, bool plain) {
  mLoading = true;
  mLoader->show();
  std::shared_ptr<WlcCountriesDelegate> query;
  if (partNumbers) query = std::make_shared<WlcCountriesDelegate>(partNumbers, unitId);
  else if (plain) query = std::make_shared<WlcCountriesDelegate>();
  else query = std::make_shared<WlcCountriesDelegate>(unitId);
  QPointer<WlcCountrySelectWindowController> self(this);
  mRequest = performTypedRequest(
      query, [self](const std::optional<QList<WlcCountry>>& countries, const std::optional<Error>& error) {
        if (self) self->countriesArrived(countries, error);
      });
}

void WlcCountrySelectWindowController::countriesArrived(const std::optional<QList<WlcCountry>>& countries,
                                                        const std::optional<Error>& error) {
  mRequest.reset();
  mLoading = false;
  mLoader->hide();
  if (error) {
    DLOG_ERROR("Check for WLC countries failed: {}", error->localizedDescription());
    return end(kCountryWindowServerError);
  }
  // An answer that lists no country leaves nothing to choose; Cancel still works.
  setCountries(countries.value_or(QList<WlcCountry>()));
}

void WlcCountrySelectWindowController::setCountries(const QList<WlcCountry>& countries) {
  // Listed by name, as a user looks for a country (the shop sends them in an order of its own).
  mCountries = countries;
  QCollator byName;
  byName.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(mCountries.begin(), mCountries.end(),
                   [&](const WlcCountry& a, const WlcCountry& b) { return byName.compare(a.name, b.name) < 0; });
  {
    const QSignalBlocker quiet(mCountryOptions);
    mCountryOptions->clear();
    for (const WlcCountry& country : mCountries) mCountryOptions->addItem(country.name);
    mCountryOptions->setCurrentIndex(-1);
  }
  select(std::nullopt);
  setSelectedCountry();
}

void WlcCountrySelectWindowController::setSelectedCountry() {
  const QString stored = platform::UserDefaults::standard().stringForKey(QString::fromLatin1(kStoreLocaleKey));
  if (stored.isEmpty()) return;
  for (qsizetype i = 0; i < mCountries.size(); ++i) {
    if (mCountries.at(i).name == stored) {
      mCountryOptions->setCurrentIndex(int(i));
      return;
    }
  }
}

void WlcCountrySelectWindowController::select(std::optional<WlcCountry> country) {
  mSelectedCountry = std::move(country);
  mPrimaryButton->setEnabled(mSelectedCountry.has_value());
}

void WlcCountrySelectWindowController::continueButtonPressed() {
  auto& defaults = platform::UserDefaults::standard();
  if (mSelectedCountry) {
    DLOG_INFO("WlcCountrySelectWindowController - country selected: {}", mSelectedCountry->name);
    defaults.setString(mSelectedCountry->name, QString::fromLatin1(kStoreLocaleKey));
  } else {
    DLOG_INFO("WlcCountrySelectWindowController - country selected: none");
    defaults.removeObjectForKey(QString::fromLatin1(kStoreLocaleKey));
  }
  end(kCountryWindowContinue);
}

void WlcCountrySelectWindowController::cancelButtonPressed() {
  DLOG_INFO("WlcCountrySelectWindowController - window canceled");
  end(kCountryWindowCancelled);
}

void WlcCountrySelectWindowController::end(int code) {
  mEndCode = code;
  endDialog(this, code);
}

void WlcCountrySelectWindowController::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Ended before it was shown (its list failed at once): it ends again once it shows, as its
  // opener hears only what comes after the window opens.
  if (mEndCode) QTimer::singleShot(0, this, [this] { endDialog(this, *mEndCode); });
}

namespace {

// The window itself, and the server-error alert's retry (the choice asked again from the start).
void openCountryWindow(QWidget* asker, const doors::CountrySelectWindow::Args& arguments, const char* logPrefix,
                       std::function<void(const std::optional<WlcCountry>&)> chosen, QPointer<QDialog>* openWindow,
                       BeforeEachTry beforeEachTry) {
  QDialog* window = doors::open<doors::CountrySelectWindow>(asker, arguments);
  if (!window) return chosen(std::nullopt);
  if (openWindow) *openWindow = window;
  const QPointer<QWidget> over(asker);
  DialogRunner::shared().open(window, asker, [=](int result) {
    if (openWindow) *openWindow = nullptr;
    const auto* choice = dynamic_cast<const CountryChoiceWindow*>(window);
    const std::optional<WlcCountry> country = choice ? choice->selectedCountry() : std::nullopt;
    if (result == kCountryWindowServerError) {
      DLOG_ERROR("{}: server error getting country list", logPrefix);
      DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerErrorTitle"),
                                           QStringLiteral("ServerErrorBody"),
                                           {QStringLiteral("TryAgain"), QStringLiteral("Cancel")}},
                                 over, [=](int answer) {
                                   if (answer != 0) return chosen(std::nullopt);
                                   chooseCheckoutCountry(over, arguments, logPrefix, chosen, openWindow, beforeEachTry);
                                 });
      return;
    }
    if (result == kCountryWindowCancelled || !country) {
      DLOG_INFO("{}: no country selected", logPrefix);
      return chosen(std::nullopt);
    }
    DLOG_INFO("{}: country: {} selected", logPrefix, country->name);
    chosen(country);
  });
}

}  // namespace

void chooseCheckoutCountry(QWidget* asker, const doors::CountrySelectWindow::Args& arguments, const char* logPrefix,
                           std::function<void(const std::optional<WlcCountry>&)> chosen, QPointer<QDialog>* openWindow,
                           BeforeEachTry beforeEachTry) {
  if (!beforeEachTry) return openCountryWindow(asker, arguments, logPrefix, std::move(chosen), openWindow, {});
  const QPointer<QWidget> over(asker);
  beforeEachTry([=](bool goOn) {
    if (!over) return;
    if (!goOn) return chosen(std::nullopt);
    openCountryWindow(over, arguments, logPrefix, chosen, openWindow, beforeEachTry);
  });
}

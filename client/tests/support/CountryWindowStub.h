#pragma once
// A stand-in for the store-country window of the page factory in tests: each window it makes
// records the arguments it was opened with and answers the country the test has put in
// `chosen` (none: none chosen). The end code comes from the test's dialog runner.

#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/tests/support/UiTestSupport.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>
#include <optional>

namespace ostrel::uitest {

// A window that answers the country it was made with, as the country window does once closed.
class ChosenCountryWindow : public QDialog, public CountryChoiceWindow {
 public:
  ChosenCountryWindow(std::optional<WlcCountry> country, QWidget* parent)
      : QDialog(parent), mCountry(std::move(country)) {}
  const std::optional<WlcCountry>& selectedCountry() const override { return mCountry; }

 private:
  std::optional<WlcCountry> mCountry;
};

struct CountryWindowStub {
  QList<QVariantMap> asked;
  std::optional<WlcCountry> chosen;

  // Puts the stand-in in place of the window's maker for the rest of the case.
  void install() {
    standInWindow(QStringLiteral("WlcCountrySelectWindowController"),
                  [this](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
                    asked << arguments;
                    return new ChosenCountryWindow(chosen, parent);
                  });
  }
};

}  // namespace ostrel::uitest

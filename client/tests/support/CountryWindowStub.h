#pragma once
// A stand-in for the store-country window of the page factory in tests: each window it makes
// records the arguments it was opened with and answers the country the test has put in
// `chosen` (a map of "name" and "locale"; empty: none chosen). The end code comes from the
// test's dialog runner.

#include "client/UI/Shared/PageFactory.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

namespace ostrel::uitest {

struct CountryWindowStub {
  QList<QVariantMap> asked;
  QVariantMap chosen;

  // Registers the stand-in under the window's name (the test restores the page factory).
  void install() {
    PageFactory::registerWindow(QStringLiteral("WlcCountrySelectWindowController"),
                                [this](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
                                  asked << arguments;
                                  auto* window = new QDialog(parent);
                                  window->setProperty("selectedCountry", chosen);
                                  return window;
                                });
  }
};

}  // namespace ostrel::uitest

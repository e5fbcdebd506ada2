#pragma once
// The doors of the licence agreements (Door.h): the page of one agreement, which the web module
// makes.

#include "client/UI/Shared/PageFactory.h"

#include <QUrl>

// What the agreements window asks of the page behind the door: whether its text shows, and that
// its window is about to close.
class AgreementView {
 public:
  virtual ~AgreementView() = default;
  virtual bool agreementShown() const = 0;
  virtual void windowWillClose() = 0;
};

namespace doors {

// The agreement at the address; the first of a list has no gap above it.
struct EulaPage : PageDoor {
  static constexpr char kName[] = "EulaViewController";
  struct Args {
    QUrl url{};
    bool isFirstEula = false;

    static constexpr auto fields() {
      return std::tuple{field("url", &Args::url), field("isFirstEula", &Args::isFirstEula)};
    }
  };
};

}  // namespace doors

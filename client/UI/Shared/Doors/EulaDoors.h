#pragma once
// The doors of the licence agreements (Door.h): the page of one agreement, which the web module
// makes.

#include "client/UI/Shared/PageFactory.h"

#include <QObject>
#include <QUrl>
#include <functional>

// What the agreements window asks of the page behind the door: whether its text shows, to be told
// when a load of it ends, and that its window is about to close.
class AgreementView {
 public:
  virtual ~AgreementView() = default;
  virtual bool agreementShown() const = 0;
  // `ended` runs each time a load of the page ends (with its text or not), while `receiver` lives.
  virtual void followLoads(QObject* receiver, std::function<void()> ended) = 0;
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

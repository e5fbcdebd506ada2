#pragma once
// How a page shapes the navigation bar while it is the page shown. Every part is optional; a
// page shapes a part by deriving from its interface:
//   HidesNavBar         hideNavBar() yes: the bar is collapsed (else expanded)
//   ShowsBackButton     showBackButton() yes: the back bar is shown (else hidden)
//   DisablesHomeButton  disableHomeButton() yes: home and sign-out are disabled
// A part the page does not shape is the bar's default (expanded, no back bar, home enabled).
// Every part is read when the page is shown; a page whose wish changes while it shows derives from
// AnnouncesNavBarWishes too and tells the bar with navBarWishChanged(part), which reads that part
// again. A page that may refuse to be left derives from HomeGuard or LeaveGuard below.

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

// The parts of the navigation bar a page shapes.
enum class NavBarPart { kHidden, kBackButton, kHomeDisabled };

class HidesNavBar {
 public:
  virtual ~HidesNavBar() = default;
  virtual bool hideNavBar() const = 0;
};

class ShowsBackButton {
 public:
  virtual ~ShowsBackButton() = default;
  virtual bool showBackButton() const = 0;
};

class DisablesHomeButton {
 public:
  virtual ~DisablesHomeButton() = default;
  virtual bool disableHomeButton() const = 0;
};

// A page whose wishes change while it shows. The bar follows it while it shows it; a follower
// whose receiver is gone is no longer told.
class AnnouncesNavBarWishes {
 public:
  virtual ~AnnouncesNavBarWishes() = default;
  // `changed` runs with the part each time the page tells a change, until stopped or `receiver` goes.
  void followNavBarWishes(QObject* receiver, std::function<void(NavBarPart)> changed);
  void stopFollowingNavBarWishes(const QObject* receiver);

 protected:
  // Tells the bar that shows the page that its wish for `part` changed.
  void navBarWishChanged(NavBarPart part);

 private:
  struct Follower {
    QPointer<QObject> receiver;
    std::function<void(NavBarPart)> changed;
  };
  std::vector<Follower> mFollowers;
};

// A page that may refuse going home. It may ask the user first (a running update that leaving
// cancels): its decision comes with the answer, as every question's, only while the page lives.
class HomeGuard {
 public:
  virtual ~HomeGuard() = default;
  // Whether the user may go home as things stand, asking nothing.
  virtual bool mayReturnHome() = 0;
  // Going home from the page: `decided` gets true to go (the page has done what leaving means to
  // it: cancelled its run), false to stay.
  virtual void shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) = 0;
};

// A page that may refuse to be left. It may ask the user first (changes not applied yet).
class LeaveGuard {
 public:
  virtual ~LeaveGuard() = default;
  // Whether the page may be left as it stands, asking nothing.
  virtual bool mayLeavePage() { return true; }
  // Leaving the page: `decided` gets true to leave, false to stay (at once where the page need
  // not ask, else with the answer, only while the page lives).
  virtual void shouldLeavePage(std::function<void(bool)> decided) { decided(mayLeavePage()); }
};

namespace nav_bar_aware {

// The page's wish for `part`: none when the page does not shape it.
std::optional<bool> wish(const QObject* page, NavBarPart part);

inline bool implementsShouldReturnHome(const QObject* page) { return dynamic_cast<const HomeGuard*>(page) != nullptr; }

// The page's decision on going home: at once (true) where it does not guard it, else the page's,
// which may come later and never comes when the page goes first.
inline void shouldReturnHomeDisplayingAlert(QObject* page, std::function<void(bool)> decided) {
  auto* guard = dynamic_cast<HomeGuard*>(page);
  if (!guard) return decided(true);
  guard->shouldReturnHomeDisplayingAlert(std::move(decided));
}
// The same on leaving the page.
inline void shouldLeavePage(QObject* page, std::function<void(bool)> decided) {
  auto* guard = dynamic_cast<LeaveGuard*>(page);
  if (!guard) return decided(true);
  guard->shouldLeavePage(std::move(decided));
}
// Whether the page may be left for home as things stand, asking nothing.
inline bool mayLeaveForHome(QObject* page) {
  auto* leave = dynamic_cast<LeaveGuard*>(page);
  auto* home = dynamic_cast<HomeGuard*>(page);
  return (!leave || leave->mayLeavePage()) && (!home || home->mayReturnHome());
}

}  // namespace nav_bar_aware

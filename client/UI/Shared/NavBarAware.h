#pragma once
// How a page shapes the navigation bar while it is the page shown. Every part is optional; a
// page offers it through Qt's meta-object system:
//   Q_PROPERTY(bool hideNavBar READ ...)         yes: the bar is collapsed (else expanded)
//   Q_PROPERTY(bool showBackButton READ ...)     yes: the back bar is shown (else hidden)
//   Q_PROPERTY(bool disableHomeButton READ ...)  yes: home and sign-out are disabled
// Every property is read when the page is shown; one that announces its changes (NOTIFY) is
// followed while the page is shown, one without a change signal (CONSTANT) keeps that value.
// A page that may refuse to be left derives from HomeGuard or LeaveGuard below.

#include <QMetaProperty>
#include <QObject>
#include <functional>
#include <optional>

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

inline constexpr char kHideNavBar[] = "hideNavBar";
inline constexpr char kShowBackButton[] = "showBackButton";
inline constexpr char kDisableHomeButton[] = "disableHomeButton";

// The page's property of that name when it is a readable bool.
inline std::optional<QMetaProperty> property(const QObject* page, const char* name) {
  if (!page) return std::nullopt;
  const QMetaObject* meta = page->metaObject();
  const int index = meta->indexOfProperty(name);
  if (index < 0) return std::nullopt;
  const QMetaProperty property = meta->property(index);
  if (property.metaType().id() != QMetaType::Bool || !property.isReadable()) return std::nullopt;
  return property;
}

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

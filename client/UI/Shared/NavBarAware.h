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
#include <optional>

// A page that may refuse going home (false), telling the user why when `displayAlert`.
class HomeGuard {
 public:
  virtual ~HomeGuard() = default;
  virtual bool shouldReturnHomeDisplayingAlert(bool displayAlert) = 0;
};

// A page that may refuse to be left (false).
class LeaveGuard {
 public:
  virtual ~LeaveGuard() = default;
  virtual bool shouldLeavePage() = 0;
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

// The page's answer, or none when it does not implement the question.
inline std::optional<bool> shouldReturnHomeDisplayingAlert(QObject* page, bool displayAlert) {
  auto* guard = dynamic_cast<HomeGuard*>(page);
  if (!guard) return std::nullopt;
  return guard->shouldReturnHomeDisplayingAlert(displayAlert);
}

inline std::optional<bool> shouldLeavePage(QObject* page) {
  auto* guard = dynamic_cast<LeaveGuard*>(page);
  if (!guard) return std::nullopt;
  return guard->shouldLeavePage();
}

}  // namespace nav_bar_aware

#pragma once
// How a page shapes the navigation bar while it is the page shown. Every part is optional; a
// page offers it through Qt's meta-object system:
//   Q_PROPERTY(bool hideNavBar READ ...)         yes: the bar is collapsed (else expanded)
//   Q_PROPERTY(bool showBackButton READ ...)     yes: the back bar is shown (else hidden)
//   Q_PROPERTY(bool disableHomeButton READ ...)  yes: home and sign-out are disabled
//   Q_INVOKABLE bool shouldReturnHomeDisplayingAlert(bool displayAlert);  false: going home is refused
//   Q_INVOKABLE bool shouldLeavePage();                                   false: the page is not left
// Every property is read when the page is shown; one that announces its changes (NOTIFY) is
// followed while the page is shown, one without a change signal (CONSTANT) keeps that value.

#include <QMetaProperty>
#include <QObject>
#include <optional>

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

inline bool implementsShouldReturnHome(const QObject* page) {
  return page && page->metaObject()->indexOfMethod("shouldReturnHomeDisplayingAlert(bool)") >= 0;
}

// The page's answer, or none when it does not implement the question.
inline std::optional<bool> shouldReturnHomeDisplayingAlert(QObject* page, bool displayAlert) {
  if (!implementsShouldReturnHome(page)) return std::nullopt;
  bool answer = true;
  QMetaObject::invokeMethod(page, "shouldReturnHomeDisplayingAlert", Qt::DirectConnection, Q_RETURN_ARG(bool, answer),
                            Q_ARG(bool, displayAlert));
  return answer;
}

inline std::optional<bool> shouldLeavePage(QObject* page) {
  if (!page || page->metaObject()->indexOfMethod("shouldLeavePage()") < 0) return std::nullopt;
  bool answer = true;
  QMetaObject::invokeMethod(page, "shouldLeavePage", Qt::DirectConnection, Q_RETURN_ARG(bool, answer));
  return answer;
}

}  // namespace nav_bar_aware

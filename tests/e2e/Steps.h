#pragma once
// Short forms of UI-driver steps (client/tests/support/UiDriver/UiDriver.h describes them).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace e2e::steps {

// A selector: {"class": ..., "name": ..., "within": ...}, empty parts left out.
inline QJsonObject select(const QString& className, const QString& name = {}, const QString& within = {}) {
  QJsonObject s;
  if (!className.isEmpty()) s.insert(QStringLiteral("class"), className);
  if (!name.isEmpty()) s.insert(QStringLiteral("name"), name);
  if (!within.isEmpty()) s.insert(QStringLiteral("within"), within);
  return s;
}

inline QJsonObject with(QJsonObject step, const QString& op, const QJsonObject& more = {}) {
  step.insert(QStringLiteral("op"), op);
  for (auto it = more.begin(); it != more.end(); ++it) step.insert(it.key(), it.value());
  return step;
}

inline QJsonObject wait(const QJsonObject& selector, int timeoutMs = 0) {
  return with(selector, QStringLiteral("wait"),
              timeoutMs ? QJsonObject{{QStringLiteral("timeoutMs"), timeoutMs}} : QJsonObject{});
}
inline QJsonObject waitGone(const QJsonObject& selector, int timeoutMs = 0) {
  return with(selector, QStringLiteral("waitGone"),
              timeoutMs ? QJsonObject{{QStringLiteral("timeoutMs"), timeoutMs}} : QJsonObject{});
}
inline QJsonObject click(const QJsonObject& selector) { return with(selector, QStringLiteral("click")); }
inline QJsonObject choose(const QJsonObject& selector, const QString& item) {
  return with(selector, QStringLiteral("choose"), {{QStringLiteral("item"), item}});
}
inline QJsonObject expectKey(const QJsonObject& selector, const QString& property, const QString& key,
                             int timeoutMs = 0) {
  QJsonObject more{{QStringLiteral("property"), property}, {QStringLiteral("valueKey"), key}};
  if (timeoutMs) more.insert(QStringLiteral("timeoutMs"), timeoutMs);
  return with(selector, QStringLiteral("expect"), more);
}
inline QJsonObject expectValue(const QJsonObject& selector, const QString& property, const QJsonValue& value,
                               int timeoutMs = 0) {
  QJsonObject more{{QStringLiteral("property"), property}, {QStringLiteral("value"), value}};
  if (timeoutMs) more.insert(QStringLiteral("timeoutMs"), timeoutMs);
  return with(selector, QStringLiteral("expect"), more);
}
inline QJsonObject grab(const QString& file, const QJsonObject& selector = {}) {
  return with(selector, QStringLiteral("grab"), {{QStringLiteral("file"), file}});
}
inline QJsonObject mark(const QString& name) {
  return {{QStringLiteral("op"), QStringLiteral("mark")}, {QStringLiteral("name"), name}};
}
inline QJsonObject trigger(const QString& action) {
  return {{QStringLiteral("op"), QStringLiteral("trigger")}, {QStringLiteral("action"), action}};
}
// Quits as the user does: the menu's Quit, and "Quit" to the question that comes when the
// service still runs an operation (the device's first reading, a sync) at that moment.
inline QJsonObject quit() {
  QJsonObject step = trigger(QStringLiteral("MenuItemQuit"));
  step.insert(QStringLiteral("answers"), QJsonObject{{QStringLiteral("QuitConfirmTitle"), 1}});
  return step;
}
// Answers the alert whose message is the text of `messageKey`.
inline QJsonObject alert(const QString& messageKey, int button) {
  return {{QStringLiteral("op"), QStringLiteral("alert")},
          {QStringLiteral("textKey"), messageKey},
          {QStringLiteral("button"), button}};
}
// The steps of `a`, then those of `b`.
inline QJsonArray concat(QJsonArray a, const QJsonArray& b) {
  for (const QJsonValue& v : b) a.append(v);
  return a;
}
inline QJsonObject withText(QJsonObject selector, const QString& text) {
  selector.insert(QStringLiteral("text"), text);
  return selector;
}
inline QJsonObject withTextKey(QJsonObject selector, const QString& key) {
  selector.insert(QStringLiteral("textKey"), key);
  return selector;
}

inline QJsonObject key(const QString& name) {
  return {{QStringLiteral("op"), QStringLiteral("key")}, {QStringLiteral("key"), name}};
}
// Waits for the banner that reads `text`.
inline QJsonObject banner(const QString& text, int timeoutMs = 120000) {
  return wait(withText(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")), text),
              timeoutMs);
}

// From the first start of the interface, with the known device plugged in, to its dashboard. The
// driver marks "hub" once the hub shows (a test that plugs the device in then waits for it).
inline QJsonArray toTheDashboard() {
  const QString hub = QStringLiteral("DeviceHubView");
  return {
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(select(hub, hub), 90000),
      mark(QStringLiteral("hub")),
      expectKey(select(hub, hub), QStringLiteral("toolTip"), QStringLiteral("UsbConnected"), 120000),
      click(select(hub, hub)),
  };
}

}  // namespace e2e::steps

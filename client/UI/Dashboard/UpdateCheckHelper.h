#pragma once
// The update-check state of one dashboard, shared by its queue pod and purchase pod: the text
// of the last check and whether a check is running. Main thread only.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

class UpdateCheckHelper : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString formattedLastCheckTime READ formattedLastCheckTime NOTIFY formattedLastCheckTimeChanged)
  Q_PROPERTY(bool isCheckingForUpdates READ isCheckingForUpdates NOTIFY isCheckingForUpdatesChanged)

 public:
  explicit UpdateCheckHelper(QObject* parent = nullptr);

  const QString& formattedLastCheckTime() const { return mFormattedLastCheckTime; }
  bool isCheckingForUpdates() const { return mIsCheckingForUpdates; }

  // "LastChecked" with the just-now text; no check running.
  void reset();
  // "LastChecked" with the date's relative text; none resets.
  void updateTimeWithDate(const std::optional<QDateTime>& date);
  void startCheckingForUpdates() { setCheckingForUpdates(true); }
  void stopCheckingForUpdates() { setCheckingForUpdates(false); }

 signals:
  void formattedLastCheckTimeChanged(const QString& text);
  void isCheckingForUpdatesChanged(bool checking);

 private:
  void setFormattedLastCheckTime(const QString& text);
  void setCheckingForUpdates(bool checking);

  QString mFormattedLastCheckTime;
  bool mIsCheckingForUpdates = false;
};

#include "client/UI/Dashboard/UpdateCheckHelper.h"

#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"

namespace {
QString lastChecked(const QString& when) { return fillText(QStringLiteral("LastChecked"), {when}); }
}  // namespace

UpdateCheckHelper::UpdateCheckHelper(QObject* parent) : QObject(parent) {
  mFormattedLastCheckTime = lastChecked(localizedString(QStringLiteral("JustNow")));
}

void UpdateCheckHelper::reset() {
  setFormattedLastCheckTime(lastChecked(localizedString(QStringLiteral("JustNow"))));
  setCheckingForUpdates(false);
}

void UpdateCheckHelper::updateTimeWithDate(const std::optional<QDateTime>& date) {
  if (!date || !date->isValid()) return reset();
  setFormattedLastCheckTime(lastChecked(date_utilities::formattedString(*date)));
}

void UpdateCheckHelper::setFormattedLastCheckTime(const QString& text) {
  if (text == mFormattedLastCheckTime) return;
  mFormattedLastCheckTime = text;
  emit formattedLastCheckTimeChanged(text);
}

void UpdateCheckHelper::setCheckingForUpdates(bool checking) {
  if (checking == mIsCheckingForUpdates) return;
  mIsCheckingForUpdates = checking;
  emit isCheckingForUpdatesChanged(checking);
}

#include "client/UI/Manage/ManageRowModels.h"

#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/LocaleHelper.h"

// The medium date and short time, as every other page shows a date and time.
QString BackupModel::displayNameOf(const QDateTime& date) { return date_utilities::fullString(date); }

OptionalUpdateItemModel::OptionalUpdateItemModel(QVariant update) : mUpdate(std::move(update)) {
  if (isLanguagePack()) {
    const auto pack = mUpdate.value<LanguagePackUpdate>();
    mName = LocaleHelper::getFriendlyLocale(pack.localeCode()).value_or(QString());
    mSize = UpdateUtilities::getFriendlyUpdateSize(pack.languagePackSize());
  } else {
    const auto firmware = mUpdate.value<FirmwareUpdate>();
    mName = firmware.displayName();
    mSize = UpdateUtilities::getFriendlyUpdateSize(firmware.size());
  }
}

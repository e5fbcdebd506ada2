#include "client/UI/Manage/ManageRowModels.h"

#include "client/Util/UpdateUtilities.h"
#include "core/util/LocaleHelper.h"

#include <QLocale>
#include <memory>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

QString BackupModel::displayNameOf(const QDateTime& date) {
  // Qt has no medium date style; ICU formats the locale's own.
  const QByteArray localeName = QLocale().name().toUtf8();
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
      icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(localeName.constData())));
  if (!format) return QLocale().toString(date, QLocale::ShortFormat);
  icu::UnicodeString text;
  format->format(UDate(double(date.toMSecsSinceEpoch())), text);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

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

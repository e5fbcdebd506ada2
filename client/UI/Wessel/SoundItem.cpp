#include "client/UI/Wessel/SoundItem.h"

#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <limits>

SoundItem::SoundItem(QString friendlyName, QString filePath, QString identifier, bool isCustom)
    : mFriendlyName(std::move(friendlyName)),
      mFilePath(std::move(filePath)),
      mIdentifier(std::move(identifier)),
      mIsCustom(isCustom) {}

SoundItemPtr SoundItem::builtIn(const FirmwareUpdate& soundFile) {
  if (soundFile.displayName().isNull()) return nullptr;
  return std::make_shared<SoundItem>(soundFile.displayName(), soundFile.URL().value_or(QUrl()).toString(),
                                     soundFile.updateKey().partNumber(), false);
}

SoundItems SoundItem::builtIns(const QList<FirmwareUpdate>& soundFiles) {
  SoundItems out;
  for (const FirmwareUpdate& file : soundFiles) {
    if (SoundItemPtr item = builtIn(file)) out << item;
  }
  return out;
}

void SoundItem::setIsFlaggedForDelete(bool flagged) {
  if (mIsFlaggedForDelete == flagged) return;
  mIsFlaggedForDelete = flagged;
  emit flaggedForDeleteChanged(flagged);
}

QVariant SoundItem::encoded() const { return QVariantList{mFriendlyName, mFilePath, mIdentifier, mIsCustom}; }

SoundItemPtr SoundItem::decoded(const QVariant& value) {
  if (value.metaType() != QMetaType::fromType<QVariantList>()) return nullptr;
  const QVariantList fields = value.toList();
  if (fields.size() != 4) return nullptr;
  for (int i = 0; i < 3; ++i) {
    if (fields.at(i).metaType() != QMetaType::fromType<QString>()) return nullptr;
  }
  if (fields.at(3).metaType() != QMetaType::fromType<bool>()) return nullptr;
  return std::make_shared<SoundItem>(fields.at(0).toString(), fields.at(1).toString(), fields.at(2).toString(),
                                     fields.at(3).toBool());
}

// ---- The list file

CustomSoundList::CustomSoundList() : CustomSoundList(NonVol::customSoundsPath(), NonVol::customSoundsDirectory()) {}

CustomSoundList::CustomSoundList(QString listPath, QString soundsDirectory)
    : mListPath(std::move(listPath)), mSoundsDirectory(std::move(soundsDirectory)) {}

QString CustomSoundList::pathForIdentifier(const QString& identifier) const {
  static const QRegularExpression plainPart(QStringLiteral("^[A-Za-z0-9_-]+$"));
  if (!plainPart.match(identifier).hasMatch()) return {};
  return mSoundsDirectory + QLatin1Char('/') + QStringLiteral("%1.wav").arg(identifier);
}

std::optional<SoundItems> CustomSoundList::read() const {
  if (!QFileInfo::exists(mListPath)) return std::nullopt;
  Error error;
  const std::optional<QVariantMap> root = platform::PropertyList::readDictionary(mListPath, &error);
  if (!root) {
    DLOG_WARN("The custom-sound list does not read: {}", error.localizedDescription());
    return std::nullopt;
  }
  const QVariant list = root->value(QLatin1String(kCustomSoundsPlistKey));
  if (list.metaType() != QMetaType::fromType<QVariantList>()) return std::nullopt;
  SoundItems out;
  for (const QVariant& value : list.toList()) {
    if (SoundItemPtr item = SoundItem::decoded(value)) out << item;
    else DLOG_WARN("The custom-sound list holds an entry that is not a sound; it is left out");
  }
  return out;
}

bool CustomSoundList::write(const SoundItems& items) const {
  QVariantList list;
  for (const SoundItemPtr& item : items) list << item->encoded();
  Error error;
  if (platform::PropertyList::write(mListPath, QVariantMap{{QLatin1String(kCustomSoundsPlistKey), list}}, true, &error))
    return true;
  DLOG_ERROR("Error writing the custom-sound list: {}", error.localizedDescription());
  return false;
}

namespace {
bool hasCopy(const SoundItem& item) { return !item.filePath().isEmpty() && QFileInfo(item.filePath()).isFile(); }
}  // namespace

SoundItems CustomSoundList::readExisting() const {
  SoundItems out = read().value_or(SoundItems());
  out.removeIf([](const SoundItemPtr& item) { return !hasCopy(*item); });
  return out;
}

void CustomSoundList::deleteFlaggedItems(SoundItems& items) const {
  SoundItems flagged;
  for (const SoundItemPtr& item : items) {
    if (item->isFlaggedForDelete()) flagged << item;
  }
  items.removeIf([](const SoundItemPtr& item) { return item->isFlaggedForDelete(); });
  for (const SoundItemPtr& item : std::as_const(flagged)) {
    const QString path = pathForIdentifier(item->identifier());
    if (path.isEmpty()) {
      DLOG_ERROR("Error deleting sound file at path {}: not a sound of the custom-sound folder", item->filePath());
      continue;
    }
    Error error;
    if (!safelyRemoveItemAtPath(path, &error))
      DLOG_ERROR("Error deleting sound file at path {}: {}", path, error.localizedDescription());
  }
}

bool CustomSoundList::save(SoundItems& items) const {
  deleteFlaggedItems(items);
  return write(items);
}

bool CustomSoundList::prune(SoundItems& items) const {
  const qsizetype removed = items.removeIf([](const SoundItemPtr& item) { return !hasCopy(*item); });
  if (removed > 0) save(items);
  return removed > 0;
}

// ---- Unique names

QString uniqueString(const QString& name, const QStringList& names) {
  static const QRegularExpression trailingCounter(QStringLiteral(" - \\d+$"));
  static const QRegularExpression trailingDigits(QStringLiteral("\\d+$"));
  QString base = name;
  base.remove(trailingCounter);
  const QRegularExpression counted(QStringLiteral("^%1 - \\d+$").arg(QRegularExpression::escape(base)));
  QSet<qint64> taken{1};
  bool clash = false;
  for (const QString& other : names) {
    if (other == name) clash = true;
    if (!counted.match(other).hasMatch()) continue;
    bool ok = false;
    const qint64 number = trailingDigits.match(other).captured().toLongLong(&ok);
    if (ok && number < std::numeric_limits<qint64>::max()) taken.insert(number + 1);
  }
  if (!clash) return name;
  qint64 k = *std::min_element(taken.cbegin(), taken.cend());
  while (taken.contains(k + 1)) ++k;
  return QStringLiteral("%1 - %2").arg(base).arg(k);
}

#pragma once
// The rows of the management page's lists: a backup (shown by its date, medium date style and
// short time style in the user's locale) and an optional update (a language pack under its
// language's name, other software under its own, with its size; ticked or not).

#include "core/device/DeviceRecords.h"
#include "core/updates/FirmwareUpdate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

class BackupModel {
 public:
  explicit BackupModel(ImmutableBackup backup) : mBackup(std::move(backup)) {}

  const ImmutableBackup& backup() const { return mBackup; }
  QString displayName() const { return displayNameOf(mBackup.date()); }
  QString description() const { return displayName(); }

  // A date as backups show it.
  static QString displayNameOf(const QDateTime& date);

 private:
  ImmutableBackup mBackup;
};

class OptionalUpdateItemModel {
 public:
  // A FirmwareUpdate or a LanguagePackUpdate.
  explicit OptionalUpdateItemModel(QVariant update);

  const QVariant& update() const { return mUpdate; }
  bool isLanguagePack() const { return mUpdate.metaType() == QMetaType::fromType<LanguagePackUpdate>(); }
  const QString& name() const { return mName; }
  const QString& size() const { return mSize; }
  bool selected() const { return mSelected; }
  void setSelected(bool selected) { mSelected = selected; }

 private:
  QVariant mUpdate;
  QString mName;
  QString mSize;
  bool mSelected = false;
};

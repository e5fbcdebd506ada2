#pragma once
// The sounds the dog-device pages offer for a slot: built-in sounds of the device's update group
// (downloaded when they are played or written) and custom sounds the user imported (a WAV copy
// in the custom-sound folder, listed in the custom-sound list file).
//
// The list file is an XML property list: a dictionary whose "CustomSounds" array holds one
// array per sound, [name, path, identifier, custom], in import order. The delete flag lives in
// memory only; a flagged sound leaves the list, and its copy is removed, at the next save. The
// copy removed is always "<folder>/<identifier>.wav", never a path read back from the file.

#include "core/updates/FirmwareUpdate.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class SoundItem : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isFlaggedForDelete READ isFlaggedForDelete WRITE setIsFlaggedForDelete NOTIFY flaggedForDeleteChanged)

 public:
  SoundItem(QString friendlyName, QString filePath, QString identifier, bool isCustom);

  // The built-in sound of one sound file of the update group; none without a display name.
  static std::shared_ptr<SoundItem> builtIn(const FirmwareUpdate& soundFile);
  // The built-in sounds of all the group's sound files that have a display name.
  static QList<std::shared_ptr<SoundItem>> builtIns(const QList<FirmwareUpdate>& soundFiles);

  const QString& friendlyName() const { return mFriendlyName; }
  void setFriendlyName(const QString& name) { mFriendlyName = name; }
  // Custom: the copy's absolute path; built-in: the download address.
  const QString& filePath() const { return mFilePath; }
  // Custom: the GUID made at import; built-in: the part number of its update key.
  const QString& identifier() const { return mIdentifier; }
  bool isCustom() const { return mIsCustom; }
  bool isFlaggedForDelete() const { return mIsFlaggedForDelete; }
  void setIsFlaggedForDelete(bool flagged);

  // The coding of one item in the list file (the delete flag is never written); a value that is
  // not such an item gives none.
  QVariant encoded() const;
  static std::shared_ptr<SoundItem> decoded(const QVariant& value);

 signals:
  void flaggedForDeleteChanged(bool flagged);

 private:
  QString mFriendlyName;
  QString mFilePath;
  QString mIdentifier;
  bool mIsCustom = false;
  bool mIsFlaggedForDelete = false;
};

using SoundItemPtr = std::shared_ptr<SoundItem>;
using SoundItems = QList<SoundItemPtr>;

inline constexpr char kCustomSoundsPlistKey[] = "CustomSounds";

// The custom-sound list on disk: its file and the folder of the WAV copies (the program's
// application-support folder unless a test names others).
class CustomSoundList {
 public:
  CustomSoundList();
  CustomSoundList(QString listPath, QString soundsDirectory);

  const QString& listPath() const { return mListPath; }
  const QString& soundsDirectory() const { return mSoundsDirectory; }
  // Where the copy of a sound with this identifier lies; empty for an identifier that is not one
  // plain file-name part.
  QString pathForIdentifier(const QString& identifier) const;

  // The sounds of the file; none when there is no file, it does not read, or it has no list.
  std::optional<SoundItems> read() const;
  // Writes the sounds (atomically); false when the file could not be written.
  bool write(const SoundItems& items) const;
  // The sounds of the file whose copy exists; the file is left as it is.
  SoundItems readExisting() const;

  // Takes the flagged sounds out of `items` and removes their copies (a copy already gone counts
  // as removed; a failed removal is logged).
  void deleteFlaggedItems(SoundItems& items) const;
  // Deletes the flagged sounds, then writes the list.
  bool save(SoundItems& items) const;
  // Takes out the sounds without a path or whose copy is gone; saves when one was taken out.
  // True when the list changed.
  bool prune(SoundItems& items) const;

 private:
  QString mListPath;
  QString mSoundsDirectory;
};

// `name` when no name of `names` equals it, else the name's base (without a trailing " - <n>")
// with the first free counter: "Bark" among "Bark", "Bark - 1", "Bark - 3" is "Bark - 2".
QString uniqueString(const QString& name, const QStringList& names);

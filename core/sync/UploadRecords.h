#pragma once
// The upload records of a device: for each upload data type the set of cache names of the files
// the fitness web service has (uploaded, or found there already). Each set is one XML property
// list, an array of strings in no particular order, "CompletedUploadsV2_<data type>.plist" in
// the device's folder on the computer; copies of device files waiting to be uploaded lie below
// the folder's "PendingSyncUploads". The service's upload sync writes the records and the user
// interface's device utilities remove them when the user clears the upload cache; both go
// through this one reader and writer.
//
// A record names a file by its cache name. The record of a device file carries the file's stamp
// (its size and modification time) after a "|", so that a file written anew under its old name
// is new again; a record without a stamp (written before records had one) holds for the name
// whatever the file holds now.
//
// A sync records each finished file at once, on the disk, before it removes the file's copy;
// rewriting the whole list for each of thousands of files would make a sync quadratic in its
// files. So a name is first appended to "CompletedUploadsV2_<data type>.plist.added" beside the
// list (one percent-encoded name a line, each line on the disk before `add` returns); `load`
// joins those names in, and `save` folds them into the list and removes the file.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Progress user-info key of a sync upload's files (a list of SyncFile, with their upload states).
inline constexpr char kProgressSyncUploadFileKey[] = "progress_sync_upload_file";
// Progress user-info key of the number of files a sync upload sent that the service took as new
// (files the service held already, or that were not sent again, are not among them).
inline constexpr char kProgressSyncUploadSentKey[] = "progress_sync_upload_sent";
// Progress user-info key of the files the fitness service refused that the sync set aside, this
// sync's and earlier ones' still on the device as they were: a list of maps, each with the keys
// below (the file's name, the service's reason, and whether this sync's upload was refused).
inline constexpr char kProgressSyncUploadSetAsideKey[] = "progress_sync_upload_set_aside";
inline constexpr char kSetAsideNameKey[] = "name";
inline constexpr char kSetAsideReasonKey[] = "reason";
inline constexpr char kSetAsideNewKey[] = "new";

namespace upload_records {

inline const QString kPendingUploadsFolderName = QStringLiteral("PendingSyncUploads");

using Records = QHash<QString, QSet<QString>>;

// "CompletedUploadsV2_<name>.plist"; the name must be a data type name (letters, digits and
// "_" only).
QString recordFileName(const QString& dataTypeName);
bool isDataTypeName(const QString& name);

// The record of a file of that cache name and stamp ("<name>|<stamp>"; the name alone without a
// stamp), and the cache name a record names.
QString stampedRecord(const QString& cacheName, const QString& stamp);
QString cacheNameOf(const QString& record);

// Every record list directly in the folder, keyed by its data type; a list that does not read
// as an array gives an empty set. Files of other names, and names that are no data type name,
// are passed over.
Records load(const QString& deviceFolder);
// Writes each set (an empty one too), each file atomically, then removes the added names of the
// sets written; false when one could not be written (the others are still written).
bool save(const QString& deviceFolder, const Records& records);
// Adds names to the records of a data type on the disk (one write, one flush) without rewriting
// its list; false when they could not be written (said in the log).
bool add(const QString& deviceFolder, const QString& dataTypeName, const QStringList& names);
// Removes every record list, the pending uploads and the files set aside (set_aside) of the
// device.
void clear(const QString& deviceFolder);

}  // namespace upload_records

// The files of a device the fitness service refused (it answered that the file itself is not one
// it takes: not a FIT file, too large, of a kind it does not read): a sync sets such a file
// aside and goes on with the others. Its copy is kept on the computer below the device folder's
// "RefusedSyncUploads", its entry in "RefusedSyncUploads.plist" beside the record lists (an array
// of dictionaries with the keys of Entry); the next syncs leave the file on the device alone for
// as long as its record (cache name and stamp, as the upload records name it) stays the same,
// and send it again once the device wrote it anew.
namespace set_aside {

inline const QString kFolderName = QStringLiteral("RefusedSyncUploads");

struct Entry {
  QString dataType;  // the upload data type
  QString record;    // the file's upload record when it was refused
  QString name;      // the name the user knows the file by (its name on the device)
  QString reason;    // why the service refused it, in its words
  QString copy;      // the copy kept on the computer (empty: none was kept)
};

// The entries of the device; none when the list is missing or does not read as one.
QList<Entry> load(const QString& deviceFolder);
// Writes the entries (removes the list when there are none); false when it could not be written.
bool save(const QString& deviceFolder, const QList<Entry>& entries);
// Where the copy of a file of that data type and cache name is kept: below the folder of the
// device's set-aside copies; nothing for a name that would leave it.
std::optional<QString> copyPlace(const QString& deviceFolder, const QString& dataType, const QString& cacheName);

}  // namespace set_aside

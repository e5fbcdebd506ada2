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

// Progress user-info key of a sync upload's files (a list of SyncFile, with their upload states).
inline constexpr char kProgressSyncUploadFileKey[] = "progress_sync_upload_file";
// Progress user-info key of the number of files a sync upload sent that the service took as new
// (files the service held already, or that were not sent again, are not among them).
inline constexpr char kProgressSyncUploadSentKey[] = "progress_sync_upload_sent";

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
// Removes every record list and the pending uploads of the device.
void clear(const QString& deviceFolder);

}  // namespace upload_records

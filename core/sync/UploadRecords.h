#pragma once
// The upload records of a device: for each upload data type the set of cache names of the files
// the fitness web service has (uploaded, or found there already). Each set is one XML property
// list, an array of strings in no particular order, "CompletedUploadsV2_<data type>.plist" in
// the device's folder on the computer; copies of device files waiting to be uploaded lie below
// the folder's "PendingSyncUploads". The service's upload sync writes the records and the user
// interface's device utilities remove them when the user clears the upload cache; both go
// through this one reader and writer.

#include <QHash>
#include <QSet>
#include <QString>

namespace upload_records {

inline const QString kPendingUploadsFolderName = QStringLiteral("PendingSyncUploads");

using Records = QHash<QString, QSet<QString>>;

// "CompletedUploadsV2_<name>.plist"; the name must be a data type name (letters, digits and
// "_" only).
QString recordFileName(const QString& dataTypeName);
bool isDataTypeName(const QString& name);

// Every record list directly in the folder, keyed by its data type; a list that does not read
// as an array gives an empty set. Files of other names, and names that are no data type name,
// are passed over.
Records load(const QString& deviceFolder);
// Writes each set (an empty one too), each file atomically; false when one could not be
// written (the others are still written).
bool save(const QString& deviceFolder, const Records& records);
// Removes every record list and the pending uploads of the device.
void clear(const QString& deviceFolder);

}  // namespace upload_records

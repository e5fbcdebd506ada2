#include "service/pellamService/devices/SharedDescriptionReader.h"

#include "ipc-coder/IPCCoder.h"

#include <QCryptographicHash>
#include <QHash>
#include <mutex>

namespace {

// The tables met so far by the digest of their coded form. Entries stay for the run: there
// is one per model and software, a handful.
template <typename Table>
Table shared(const Table& table) {
  static std::mutex mutex;
  static QHash<QByteArray, Table> tables;
  Coder coder;
  coder.codeMap(table);
  const QByteArray key = QCryptographicHash::hash(coder.data(), QCryptographicHash::Sha256);
  std::lock_guard lock(mutex);
  const auto it = tables.constFind(key);
  if (it != tables.constEnd()) return *it;
  tables.insert(key, table);
  return table;
}

template <typename Table>
void assignShared(Table* target, const Table& table) {
  if (target->isEmpty()) *target = shared(table);
  else target->insert(table);
}

}  // namespace

DataTypesByName SharedDescriptionReader::sharedDataTypes(const DataTypesByName& dataTypes) { return shared(dataTypes); }

UpdateFilesByPart SharedDescriptionReader::sharedUpdateFiles(const UpdateFilesByPart& updateFiles) {
  return shared(updateFiles);
}

bool SharedDescriptionReader::getSupportedDataTypes(DataTypesByName* dataTypes, Error* error) {
  DataTypesByName read;
  if (!mReader->getSupportedDataTypes(&read, error)) return false;
  if (dataTypes) assignShared(dataTypes, read);
  return true;
}

bool SharedDescriptionReader::getUpdateFiles(UpdateFilesByPart* updateFiles, Error* error) {
  UpdateFilesByPart read;
  if (!mReader->getUpdateFiles(&read, error)) return false;
  if (updateFiles) assignShared(updateFiles, read);
  return true;
}

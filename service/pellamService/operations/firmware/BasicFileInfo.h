#pragma once
// One file on a device, as the storage planning of software updates sees it: its path below
// the storage root, its size and its creation time.

#include <QString>

class BasicFileInfo {
 public:
  // creationDate: seconds since 2001-01-01 00:00:00 UTC.
  BasicFileInfo(QString path, quint64 size, double creationDate)
      : mPath(std::move(path)), mSize(size), mCreationDate(creationDate) {}

  const QString& path() const { return mPath; }
  quint64 size() const { return mSize; }
  double creationDate() const { return mCreationDate; }

  // -1 when this file sorts first, 0 when both sort alike, 1 when the other sorts first.
  int compareSizeAscending(const BasicFileInfo& other) const;
  int compareSizeDescending(const BasicFileInfo& other) const;
  int compareCreationAscending(const BasicFileInfo& other) const;

 private:
  QString mPath;
  quint64 mSize = 0;
  double mCreationDate = 0;
};

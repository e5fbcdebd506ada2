#include "service/pellamService/operations/firmware/BasicFileInfo.h"

namespace {

template <typename T>
int ordered(T a, T b) {
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

}  // namespace

int BasicFileInfo::compareSizeAscending(const BasicFileInfo& other) const { return ordered(mSize, other.mSize); }

int BasicFileInfo::compareSizeDescending(const BasicFileInfo& other) const { return ordered(other.mSize, mSize); }

int BasicFileInfo::compareCreationAscending(const BasicFileInfo& other) const {
  return ordered(mCreationDate, other.mCreationDate);
}

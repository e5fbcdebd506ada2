#include "download-manager/DownloadManager/Util/SampleBuffer.h"

#include <algorithm>
#include <numeric>

SampleBuffer::SampleBuffer(qint32 capacity) : mCapacity(std::max<qint32>(capacity, 1)) {}

void SampleBuffer::addSample(double sample) {
  while (mBuffer.size() >= mCapacity) mBuffer.removeLast();
  mBuffer.prepend(sample);
  mAverage = std::accumulate(mBuffer.cbegin(), mBuffer.cend(), 0.0) / double(mBuffer.size());
}

void SampleBuffer::clear() {
  mBuffer.clear();
  mAverage = 0.0;
}

#pragma once
// The library's progress interface: the copy and checksum operations and the container's save
// report through it, one increment per block.

#include <cstdint>

class IMG_ProgressListener {
 public:
  virtual ~IMG_ProgressListener() = default;
  virtual void setProgressRange(std::int32_t minimum, std::int32_t maximum) = 0;
  virtual void setProgress(std::int32_t value) = 0;
  virtual void incrementProgress(std::int32_t delta) = 0;
};

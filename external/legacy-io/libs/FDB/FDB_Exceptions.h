#pragma once
// The exceptions of the fitness data model. Each carries the source file and line where it was
// raised (diagnostic only) and, like every legacy exception, writes a line to the debug log when
// it is made.

#include "GLO/GLO_Exception.h"

#include <cstdint>
#include <string>

namespace fdb {

// A document stream that failed (short data or a value its reader refuses).
class BadStream_t : public glo::Exception_t {
 public:
  BadStream_t(const char* file, uint16_t line);
};

// A sport token that is not "Running", "Biking" or "Other".
class UnknownSportType_t : public glo::Exception_t {
 public:
  UnknownSportType_t(const char* file, uint16_t line);
};

// A workout that fails its validation ("Workout has no Name", "Workout has no steps").
class InvalidFitData_t : public glo::Exception_t {
 public:
  InvalidFitData_t(const char* file, uint16_t line, const std::wstring& message);
};

// A step duration (power) that has no device or TCX form.
class UnsupportedDurationType_t : public glo::Exception_t {
 public:
  UnsupportedDurationType_t(const char* file, uint16_t line);
};

// A step target (power) that has no device form.
class UnsupportedTargetType_t : public glo::Exception_t {
 public:
  UnsupportedTargetType_t(const char* file, uint16_t line);
};

// A repeat step that repeats until a condition: the device step list has no form for it.
class UnsupportedRepeatStep_t : public glo::Exception_t {
 public:
  UnsupportedRepeatStep_t(const char* file, uint16_t line);
};

}  // namespace fdb

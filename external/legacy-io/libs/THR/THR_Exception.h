#pragma once

#include "GLO/GLO_Exception.h"

namespace thr {

class Exception_t : public glo::Exception_t {
 public:
  Exception_t(const char* file, uint16_t line, const std::wstring& message = {})
      : glo::Exception_t(file, line, message) {}
};

class BadStackException_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

// Nothing throws it; the run loops end when it escapes.
class AbortThread_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

}  // namespace thr

#pragma once
// Recursive mutexes and the critical sections built on them.

#include "GLO/GLO_Base.h"

#include <pthread.h>

namespace win {

// One recursive operating-system mutex; raises win::Error_t when it cannot be made.
class Mutex_t {
 public:
  Mutex_t();
  ~Mutex_t();
  Mutex_t(const Mutex_t&) = delete;
  Mutex_t& operator=(const Mutex_t&) = delete;
  void Lock();
  void Unlock();

 private:
  pthread_mutex_t mMutex;
};

class CriticalSection_t : public glo::NonCopyable_t {
 public:
  CriticalSection_t() = default;
  virtual ~CriticalSection_t() = default;
  virtual void Enter();
  virtual void Leave();

 private:
  Mutex_t mMutex;
};

// Enter and Leave do nothing.
class DummyCriticalSection_t : public CriticalSection_t {
 public:
  void Enter() override {}
  void Leave() override {}
};

// Enters on construction, leaves on destruction (swallowing errors).
class SmartCriticalSection_t {
 public:
  explicit SmartCriticalSection_t(CriticalSection_t& section) : mSection(section) { mSection.Enter(); }
  ~SmartCriticalSection_t() {
    try {
      mSection.Leave();
    } catch (...) {}
  }
  SmartCriticalSection_t(const SmartCriticalSection_t&) = delete;
  SmartCriticalSection_t& operator=(const SmartCriticalSection_t&) = delete;

 private:
  CriticalSection_t& mSection;
};

}  // namespace win

namespace glo {

// The process-wide section for making singletons: a do-nothing section, since function-local
// statics are made thread-safely by the language.
win::CriticalSection_t& SingletonCriticalSection();

}  // namespace glo

#include "WIN/WIN_Lock.h"

#include "GLO/GLO_Exception.h"

namespace win {

Mutex_t::Mutex_t() {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) throw Error_t(__FILE__, __LINE__);
  if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) != 0) {
    pthread_mutexattr_destroy(&attributes);
    throw Error_t(__FILE__, __LINE__);
  }
  const int made = pthread_mutex_init(&mMutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (made != 0) throw Error_t(__FILE__, __LINE__);
}

Mutex_t::~Mutex_t() {
  // Waits for any other holder before the mutex goes.
  if (pthread_mutex_lock(&mMutex) == 0) pthread_mutex_unlock(&mMutex);
  pthread_mutex_destroy(&mMutex);
}

void Mutex_t::Lock() {
  if (pthread_mutex_lock(&mMutex) != 0) throw Error_t(__FILE__, __LINE__);
}

void Mutex_t::Unlock() { pthread_mutex_unlock(&mMutex); }

void CriticalSection_t::Enter() { mMutex.Lock(); }
void CriticalSection_t::Leave() { mMutex.Unlock(); }

}  // namespace win

namespace glo {

win::CriticalSection_t& SingletonCriticalSection() {
  static win::DummyCriticalSection_t section;
  return section;
}

}  // namespace glo

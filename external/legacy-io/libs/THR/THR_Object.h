#pragma once
// Objects bound to the thread that made them, reached from other threads by marshalled calls
// through the thread's local port; cancel requests and waits.

#include "GLO/GLO_Base.h"
#include "THR/THR_Stack.h"
#include "WIN/WIN_Timer.h"

#include <atomic>
#include <list>
#include <memory>
#include <string>

namespace thr {

class LocalPort_t;
class Object_t;

// The identity of a thread-bound object: a new GUID, compared as bytes.
class ObjectId_t {
 public:
  ObjectId_t();
  explicit ObjectId_t(Stack_t& stack);  // pops
  explicit ObjectId_t(std::string text) : mText(std::move(text)) {}
  void Push(Stack_t& stack) const { stack << mText; }
  void Pop(Stack_t& stack) { stack >> mText; }
  const std::string& Text() const { return mText; }
  bool operator<(const ObjectId_t& other) const { return mText < other.mText; }
  bool operator==(const ObjectId_t& other) const { return mText == other.mText; }

 private:
  std::string mText;
};
inline Stack_t& operator<<(Stack_t& stack, const ObjectId_t& id) {
  id.Push(stack);
  return stack;
}
inline Stack_t& operator>>(Stack_t& stack, ObjectId_t& id) {
  id.Pop(stack);
  return stack;
}

struct WaitStatus_t {
  int completed = 1;  // 1: the whole duration passed; 0: cancellation was requested
};

class CancelRequested_t {
 public:
  virtual ~CancelRequested_t() = default;
  virtual void Clear() = 0;
  virtual std::unique_ptr<CancelRequested_t> Clone() = 0;
  virtual std::unique_ptr<CancelRequested_t> Clone() const = 0;
  virtual void Set() = 0;
  virtual WaitStatus_t Wait(win::Duration_t duration) const = 0;
  virtual WaitStatus_t Wait(const std::list<int>& ignored, win::Duration_t duration) const = 0;
  virtual bool operator()() const = 0;
};

// The cancel request of an object (or a plain flag without one). Once a query finds it set it
// stays set until Clear. Waits end early once cancellation is requested.
class CancelRequestedFunctor_t : public CancelRequested_t {
 public:
  explicit CancelRequestedFunctor_t(const Object_t* object = nullptr) : mObject(object) {}
  void Bind(const Object_t* object) { mObject = object; }
  void Clear() override { mFlag = false; }
  void Set() override { mFlag = true; }
  std::unique_ptr<CancelRequested_t> Clone() override;
  std::unique_ptr<CancelRequested_t> Clone() const override;
  WaitStatus_t Wait(win::Duration_t duration) const override;
  WaitStatus_t Wait(const std::list<int>& ignored, win::Duration_t duration) const override;
  bool operator()() const override;

 private:
  const Object_t* mObject;
  // Set from any thread (Set, or a query that finds the object's request) while another waits.
  mutable std::atomic<bool> mFlag{false};
};

// Waits the milliseconds; throws glo::Terminate_t when cancellation ends the wait.
void Delay(uint32_t milliseconds, const CancelRequested_t& cancel);

// The abstract, reference-counted interface of a thread-bound service.
class Interface_t : public glo::ThreadSafeRefCounter_t {
 public:
  virtual void Cancel() = 0;
  virtual void Push(Stack_t& stack) const = 0;
  virtual void Pop(Stack_t& stack) = 0;
};
inline Stack_t& operator<<(Stack_t& stack, const Interface_t& object) {
  object.Push(stack);
  return stack;
}
inline Stack_t& operator>>(Stack_t& stack, Interface_t& object) {
  object.Pop(stack);
  return stack;
}

// The receiving end of one object: turns a function number into a call on it.
class LocalReference_t {
 public:
  explicit LocalReference_t(const Object_t& object) : mObject(object) {}
  virtual ~LocalReference_t() = default;
  virtual const ObjectId_t& ObjectId() const;
  // Pops the arguments of the function, calls the object and pushes its results.
  virtual void Call(const Function_t& function, Stack_t& stack) = 0;
  virtual const char* Name() const = 0;

  void CallAsync(Stack_t& stack);
  void CallSync(Stack_t& stack);

 protected:
  const Object_t& mObject;
};

// Reserved function numbers of asynchronous calls.
inline constexpr Function_t gcRequestCancel = 0;
inline constexpr Function_t gcRelease = 1;
inline constexpr Function_t gcRetain = 2;

class Object_t {
 public:
  Object_t();
  virtual ~Object_t();
  Object_t(const Object_t&) = delete;
  Object_t& operator=(const Object_t&) = delete;

  const ObjectId_t& Id() const { return mId; }
  // Registers the reference in the calling thread's port.
  void AddReference(std::unique_ptr<LocalReference_t> reference) const;
  // The id, then the calling thread's port.
  void PushOnStack(Stack_t& stack) const;
  void RequestCancel() const;
  void Retain() const { ++mRetainCount; }
  void Release() const;
  // Clears the flag, runs the thread's run loop once, then: flag set or retain count 0.
  bool CancelRequested() const;
  void ResetCancel() const;
  // Serves the thread's run loop while the retain count is not 0.
  void RunLoop() const;
  virtual void Canceled() const {}

  CancelRequestedFunctor_t& CancelFunctor() const { return mCancel; }
  uint32_t RetainCount() const { return mRetainCount; }

 private:
  mutable CancelRequestedFunctor_t mCancel;
  ObjectId_t mId;
  mutable bool mCancelFlag = false;
  mutable uint32_t mRetainCount = 0;
};

// Hooks for failed calls; they do nothing.
void LogThrError(const char* name, Function_t function);
void LogThrError(const char* name, Function_t function, const glo::Exception_t& error);
void SetThreadName(const char* name);

}  // namespace thr

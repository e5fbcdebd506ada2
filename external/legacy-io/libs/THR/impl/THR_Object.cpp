#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "THR/THR_Port.h"
#include "WIN/WIN_Misc.h"

namespace thr {

ObjectId_t::ObjectId_t() : mText(win::CreateGUID()) {}

ObjectId_t::ObjectId_t(Stack_t& stack) { Pop(stack); }

Object_t::Object_t() = default;

Object_t::~Object_t() {
  try {
    LocalPort_t::RemoveReference(mId);
  } catch (...) {}
}

void Object_t::AddReference(std::unique_ptr<LocalReference_t> reference) const {
  LocalPort_t::AddReference(std::move(reference));
}

void Object_t::PushOnStack(Stack_t& stack) const {
  stack << mId;
  stack << LocalPort_t::GetLocalPort();
}

void Object_t::RequestCancel() const {
  mCancelFlag = true;
  Canceled();
}

void Object_t::Release() const {
  if (mRetainCount == 0) throw Exception_t(__FILE__, __LINE__, L"Release of an object that is not retained");
  --mRetainCount;
}

bool Object_t::CancelRequested() const {
  mCancelFlag = false;
  ProcessMessageWithNoWait();
  return mCancelFlag || mRetainCount == 0;
}

void Object_t::ResetCancel() const {
  mCancel.Bind(this);
  mCancel.Clear();
}

void Object_t::RunLoop() const {
  do {
    try {
      ProcessMessageWithInfiniteWait();
    } catch (const AbortThread_t&) {
      return;
    } catch (...) {}
  } while (mRetainCount != 0);
}

const ObjectId_t& LocalReference_t::ObjectId() const { return mObject.Id(); }

void LocalReference_t::CallAsync(Stack_t& stack) {
  mObject.ResetCancel();
  Function_t function = 0;
  stack >> function;
  try {
    if (win::IsMainThread())
      glo::Blackbox().Snapshot("Calling function " + std::to_string(function) + " on object " + Name() + "\n");
    switch (function) {
      case gcRequestCancel: mObject.RequestCancel(); break;
      case gcRelease: mObject.Release(); break;
      case gcRetain: mObject.Retain(); break;
      default: Call(function, stack); break;
    }
  } catch (const AbortThread_t&) {
    throw;
  } catch (const glo::Exception_t& error) {
    glo::Blackbox().Add("Error generated at: " + error.File() + " : " + std::to_string(error.Line()) +
                        " while processing THR function.\n");
    throw;
  } catch (const std::exception& error) {
    glo::Exception_t replacement(__FILE__, __LINE__, glo::wstring(error.what(), glo::gcErrStdEncoding()));
    LogThrError(Name(), function, replacement);
    throw replacement;
  } catch (...) {
    LogThrError(Name(), function);
    throw;
  }
}

void LocalReference_t::CallSync(Stack_t& stack) {
  mObject.ResetCancel();
  Function_t function = 0;
  stack >> function;
  try {
    Call(function, stack);
  } catch (const AbortThread_t&) {
    throw;
  } catch (const glo::Exception_t& error) {
    LogThrError(Name(), function, error);
    throw;
  } catch (const std::exception& error) {
    glo::Exception_t replacement(__FILE__, __LINE__, glo::wstring(error.what(), glo::gcErrStdEncoding()));
    LogThrError(Name(), function, replacement);
    throw replacement;
  } catch (...) {
    LogThrError(Name(), function);
    throw;
  }
  stack << function;
}

void LogThrError(const char*, Function_t) {}
void LogThrError(const char*, Function_t, const glo::Exception_t&) {}
void SetThreadName(const char*) {}

}  // namespace thr

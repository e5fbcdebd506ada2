#include "GLO/GLO_Assert.h"
#include "THR/THR_Object.h"

namespace thr {

void Delay(uint32_t milliseconds, const CancelRequested_t& cancel) {
  const WaitStatus_t status = cancel.Wait(milliseconds);
  if (status.completed == 1) return;
  if (status.completed == 0) throw glo::Terminate_t(__FILE__, __LINE__);
  glo::Assert(false, __FILE__, __LINE__);
}

}  // namespace thr

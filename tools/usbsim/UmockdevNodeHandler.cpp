#include "UmockdevNodeHandler.h"

#include <future>

namespace usbsim {

UmockdevNodeHandler::UmockdevNodeHandler(UMockdevTestbed* testbed, const char* devicePath, Handle handle,
                                         gpointer data) {
  mContext = g_main_context_new();
  mLoop = g_main_loop_new(mContext, FALSE);
  std::promise<bool> attached;
  std::future<bool> isAttached = attached.get_future();
  mThread = std::thread([this, testbed, devicePath, handle, data, &attached] {
    g_main_context_push_thread_default(mContext);
    mHandler = umockdev_ioctl_base_new();
    g_signal_connect(mHandler, "handle-ioctl", G_CALLBACK(handle), data);
    GError* error = nullptr;
    const bool ok = umockdev_testbed_attach_ioctl(testbed, devicePath, mHandler, &error);
    if (error) g_error_free(error);
    attached.set_value(ok);
    g_main_loop_run(mLoop);
    g_main_context_pop_thread_default(mContext);
  });
  mAttached = isAttached.get();
}

UmockdevNodeHandler::~UmockdevNodeHandler() {
  // The quit runs inside the loop: a quit before the thread has entered its loop would be lost
  // and the join would wait for ever.
  g_main_context_invoke(
      mContext,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      mLoop);
  mThread.join();
  g_main_loop_unref(mLoop);
  g_main_context_unref(mContext);
  if (mHandler) g_object_unref(mHandler);
}

}  // namespace usbsim

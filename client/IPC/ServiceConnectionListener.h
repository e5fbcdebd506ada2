#pragma once
// What a page, window or other object of the user interface hears of its connection to the
// service beside the service's callbacks: the connection dropping, which ends whatever the
// service was doing for it (its operations never report again), and the service started again.

class ServiceConnectionListener {
 public:
  virtual ~ServiceConnectionListener() = default;
  // Told once when the connection to the service is lost (not when the service asks this program
  // to quit).
  virtual void serviceConnectionLost() {}
  // Told once the service started again after a loss is connected and has its devices (the pages
  // have heard of those it has connected): what waited for a service can go on with it.
  virtual void serviceConnectionRestored() {}
};

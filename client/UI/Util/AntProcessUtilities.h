#pragma once
// The maker's other programs that can hold the ANT USB stick: Hollan (type 1) and the Brisco
// updater (type 2), known by their executable names (settings); 0 is none.

#include "client/Util/ProcessTable.h"

class AntProcessUtilities {
 public:
  enum Type { None = 0, Hollan = 1, Brisco = 2 };

  // The type of the first such program in the process table (lowest process id first).
  static Type firstRunningAntApplicaton(const ProcessTable& processes = ProcessTable());
  // Shows the alert for the program that holds the stick; callable from any thread.
  static void displayRunningAntApplicationAlert(const ProcessTable& processes = ProcessTable());
  // Queues the alert on the main thread; the caller does not wait.
  static void displayAlertForAntApplication(Type type);
  // The informative text's key for a type.
  static QString alertBodyKey(Type type);
};

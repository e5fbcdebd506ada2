#pragma once
// The fitness transfers of a packet-protocol link that read or write TCX documents: the history
// written as one file per activity, and workouts, courses, goals and the profile read from files.
//
// They need the legacy XML layer, the TCX bindings and the fitness data model, and with them
// Xerces-C and the network stack it links (curl, GnuTLS, Kerberos, LDAP, ...): several dozen
// libraries that a program without such a device never uses. So they live in a module of their
// own (kFitnessDocumentsModuleName, in lib/dodoze-ostrel beside the programs' folder, installed
// and in a build folder alike), which is loaded the first time a link needs one of them and stays
// loaded. The module registers its transfers as it is loaded, whether a program opens it or a
// test links it; what it uses of the device library and the rest of the legacy layer it takes
// from the program that loads it, so both share one copy of that state.

#include "DeviceLib/DeviceIO/TransferObject.h"
#include "platform/Error.h"

#include <QString>
#include <memory>

class DodozeModeIoLink;

inline constexpr const char* kFitnessDocumentsModuleName = "fitness-documents.so";

class DodozeModeDocuments {
 public:
  virtual ~DodozeModeDocuments() = default;

  // What DodozeModeIoLink's transfers of the same names do once the module is there.
  virtual bool transferFitnessHistoryFromDeviceTo(DodozeModeIoLink& link, const QString& folder,
                                                  const std::shared_ptr<ProgressDelegate>& progress, Error* error) = 0;
  virtual bool transferWorkoutToDevice(DodozeModeIoLink& link, const QString& path,
                                       const std::shared_ptr<ProgressDelegate>& progress, Error* error) = 0;
  virtual bool transferCourseToDevice(DodozeModeIoLink& link, const QString& path,
                                      const std::shared_ptr<ProgressDelegate>& progress, Error* error) = 0;
  virtual bool transferGoalsToDevice(DodozeModeIoLink& link, const QString& path,
                                     const std::shared_ptr<ProgressDelegate>& progress, Error* error) = 0;
  virtual bool transferUserProfileToDevice(DodozeModeIoLink& link, const QString& path,
                                           const std::shared_ptr<ProgressDelegate>& progress, Error* error) = 0;

  // The module's transfers, the module loaded first when it is not yet. Null when it cannot be
  // found or loaded: then `error` gets an error of "DeviceErrorDomain" with `code` that names
  // the module and the loader's reason. A failed load is tried again at the next call.
  static DodozeModeDocuments* shared(qint64 code, Error* error);
  // Where the module is looked for: lib/dodoze-ostrel/ beside the folder of the running program.
  static QString modulePath();
  // Called by the module as it is loaded; the transfers stay valid while the program runs.
  static void registerDocuments(DodozeModeDocuments* documents);
};

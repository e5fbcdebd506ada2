#pragma once
// Legacy exceptions of the packet-protocol stack turned into errors of "DeviceErrorDomain".
//
// Every transfer of a packet-protocol link runs its legacy calls through DodozeModeUtil::guard,
// which catches what they raise and classifies it, in this order: a time-out, a rejected ANT
// authentication, any other legacy exception, anything else. The error's description names the
// operation and the exception's source ("DodozeModeIoLink: transferWorkout Timeout [File:
// FTX_Channel.cpp at Line: 120]"); the whole text is logged at error level.

#include "DeviceLib/DeviceErrors.h"
#include "platform/Error.h"

#include <QString>
#include <functional>

namespace glo {
class Exception_t;
}

class DodozeModeUtil {
 public:
  // The codes of one operation, by the kind of exception caught.
  struct Codes {
    qint64 timeout = kDeviceErrorAntNotFound;
    qint64 authenticationRejected = kDeviceErrorAntAuthenticationRequired;
    qint64 failed = kDeviceErrorWriteUnknown;
    qint64 unknown = kDeviceErrorWriteUnknown;
    // False: a rejected authentication is one more failure (its code and text).
    bool authenticationOfItsOwn = true;
  };

  // Nothing without an out-parameter. Otherwise "DodozeModeIoLink: <message> [File: <last
  // component of the source> at Line: <line>[ Reason: <reason>]]" is logged and becomes the
  // description of a new error of the code, which keeps the user information of the error the
  // out-parameter held.
  static void populateError(Error* error, qint64 code, const QString& message, const glo::Exception_t& exception);

  // Runs the body; an exception it raises becomes the error of its kind, with the message
  // "<operation> Timeout", " Authentication Rejected", " Failed" or " Failed: Unknown Exception"
  // (the transport, as " (USB)", after the kind), and the answer is NO. Otherwise the body's
  // answer.
  static bool guard(const QString& operation, const Codes& codes, Error* error, const std::function<bool()>& body,
                    const QString& transport = {});
};

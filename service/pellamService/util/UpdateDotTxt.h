#pragma once
// The command script some automotive head units take their map updates through, written beside
// the transferred files: files to delete, files to copy, a final restart, one command per line
// ("\n"), words and operands joined by commas. Two dialects: one car maker's programme (market
// segment 18) and the regional-section map updates. The caller writes the text as UTF-8 with a
// check file holding the MD5 of those bytes. A file whose name has the extension "chk" (exactly
// so) is a check file and gets no copy line.
//
// Paths go into the script unchanged, so a path that holds a comma or a control character
// (which would split or end a command) is refused before anything is written: the callers check
// their paths with checkScriptPaths before they delete anything on the device.

#include "DeviceLib/DeviceIO/TransferObject.h"
#include "core/updates/InstallRecords.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class XMLDevice;

class UpdateDotTxt {
 public:
  // "del,0:/<path>" for each device file of each part number to delete (the device's update files
  // of it, in order), "copy,1:/<destination>,0:/<destination>" for each transfer, then "reboot".
  // Null, with VastelErrorDomain 305, when a path cannot be written into a script.
  static QString buildUpdateDotTxtToyota(const XMLDevice& device, const QList<TransferObject>& transfers,
                                         const QStringList& partNumberDeletions, Error* error = nullptr);
  // "Map Update", an empty line, "del,<deletion>" for each deletion, "copy,<destination>,<destination>"
  // for each transfer, an empty line, "reboot".
  static QString buildUpdateDotTxtBrindle(const QList<ImmutableTransferObject>& transfers, const QStringList& deletions,
                                          Error* error = nullptr);

  // The device paths the first dialect deletes for the part numbers.
  static QStringList deletionPaths(const XMLDevice& device, const QStringList& partNumberDeletions);
  // False, with VastelErrorDomain 305 naming the first such path, when a path holds a comma or
  // a control character.
  static bool checkScriptPaths(const QStringList& paths, Error* error = nullptr);
  // What the check file beside a script holds: the 16-byte MD5 of the script's UTF-8 bytes.
  static QByteArray checkFileContents(const QString& script);
};

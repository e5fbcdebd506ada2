#pragma once
// The installation's client id: a UUID made once and kept, Base64-encoded, in the file
// "InstallationClient-Id" of the maker folder. Web queries send it as "Dodoze-Client-Guid".
// The first call of a process settles the id under a lock and later calls return it from
// memory, so concurrent first calls agree and a file that cannot be written still gives one
// id per run. A new id's file holds it when the call returns (written into the page cache by the
// caller); its sync to the disk goes on the shared thread pool, so that no caller waits for the
// disk, and the program's end waits for the pool.

#include <QString>

class ClientUuid {
 public:
  // The stored id: the file's Base64 text decoded as UTF-8, when that gives a text; otherwise
  // a new upper-case UUID, stored as the Base64 of its text (write errors logged).
  static QString getClientUuid();
  static QString filePath();
  // Waits until the file of a new id made by this process is synced to the disk, or its write
  // has failed.
  static void waitUntilStored();
  // Forgets the id held in memory, once its write has ended, so the next call reads the file
  // again (tests).
  static void resetForTesting();
};

#pragma once
// The installation's client id: a UUID made once and kept, Base64-encoded, in the file
// "InstallationClient-Id" of the maker folder. Web queries send it as "Dodoze-Client-Guid".

#include <QString>

class ClientUuid {
 public:
  // The stored id; a new one is made and stored (write errors ignored) when the file is
  // missing, unreadable or holds nothing.
  static QString getClientUuid();
  static QString filePath();
};

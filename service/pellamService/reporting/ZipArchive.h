#pragma once
// Writing zip archives (minizip, deflate at the default level) on files this program opened
// itself: a fresh temporary file made from a template, or a new file made exclusively. The
// archive writes through the descriptor it was given, so nothing can swap the file between
// its creation and the writing.

#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

// A file created by this program and still open.
struct OpenedFile {
  int fd = -1;
  QString path;
};

// Makes a unique file in the temporary folder from `nameTemplate` (ending in "XXXXXX"),
// readable only by the user.
std::optional<OpenedFile> createTemporaryFile(const QString& nameTemplate, Error* error = nullptr);
// Creates a new file at `path`; fails when anything exists there (a link is not followed).
std::optional<OpenedFile> createFileExclusively(const QString& path, Error* error = nullptr);

class ZipWriter;

// An archive on a new temporary file made from `nameTemplate`. When that fails, logs a warning
// with `createFailure` and the template's path, or with `openFailure` and the file's path
// (both fmt texts with one "{}"), removes what it made and gives nothing.
std::unique_ptr<ZipWriter> openTemporaryArchive(const QString& nameTemplate, const char* createFailure,
                                                const char* openFailure);

class ZipWriter {
 public:
  // Takes the descriptor; null, with the descriptor closed and the reason in `error`, when no
  // archive could be begun.
  static std::unique_ptr<ZipWriter> open(OpenedFile file, Error* error = nullptr);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  const QString& path() const { return mPath; }
  // Adds a file under `entryName`, with its modification time.
  bool addFile(const QString& filePath, const QString& entryName, Error* error = nullptr);
  // Adds bytes under `entryName` with the given time.
  bool addData(const QByteArray& data, const QString& entryName, const QDateTime& time, Error* error = nullptr);
  // Writes the central directory and closes the file.
  bool close(Error* error = nullptr);

 private:
  ZipWriter(void* zip, void* stream, QString path) : mZip(zip), mStream(stream), mPath(std::move(path)) {}
  void* mZip;
  void* mStream;
  QString mPath;
};

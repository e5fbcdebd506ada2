#pragma once
// The running processes by executable name or by the files they hold open, read from /proc (or
// a folder laid out like it), and ending one by its process id.

#include <QList>
#include <QString>
#include <QStringList>

struct RunningProgram {
  qint64 pid = 0;
  QString name;
  bool operator==(const RunningProgram&) const = default;
};

class ProcessTable {
 public:
  explicit ProcessTable(QString root = QStringLiteral("/proc")) : mRoot(std::move(root)) {}

  // Every process whose executable name (the first word of its command line without folders,
  // else its short name) is one of `names`, lowest process id first.
  QList<RunningProgram> programsNamed(const QStringList& names) const;
  // Every process with one of `paths` open (a file descriptor linked to it), lowest id first.
  QList<RunningProgram> programsHoldingOpen(const QStringList& paths) const;
  // Asks the process to end (SIGTERM); false when it could not be signalled.
  static bool terminate(qint64 pid);

 private:
  QString mRoot;
};

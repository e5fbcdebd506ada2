#pragma once
// A program's command line, read before the program does anything else.
//
// "--help" (also "-h") and "--version" (also "-v") print to standard output and end the program
// with 0. An option the program does not know, an option without its value, or an argument too
// many prints the error and the usage to standard error and ends it with 2. Up to that point
// nothing has happened: no window, no service started, no file written.
//
// The programs of the desktop take options of one dash and a word ("-fromClient true"), as
// their command lines have always been written; two dashes work as well. A graphical program
// also accepts Qt's own options (-platform, -style, -session, ...), which Qt takes from the
// arguments when the application object is made.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

class CommandLine {
 public:
  enum class Style {
    Gnu,              // "--word" and "-x"
    SingleDashWords,  // "-word" and "--word"
  };

  CommandLine(QString program, QString version, QString description, Style style = Style::Gnu);

  void addOption(const QCommandLineOption& option);
  // A positional argument; the program takes at most as many as were added (unless
  // allowMorePositionals()).
  void addPositionalArgument(const QString& name, const QString& description, const QString& syntax = {});
  void allowMorePositionals() { mMorePositionals = true; }
  // Accepts Qt's options of graphical programs without showing them in the help.
  void acceptQtGuiOptions();

  // Reads `arguments` (the program's path first). Set when the program must end at once, with
  // that exit code: help and version print and give 0, a wrong command line gives 2.
  std::optional<int> parse(const QStringList& arguments);
  std::optional<int> parse(int argc, char** argv);

  bool isSet(const QString& name) const { return mParser.isSet(name); }
  QString value(const QString& name) const { return mParser.value(name); }
  bool isSet(const QCommandLineOption& option) const { return mParser.isSet(option); }
  QString value(const QCommandLineOption& option) const { return mParser.value(option); }
  QStringList positionalArguments() const { return mParser.positionalArguments(); }

  // The help text, starting with the usage line.
  QString helpText() const;
  // "<program> <version>".
  QString versionText() const;

  static constexpr int kUsageExitCode = 2;

 private:
  QString mProgram;
  QString mVersion;
  QCommandLineParser mParser;
  qsizetype mPositionals = 0;
  bool mMorePositionals = false;
};

}  // namespace platform

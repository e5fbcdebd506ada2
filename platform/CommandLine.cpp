#include "platform/CommandLine.h"

#include <QFile>
#include <cstdio>

namespace platform {

namespace {

void write(FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

}  // namespace

CommandLine::CommandLine(QString program, QString version, QString description, Style style)
    : mProgram(std::move(program)), mVersion(std::move(version)) {
  mParser.setApplicationDescription(description);
  mParser.setSingleDashWordOptionMode(style == Style::SingleDashWords
                                          ? QCommandLineParser::ParseAsLongOptions
                                          : QCommandLineParser::ParseAsCompactedShortOptions);
  mParser.addOption(
      QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")));
  mParser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                       QStringLiteral("Show the version and exit.")));
}

void CommandLine::addOption(const QCommandLineOption& option) { mParser.addOption(option); }

void CommandLine::addPositionalArgument(const QString& name, const QString& description, const QString& syntax) {
  mParser.addPositionalArgument(name, description, syntax);
  ++mPositionals;
}

void CommandLine::acceptQtGuiOptions() {
  // Qt's options of QGuiApplication, QApplication and the X11 platform (see QGuiApplication's
  // documentation), with a value and without.
  const QStringList withValue{QStringLiteral("platform"),
                              QStringLiteral("platformpluginpath"),
                              QStringLiteral("platformtheme"),
                              QStringLiteral("plugin"),
                              QStringLiteral("qwindowgeometry"),
                              QStringLiteral("qwindowicon"),
                              QStringLiteral("qwindowtitle"),
                              QStringLiteral("session"),
                              QStringLiteral("display"),
                              QStringLiteral("geometry"),
                              QStringLiteral("style"),
                              QStringLiteral("stylesheet"),
                              QStringLiteral("name"),
                              QStringLiteral("title"),
                              QStringLiteral("qmljsdebugger"),
                              QStringLiteral("visual"),
                              QStringLiteral("ncols"),
                              QStringLiteral("cmap")};
  const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                          QStringLiteral("dograb"), QStringLiteral("sync")};
  for (const QString& name : withValue) {
    QCommandLineOption option(name, QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    mParser.addOption(option);
  }
  for (const QString& name : flags) {
    QCommandLineOption option(name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    mParser.addOption(option);
  }
}

QString CommandLine::helpText() const {
  QString text = mParser.helpText();
  // The usage line names the program, never the path it was started by.
  static const QString kUsage = QStringLiteral("Usage: ");
  if (text.startsWith(kUsage)) {
    const qsizetype end = text.indexOf(QLatin1Char(' '), kUsage.size());
    if (end > 0) text.replace(kUsage.size(), end - kUsage.size(), mProgram);
  }
  return text;
}

QString CommandLine::versionText() const { return mProgram + QLatin1Char(' ') + mVersion + QLatin1Char('\n'); }

std::optional<int> CommandLine::parse(const QStringList& arguments) {
  const bool parsed = mParser.parse(arguments);
  if (parsed && mParser.isSet(QStringLiteral("help"))) {
    write(stdout, helpText());
    return 0;
  }
  if (parsed && mParser.isSet(QStringLiteral("version"))) {
    write(stdout, versionText());
    return 0;
  }
  QString error = parsed ? QString() : mParser.errorText();
  if (error.isEmpty() && !mMorePositionals && mParser.positionalArguments().size() > mPositionals)
    error = QStringLiteral("Unexpected argument '%1'.").arg(mParser.positionalArguments().value(mPositionals));
  if (error.isEmpty()) return std::nullopt;
  write(stderr, mProgram + QStringLiteral(": ") + error + QStringLiteral("\n\n") + helpText());
  return kUsageExitCode;
}

std::optional<int> CommandLine::parse(int argc, char** argv) {
  QStringList arguments;
  arguments.reserve(argc);
  for (int i = 0; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  if (arguments.isEmpty()) arguments << mProgram;
  return parse(arguments);
}

}  // namespace platform

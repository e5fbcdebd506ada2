#include "core/util/DodozeLogs.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

using ostrel::test::readFile;
using ostrel::test::writeFile;

namespace {

QString logFile(const QString& name) { return DodozeLogs::logsDirectory() + QLatin1Char('/') + name; }

QDateTime at(int day, int hour, int minute = 0, int second = 0) {
  return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second));
}

void touchLog(const QString& prefix, const QDateTime& date, const QByteArray& content = "x\n") {
  writeFile(logFile(VastelLogFileManager::fileNameFor(prefix, date)), content);
}

// The cases of a program share its home: a case starts without the log files an earlier one
// wrote (or the file it left in place of the folder).
void startWithEmptyLogsFolder() { ostrel::test::emptyFolder(DodozeLogs::logsDirectory()); }

LogMessage message(const QDateTime& when, const QString& text, unsigned flag = 4) {
  return LogMessage{flag, when, 42, text};
}

}  // namespace

TEST(DodozeLogs, LevelMaskComesFromTheUserDefaults) {
  struct Case {
    QVariant setting;
    unsigned mask;
  };
  const Case cases[] = {{QVariant(), 7}, {QVariant(1), 1}, {QVariant(31), 31}, {QVariant(QStringLiteral("3")), 3}};
  for (const Case& c : cases) {
    dlog::setMask(7);
    platform::UserDefaults::standard().setObject(c.setting, QStringLiteral("logLevel"));
    DodozeLogs::initLogLevel();
    EXPECT_EQ(dlog::mask(), c.mask) << c.setting.toString().toStdString();
  }
}

TEST(DodozeLogs, WritesOnlyEnabledLevelsWithTheirLetters) {
  startWithEmptyLogsFolder();
  platform::UserDefaults::standard().setInteger(31, QStringLiteral("logLevel"));
  ASSERT_TRUE(DodozeLogs::setUpLogging(QStringLiteral("Service"), true, false));
  DLOG_ERROR("an error");
  DLOG_DEBUG("a debug line");
  DLOG_VERBOSE("a verbose line");
  dlog::setMask(1);
  DLOG_INFO("hidden info");
  DLOG_ERROR("second error");
  dlog::logger()->flush();

  const QStringList files = DodozeLogs::sortedLogsWithPrefix(QStringLiteral("Service"));
  ASSERT_EQ(files.size(), 1);
  const QString text = QString::fromUtf8(readFile(files.first()));
  const QRegularExpression line(QStringLiteral(
      "^\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d \\(GMT([+-]\\d\\d:\\d\\d)?\\) \\| \\d+ \\| ([EWIV]) \\| (.*)$"));
  QStringList seen;
  for (const QString& l : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const auto m = line.match(l);
    ASSERT_TRUE(m.hasMatch()) << l.toStdString();
    seen << m.captured(2) + QLatin1Char(':') + m.captured(3);
  }
  EXPECT_EQ(seen, (QStringList{QStringLiteral("E:an error"), QStringLiteral("V:a debug line"),
                               QStringLiteral("V:a verbose line"), QStringLiteral("E:second error")}));
}

TEST(DodozeLogs, FormatterBuildsTheLine) {
  VastelLogFormatter f;
  const QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(3600));
  EXPECT_EQ(VastelLogFormatter::gmtOffsetText(when), QStringLiteral("GMT+01:00"));
  EXPECT_EQ(VastelLogFormatter::gmtOffsetText(when.toUTC()), QStringLiteral("GMT"));
  EXPECT_EQ(VastelLogFormatter::gmtOffsetText(QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone(-34200))),
            QStringLiteral("GMT-09:30"));
  const QString line = f.formatLogMessage(LogMessage{2, when, 1234567, QStringLiteral("text | with bars")});
  EXPECT_TRUE(line.endsWith(QStringLiteral(" | 1234567 | W | text | with bars"))) << line.toStdString();
  for (unsigned flag : {8u, 16u, 32u}) EXPECT_EQ(VastelLogFormatter::levelLetter(flag), QLatin1Char('V'));
}

TEST(DodozeLogs, PruningKeepsTheNewestAndRemovesStrays) {
  startWithEmptyLogsFolder();
  for (int i = 1; i <= 8; ++i) touchLog(QStringLiteral("Service"), at(i, 10));
  touchLog(QStringLiteral("Client"), at(1, 9));
  writeFile(logFile(QStringLiteral("Service.txt")), "stray");
  writeFile(logFile(QStringLiteral("Service_abc.txt")), "stray");
  writeFile(logFile(QStringLiteral("Service_2024-03-05 14.07.09.TXT")), "not a log file");
  QDir().mkpath(logFile(QStringLiteral("Service_x.txt")));

  VastelLogFileManager manager(QStringLiteral("Service"));
  manager.setMaximumNumberOfLogFiles(7);
  const QString created = manager.createNewLogFile(at(20, 8, 30, 15));
  EXPECT_EQ(QFileInfo(created).fileName(), QStringLiteral("Service_2024-03-20 08.30.15.txt"));

  QStringList expected{QStringLiteral("Service_2024-03-20 08.30.15.txt")};
  for (int i = 8; i >= 3; --i) expected << VastelLogFileManager::fileNameFor(QStringLiteral("Service"), at(i, 10));
  EXPECT_EQ(manager.sortedLogFileNames(), expected);
  // Files that are not the program's log files are left alone.
  EXPECT_TRUE(QFile::exists(logFile(QStringLiteral("Service_2024-03-05 14.07.09.TXT"))));
  EXPECT_TRUE(QFileInfo(logFile(QStringLiteral("Service_x.txt"))).isDir());
  EXPECT_EQ(VastelLogFileManager(QStringLiteral("Client")).sortedLogFileNames().size(), 1);
}

TEST(DodozeLogs, ContinuesAYoungSmallFileAndRollsOnAgeAndSize) {
  startWithEmptyLogsFolder();
  touchLog(QStringLiteral("Client"), at(5, 9), "client\n");
  touchLog(QStringLiteral("Service"), at(5, 9), "earlier run\n");
  auto manager = std::make_shared<VastelLogFileManager>(QStringLiteral("Service"));
  manager->setMaximumNumberOfLogFiles(7);
  const QString first = logFile(VastelLogFileManager::fileNameFor(QStringLiteral("Service"), at(5, 9)));
  {
    VastelFileSink sink(manager, std::make_shared<VastelLogFormatter>(), 86400, 200);
    sink.rollLogFile();  // nothing open yet: changes nothing
    sink.write(message(at(5, 20), QStringLiteral("continued")));
    EXPECT_EQ(sink.currentFilePath(), first);
    // A day after the file was made, the next line goes to a new file.
    sink.write(message(at(6, 9, 0, 1), QStringLiteral("next day")));
    const QString second = sink.currentFilePath();
    EXPECT_NE(second, first);
    EXPECT_TRUE(readFile(first).startsWith("earlier run\n"));
    EXPECT_TRUE(readFile(first).contains("| I | continued\n"));
    // A file that reaches the size limit is closed; a closed file is never continued.
    sink.write(message(at(6, 9, 0, 2), QString(250, QLatin1Char('z'))));
    EXPECT_TRUE(sink.currentFilePath().isEmpty());
    sink.write(message(at(6, 9, 0, 3), QStringLiteral("after the limit")));
    EXPECT_NE(sink.currentFilePath(), second);
  }
  // A new launch a day later starts a new file; the client's file was never touched.
  EXPECT_EQ(readFile(logFile(VastelLogFileManager::fileNameFor(QStringLiteral("Client"), at(5, 9)))), "client\n");
  VastelFileSink later(manager, std::make_shared<VastelLogFormatter>(), 86400, 1048576);
  later.write(message(at(6, 9, 0, 4), QStringLiteral("same run day")));
  EXPECT_TRUE(readFile(later.currentFilePath()).contains("after the limit"));  // young and small: continued
}

TEST(DodozeLogs, UnusableLogsFolderFallsBackToStandardError) {
  const QString dir = DodozeLogs::logsDirectory();
  QDir(dir).removeRecursively();
  writeFile(dir, "a file where the folder should be");
  EXPECT_FALSE(DodozeLogs::setUpLogging(QStringLiteral("Service"), true, false));
  DLOG_ERROR("still logged somewhere");
  EXPECT_EQ(readFile(dir), "a file where the folder should be");
}

// The drawn-page inspector finds what a reviewer would: each fault drawn on a small page of its
// own, and the same page drawn right gives no finding.

#include "client/tests/support/PageInspector.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

bool mentions(const QStringList& findings, const QString& what) {
  for (const QString& f : findings)
    if (f.contains(what)) return true;
  return false;
}

TEST(PageInspectorTexts, DatesNumbersAndCounts) {
  const struct {
    const char* text;
    const char* finding;  // a part of the finding, or null: none
  } cases[] = {
      {"Expired 1 Jan 1970", "before 1990"},
      {"Last synced: December 31, 1969", "before 1990"},
      {"Installed 01/01/1970", "before 1990"},
      {"1970-01-01", "before 1990"},
      {"Expires 12 Mar 2027", nullptr},
      {"Forelan 245 (2019)", nullptr},
      {"Version 5000000000.0", "as a version"},
      {"Software version 5000000000", "as a version"},
      {"4294967296 MB free", "size or count"},
      {"Serial Number: 3987654321", nullptr},
      {"Version 7.30", nullptr},
      {"1 songs", "does not agree"},
      {"3 file", "does not agree"},
      {"1 song", nullptr},
      {"0 songs", nullptr},
      {"12 updates", nullptr},
      {"Installation time: 1 minute", nullptr},
      {"less than 1 hours", "does not agree"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QStringList found = page_inspector::textFaults(QString::fromUtf8(c.text));
    if (c.finding) EXPECT_TRUE(mentions(found, QString::fromUtf8(c.finding))) << joined(found).toStdString();
    else EXPECT_TRUE(found.isEmpty()) << joined(found).toStdString();
  }
}

class PageInspectorTest : public ::testing::Test {
 protected:
  ostrel::uitest::UiTestEnvironment env;
};

TEST_F(PageInspectorTest, ACutTextALowLineBoxAndOverlappingSiblings) {
  QWidget page;
  page.setObjectName(QStringLiteral("page"));
  page.resize(400, 200);
  auto* name = new QLabel(QStringLiteral("Forelan 245 Music with a long name"), &page);
  name->setObjectName(QStringLiteral("tileName"));
  name->setGeometry(10, 10, 60, 30);
  auto* low = new QLabel(QStringLiteral("Last checked"), &page);
  low->setObjectName(QStringLiteral("lastChecked"));
  low->setGeometry(10, 60, 200, 6);
  auto* over = new QLabel(QStringLiteral("Last synced"), &page);
  over->setGeometry(10, 62, 200, 30);
  auto* elided = new QLabel(QStringLiteral("Forelan 245 Mu\u2026"), &page);
  elided->setGeometry(10, 120, 40, 30);
  page.show();
  QApplication::processEvents();
  const QStringList found = page_inspector::inspect(&page);
  const QString all = joined(found);
  EXPECT_TRUE(mentions(found, QStringLiteral("QWidget#page/QLabel#tileName: its text \"Forelan 245 Music")))
      << all.toStdString();
  EXPECT_TRUE(mentions(found, QStringLiteral("QLabel#lastChecked: its line box"))) << all.toStdString();
  EXPECT_TRUE(mentions(found, QStringLiteral("QLabel#lastChecked and QLabel overlap"))) << all.toStdString();
  EXPECT_FALSE(mentions(found, QStringLiteral("Mu\u2026"))) << "elided by the program, with an ellipsis";
  EXPECT_TRUE(mentions(found, QStringLiteral("fix: "))) << "each finding says the fix";

  // The same texts laid out with room: nothing to find.
  QWidget right;
  auto* layout = new QVBoxLayout(&right);
  layout->addWidget(new QLabel(QStringLiteral("Forelan 245 Music with a long name")));
  layout->addWidget(new QLabel(QStringLiteral("Last checked")));
  layout->addWidget(new QLabel(QStringLiteral("Last synced")));
  right.show();
  QApplication::processEvents();
  EXPECT_EQ(joined(page_inspector::inspect(&right)), QString());
}

TEST_F(PageInspectorTest, IconOnlyButtonsNeedATooltipAndAnAccessibleName) {
  QWidget page;
  auto* layout = new QHBoxLayout(&page);
  auto* info = new QToolButton(&page);
  info->setObjectName(QStringLiteral("info"));
  info->setText(QStringLiteral("i"));
  auto* refresh = new QPushButton(QStringLiteral("\u21bb"), &page);
  refresh->setObjectName(QStringLiteral("refresh"));
  refresh->setToolTip(QStringLiteral("Check for updates"));
  auto* named = new QPushButton(QStringLiteral("+"), &page);
  named->setObjectName(QStringLiteral("add"));
  named->setToolTip(QStringLiteral("Add a network"));
  named->setAccessibleName(QStringLiteral("Add a network"));
  auto* worded = new QPushButton(QStringLiteral("OK"), &page);
  for (QWidget* w : {static_cast<QWidget*>(info), static_cast<QWidget*>(refresh), static_cast<QWidget*>(named),
                     static_cast<QWidget*>(worded)})
    layout->addWidget(w);
  page.show();
  QApplication::processEvents();
  const QStringList found = page_inspector::inspect(&page);
  const QString all = joined(found);
  EXPECT_TRUE(mentions(found, QStringLiteral("QToolButton#info: a button that shows only \"i\" has no tooltip")))
      << all.toStdString();
  EXPECT_TRUE(mentions(found, QStringLiteral("QPushButton#refresh: a button that shows only \"\u21bb\" has no "
                                             "accessible name")))
      << all.toStdString();
  EXPECT_FALSE(mentions(found, QStringLiteral("#add"))) << all.toStdString();
  EXPECT_FALSE(mentions(found, QStringLiteral("OK"))) << all.toStdString();
}

TEST_F(PageInspectorTest, TextsOfRowsAndLabelsAreRead) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  layout->addWidget(new QLabel(QStringLiteral("Expired 1 Jan 1970")));
  layout->addWidget(new QLabel(QStringLiteral("<b>1 songs</b>")));
  page.show();
  QApplication::processEvents();
  const QStringList found = page_inspector::inspect(&page);
  EXPECT_TRUE(mentions(found, QStringLiteral("before 1990"))) << joined(found).toStdString();
  EXPECT_TRUE(mentions(found, QStringLiteral("\"1 songs\""))) << joined(found).toStdString();
}

TEST_F(PageInspectorTest, FindingsGoToTheRunsFileAndARunDropsItsOwnEarlierLines) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("ui-snapshots/inspector-findings.txt"));
  ostrel::test::writeFile(file, "other-tests A.B page: an earlier finding\nthis-test A.B page: stale\n");
  page_inspector::record(file, QStringLiteral("this-test"), QStringLiteral("A.B page"), {});
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("other-tests A.B page: an earlier finding\n"));
  f.close();
  page_inspector::record(file, QStringLiteral("this-test"), QStringLiteral("A.C page"), {QStringLiteral("x: cut")});
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("other-tests A.B page: an earlier finding\nthis-test A.C page: x: cut\n"));
}

}  // namespace

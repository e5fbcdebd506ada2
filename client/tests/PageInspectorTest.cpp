// The drawn-page inspector finds what a reviewer would: each fault drawn on a small page of its
// own, and the same page drawn right gives no finding.

#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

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

TEST_F(PageInspectorTest, AFlatButtonDrawnAsPlainTextReadsAsALabel) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  const auto add = [&](QAbstractButton* b, const char* name) {
    b->setObjectName(QString::fromLatin1(name));
    layout->addWidget(b);
    return b;
  };
  // A flat push button, in the given text colour when one is given.
  const auto flat = [&](const char* title, const char* name, const QColor& ink = {}) {
    auto* b = new QPushButton(QString::fromUtf8(title));
    b->setFlat(true);
    if (ink.isValid()) {
      QPalette palette = b->palette();
      palette.setColor(QPalette::ButtonText, ink);
      b->setPalette(palette);
    }
    return add(b, name);
  };
  flat("Learn more", "plain");
  flat("Import a sound", "grey", QColor(93, 93, 93));
  auto* raised = new QToolButton;
  raised->setText(QStringLiteral("Zorrun"));
  raised->setAutoRaise(true);
  add(raised, "raised");
  flat("View Details", "blue", QColor(0, 102, 204));
  auto* underlined = flat("Conditions of use", "underlined");
  QFont font = underlined->font();
  font.setUnderline(true);
  underlined->setFont(font);
  add(new QPushButton(QStringLiteral("Download")), "framed");
  add(new LinkButton(QStringLiteral("Manage Maps")), "link");
  auto* glyph = flat("\u2715", "glyph");
  glyph->setToolTip(QStringLiteral("Remove"));
  glyph->setAccessibleName(QStringLiteral("Remove"));
  page.show();
  QApplication::processEvents();
  const QStringList found = page_inspector::inspect(&page);
  const QString all = joined(found);
  for (const char* label : {"QPushButton#plain: the flat button \"Learn more\" draws its title as plain text",
                            "QPushButton#grey: the flat button", "QToolButton#raised: the flat button"})
    EXPECT_TRUE(mentions(found, QString::fromLatin1(label))) << label << "\n" << all.toStdString();
  for (const char* fine : {"#blue", "#underlined", "#framed", "#link", "#glyph"})
    EXPECT_FALSE(mentions(found, QString::fromLatin1(fine))) << all.toStdString();
}

TEST_F(PageInspectorTest, EveryControlHasANameAScreenReaderCanRead) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  const auto add = [&](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    layout->addWidget(w);
    return w;
  };
  add(new QLineEdit, "bare");
  auto* label = new QLabel(QStringLiteral("&Network name"));
  layout->addWidget(label);
  label->setBuddy(add(new QLineEdit, "labelled"));
  add(new QComboBox, "choice");
  add(new QComboBox, "namedChoice")->setAccessibleName(QStringLiteral("Country or region"));
  add(new QListWidget, "files");
  add(new QCheckBox, "tick");
  add(new QCheckBox(QStringLiteral("Start at login")), "worded");
  add(new QSlider(Qt::Horizontal), "volume");
  add(new QScrollBar(Qt::Horizontal), "scroll");
  add(new QPushButton(QStringLiteral("Save")), "save");
  page.show();
  QApplication::processEvents();
  const QStringList found = page_inspector::inspect(&page);
  const QString all = joined(found);
  for (const char* unnamed : {"QLineEdit#bare: a text field", "QComboBox#choice: a combo box",
                              "QListWidget#files: a list", "QCheckBox#tick: a check box", "QSlider#volume: a slider"})
    EXPECT_TRUE(mentions(found, QString::fromLatin1(unnamed) + QStringLiteral(" without an accessible name")))
        << unnamed << "\n"
        << all.toStdString();
  for (const char* named : {"#labelled", "#namedChoice", "#worded", "#scroll", "#save"})
    EXPECT_FALSE(mentions(found, QString::fromLatin1(named))) << all.toStdString();
}

// What a screen reader reads each widget as: a tile the user clicks must be a named button Tab
// reaches, a link a link, a gauge a progress bar, a tab or a disclosure no check box.
TEST_F(PageInspectorTest, EveryWidgetReadsAsWhatItIs) {
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  const auto add = [&](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    w->setMinimumSize(40, 20);
    layout->addWidget(w);
    return w;
  };
  add(new QWidget, "clickedPanel")->setCursor(Qt::PointingHandCursor);
  QWidget* tile = add(new QWidget, "tile");
  tile->setCursor(Qt::PointingHandCursor);
  keyboard_tile::install(tile, [] {});
  keyboard_tile::setName(tile, QStringLiteral("Forelan 245"));
  QWidget* unnamedTile = add(new QWidget, "unnamedTile");
  unnamedTile->setCursor(Qt::PointingHandCursor);
  keyboard_tile::install(unnamedTile, [] {});
  add(new LinkButton(QStringLiteral("Dodoze Support")), "link");
  add(new MultipleTypeSpaceMeter, "gauge");
  // Two checkable tool buttons side by side: a row of tabs; a lone one is a toggle.
  auto* tabs = add(new QWidget, "tabs");
  auto* tabRow = new QHBoxLayout(tabs);
  for (const char* name : {"checkableTab", "otherTab"}) {
    auto* tab = new QToolButton(tabs);
    tab->setObjectName(QString::fromLatin1(name));
    tab->setText(QString::fromLatin1(name));
    tab->setCheckable(true);
    tabRow->addWidget(tab);
  }
  // A lone toggle drawn as a button is read as a button that stays pressed, not as a check box.
  auto* toggle = static_cast<QToolButton*>(add(new QToolButton, "sortToggle"));
  toggle->setText(QStringLiteral("Sort"));
  toggle->setCheckable(true);
  auto* sortButton = static_cast<QPushButton*>(add(new QPushButton(QStringLiteral("Sort")), "sortButton"));
  sortButton->setCheckable(true);
  accessible_roles::setRole(sortButton, QAccessible::Button);
  static_cast<QToolButton*>(add(new PageTabButton, "pageTab"))->setText(QStringLiteral("General"));
  static_cast<QToolButton*>(add(new DisclosureButton, "disclosure"))->setText(QStringLiteral("Other"));
  page.show();
  QApplication::processEvents();
  const QStringList found = page_inspector::inspect(&page);
  const QString all = joined(found);
  for (const char* wrong :
       {"QWidget#clickedPanel: a screen reader reads it as a", "QWidget#unnamedTile: a tile without",
        "QToolButton#checkableTab: a screen reader reads it as a check box",
        "QToolButton#sortToggle: a screen reader reads it as a check box"})
    EXPECT_TRUE(mentions(found, QString::fromLatin1(wrong))) << wrong << "\n" << all.toStdString();
  for (const char* right : {"#tile", "#link", "#gauge", "#pageTab", "#disclosure", "#sortButton"})
    for (const char* fault : {": a screen reader reads it as", ": a tile "})
      EXPECT_FALSE(mentions(found, QString::fromLatin1(right) + QString::fromLatin1(fault))) << all.toStdString();
  EXPECT_EQ(accessible_roles::roleOf(page.findChild<QWidget*>(QStringLiteral("pageTab"))), QAccessible::PageTab);
  EXPECT_EQ(accessible_roles::roleOf(page.findChild<QWidget*>(QStringLiteral("link"))), QAccessible::Link);
  QAccessibleInterface* sort = QAccessible::queryAccessibleInterface(sortButton);
  EXPECT_EQ(sort->role(), QAccessible::Button);
  sortButton->setChecked(true);
  EXPECT_TRUE(sort->state().checkable && sort->state().checked) << "read as pressed while checked";
}

// Buttons a screen reader reads alike, several in one window, do not say what each acts on; those
// named with what they act on, a disabled or hidden one, and tiles (named by what they open) do.
TEST_F(PageInspectorTest, RepeatedButtonsSayWhatEachActsOn) {
  const struct {
    const char* what;
    QStringList names;    // one button each: its accessible name ("": its title, "Delete")
    QList<bool> offered;  // shown and enabled
    bool found;
  } cases[] = {
      {"two rows' Delete", {"", ""}, {true, true}, true},
      {"named by their networks", {"Delete: HomeNet", "Delete: Harbour"}, {true, true}, false},
      {"one named, one not", {"Delete: HomeNet", ""}, {true, true}, false},
      {"two named alike", {"Delete: HomeNet", "Delete: HomeNet"}, {true, true}, true},
      {"the second one disabled", {"", ""}, {true, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    for (int i = 0; i < c.names.size(); ++i) {
      auto* row = new QWidget(&page);
      auto* button = new QPushButton(QStringLiteral("Delete"), row);
      button->setAccessibleName(c.names.at(i));
      button->setEnabled(c.offered.at(i));
      (new QHBoxLayout(row))->addWidget(button);
      layout->addWidget(row);
    }
    page.show();
    QApplication::processEvents();
    const QStringList found = page_inspector::inspect(&page);
    EXPECT_EQ(mentions(found, QStringLiteral("buttons that a screen reader reads alike")), c.found)
        << joined(found).toStdString();
  }
}

// A dialog says what it is in its title, and in a title its title bar shows whole.
TEST_F(PageInspectorTest, ADialogSaysWhatItIsInItsTitle) {
  env.useShippedStrings();
  enum Kind { Dialog, Page, Alert };
  const struct {
    const char* title;
    Kind kind;
    const char* finding;  // null: none
    const char* message;  // an alert's
    int width = 400;      // the window's
  } cases[] = {
      {"", Dialog, "a window without a title", nullptr},
      {"Dodoze Ostrel", Dialog, "titled only \"Dodoze Ostrel\"", nullptr},
      {"Rearrange Apps", Dialog, nullptr, nullptr},
      {"", Page, nullptr, nullptr},  // a page drawn alone is no window of its own
      {"Dodoze Ostrel", Alert, "an alert titled \"Dodoze Ostrel\"", "The backup has been restored."},
      {"", Alert, "an alert titled \"\"", "The backup has been restored."},
      {"The backup has been restored.", Alert, nullptr, "The backup has been restored."},
      {"Dodoze Ostrel", Alert, "an alert without a message", ""},
      // The title bar's buttons take their room beside the title.
      {"Rearrange Apps", Dialog, nullptr, nullptr, 260},
      {"Connect Your Forelan 245 to the Computer Again", Dialog, "the desktop cuts it short", nullptr, 260},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.kind));
    std::unique_ptr<QWidget> window;
    if (c.kind == Alert) {
      auto* alert = new QMessageBox;
      alert->setText(QString::fromUtf8(c.message));
      window.reset(alert);
    } else {
      window.reset(c.kind == Dialog ? new QDialog : new QWidget);
      new QLabel(QStringLiteral("Some apps"), window.get());
    }
    window->setObjectName(QStringLiteral("window"));
    window->setWindowTitle(QString::fromUtf8(c.title));
    window->resize(c.width, 200);
    window->show();
    QApplication::processEvents();
    const QStringList found = page_inspector::inspect(window.get());
    if (c.finding) EXPECT_TRUE(mentions(found, QString::fromUtf8(c.finding))) << joined(found).toStdString();
    else EXPECT_FALSE(mentions(found, QStringLiteral("title"))) << joined(found).toStdString();
  }
}

TEST_F(PageInspectorTest, TextsThatHardlyStandOutFromTheirBackground) {
  QWidget page;
  page.setObjectName(QStringLiteral("page"));
  auto* layout = new QVBoxLayout(&page);
  const auto label = [&](const char* name, const QColor& ink, const QColor& ground) {
    auto* panel = new QWidget;
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, ink);
    panel->setPalette(palette);
    auto* text = new QLabel(QStringLiteral("Expires 12 Mar 2027"), panel);
    text->setObjectName(QString::fromLatin1(name));
    (new QVBoxLayout(panel))->addWidget(text);
    layout->addWidget(panel);
  };
  label("darkOnDark", QColor(19, 69, 97), QColor(53, 53, 53));
  label("greyOnWhite", QColor(204, 204, 204), QColor(253, 253, 253));
  label("lightOnDark", QColor(232, 232, 232), QColor(53, 53, 53));
  label("darkOnLight", QColor(36, 36, 36), QColor(253, 253, 253));
  page.show();
  QApplication::processEvents();
  const QStringList found = page_inspector::inspect(&page);
  const QString all = joined(found);
  EXPECT_TRUE(
      mentions(found, QStringLiteral("QLabel#darkOnDark: its text \"Expires 12 Mar 2027\" (#134561 on #353535)")))
      << all.toStdString();
  EXPECT_TRUE(mentions(found, QStringLiteral("QLabel#greyOnWhite"))) << all.toStdString();
  EXPECT_FALSE(mentions(found, QStringLiteral("#lightOnDark"))) << all.toStdString();
  EXPECT_FALSE(mentions(found, QStringLiteral("#darkOnLight"))) << all.toStdString();
  EXPECT_NEAR(page_inspector::contrast(Qt::black, Qt::white), 21.0, 0.01);
  EXPECT_NEAR(page_inspector::contrast(QColor(119, 119, 119), Qt::white), 4.48, 0.01);
}

// A dialog that stays open on Escape (it takes no rejection).
class StubbornDialog : public QDialog {
 public:
  void reject() override {}
};

TEST_F(PageInspectorTest, TheKeyboardWalkFindsWhatKeysCannotReach) {
  for (const bool stubborn : {false, true}) {
    SCOPED_TRACE(stubborn);
    std::unique_ptr<QDialog> window(stubborn ? new StubbornDialog : new QDialog);
    window->setWindowTitle(QStringLiteral("Rearrange Apps"));
    auto* layout = new QVBoxLayout(window.get());
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("name"));
    auto* choice = new QComboBox;
    choice->setObjectName(QStringLiteral("choice"));
    choice->addItems({QStringLiteral("Watch faces"), QStringLiteral("Widgets")});
    auto* rows = new QListWidget;
    rows->setObjectName(QStringLiteral("rows"));
    rows->addItems({QStringLiteral("Trail Timer"), QStringLiteral("Big Numbers"), QStringLiteral("Tides")});
    auto* unreachable = new QPushButton(QStringLiteral("Move Up"));
    unreachable->setObjectName(QStringLiteral("moveUp"));
    unreachable->setFocusPolicy(Qt::NoFocus);
    int clicks = 0;
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("save"));
    QObject::connect(save, &QPushButton::clicked, [&] { ++clicks; });
    for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(choice), static_cast<QWidget*>(rows),
                       static_cast<QWidget*>(unreachable), static_cast<QWidget*>(save)})
      layout->addWidget(w);
    window->show();
    QApplication::processEvents();
    const QList<QWidget*> order = keyboard_walk::tabOrder(window.get());
    EXPECT_EQ(order, (QList<QWidget*>{field, choice, rows, save}));
    const QStringList found = keyboard_walk::faults(window.get());
    const QString all = joined(found);
    EXPECT_TRUE(mentions(found, QStringLiteral("QPushButton#moveUp: Tab never reaches it"))) << all.toStdString();
    for (const char* fine : {"#name", "#choice", "#rows", "#save"})
      EXPECT_FALSE(mentions(found, QString::fromLatin1(fine))) << all.toStdString();
    EXPECT_EQ(mentions(found, QStringLiteral("Escape does not close it")), stubborn) << all.toStdString();
    EXPECT_EQ(clicks, 0) << "the walk presses nothing for good";
    EXPECT_EQ(choice->currentIndex(), 0) << "and puts every state back";
    EXPECT_TRUE(field->text().isEmpty());
  }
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

// A page drawn while a test's own strings table stands in shows text keys: no picture is saved
// and the test fails, saying so.
TEST(SnapshotTexts, APageIsNotDrawnWhileTheTextsAreTheirKeys) {
  ostrel::uitest::UiTestEnvironment env;
  env.useStrings({});
  QLabel page(QStringLiteral("Ready"));
  const QString name = QStringLiteral("drawn-with-keys");
  QFile::remove(QDir(ostrel::uitest::snapshotFolder()).filePath(name + QStringLiteral(".png")));
  QString saved;
  EXPECT_NONFATAL_FAILURE(saved = ostrel::uitest::saveSnapshot(&page, name), "drawn while the texts are their keys");
  EXPECT_TRUE(saved.isEmpty());
  EXPECT_FALSE(QFile::exists(QDir(ostrel::uitest::snapshotFolder()).filePath(name + QStringLiteral(".png"))));
  env.useShippedStrings();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&page, QStringLiteral("drawn-with-shipped-strings")).isEmpty());
}

}  // namespace

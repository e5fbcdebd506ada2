// The sign-in sheet started on a dark desktop: its page is told the dark colour scheme and its
// card is drawn dark, not white. A program of its own: the web engine takes the scheme at its
// start, once for the whole program.

#include "client/UI/SSO/SignInPages.h"
#include "client/UI/SSO/tests/SignInSheetFixture.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/tests/support/DarkPalette.h"

#include <QApplication>
#include <QColor>
#include <QPushButton>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;
using namespace signin_test;

namespace {

class SignInSheetDarkTest : public SignInSheetFixture {
 protected:
  void registerPages() override {
    QApplication::setPalette(darkPalette());
    prepareWebEngineForUser();
    registerSignInPages();
  }
  void TearDown() override {
    SignInSheetFixture::TearDown();
    QApplication::setPalette(QPalette());
  }

  // The page's answer to a script, waited for.
  static QString answerOf(QWebEngineView* web, const QString& script) {
    const auto answer = std::make_shared<QString>();
    const auto answered = std::make_shared<bool>(false);
    web->page()->runJavaScript(script, [answer, answered](const QVariant& value) {
      *answer = value.toString();
      *answered = true;
    });
    waitUntil([&] { return *answered; }, 20s);
    return *answer;
  }
};

TEST(WebPagesColourScheme, ADarkPaletteIsOneAndALightOneIsNot) {
  EXPECT_TRUE(webPagesAreDark(darkPalette()));
  QPalette light;
  light.setColor(QPalette::Window, QColor(239, 239, 239));
  light.setColor(QPalette::WindowText, Qt::black);
  EXPECT_FALSE(webPagesAreDark(light));
}

TEST_F(SignInSheetDarkTest, TheCardOfTheSignInPageIsDrawnDark) {
  auto* sheet = openStoreSheet(SSOConfig::lockedConfig(QString::fromLatin1(kRunner)));
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitUntil([&] { return formShown(sheet); }, 20s));
  auto* web = sheet->findChild<QWebEngineView*>();
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(answerOf(web, QStringLiteral("String(matchMedia('(prefers-color-scheme: dark)').matches)")).toStdString(),
            "true");
  const QString card =
      answerOf(web, QStringLiteral("getComputedStyle(document.querySelector('.card')).backgroundColor"));
  const QString text = answerOf(web, QStringLiteral("getComputedStyle(document.body).color"));
  // "rgb(r, g, b)": the card is dark and its words light.
  auto lightnessOf = [](const QString& css) {
    const QStringList parts = QString(css).remove(QLatin1String("rgb(")).remove(QLatin1Char(')')).split(u',');
    if (parts.size() < 3) return -1;
    return QColor(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt()).lightness();
  };
  EXPECT_GE(lightnessOf(card), 0) << card.toStdString();
  EXPECT_LT(lightnessOf(card), 100) << card.toStdString();
  EXPECT_GT(lightnessOf(text), 150) << text.toStdString();
  sheet->closeButton()->click();
  ASSERT_TRUE(waitUntil([&] { return endCode.has_value(); }, 20s));
}

}  // namespace

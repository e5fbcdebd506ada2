#include "client/UI/Shared/SSOConfig.h"

#include "core/Shared/Query/ServerUtil.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"

#include <QLocale>
#include <cstring>

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

// The path of the program's own style sheet on the maker's static content host.
constexpr char kDefaultCssPath[] = "ostrel/sorvik-mac-neue-1.0.min.css";

}  // namespace

SSOConfig::SSOConfig(quint64 ssoState, quint64 ssoInstructions, qint64 ticketQuantity, std::optional<QString> email,
                     bool displayOptIn, bool socialEnabled, bool optInChecked, bool showKinexaLegalTerms)
    : mSsoState(ssoState),
      mSsoInstructions(ssoInstructions),
      mTicketQuantity(ticketQuantity),
      mEmail(std::move(email)),
      mDisplayOptIn(displayOptIn),
      mSocialEnabled(socialEnabled),
      mOptInChecked(optInChecked),
      mShowKinexaLegalTerms(showKinexaLegalTerms) {}

SSOConfig::SSOConfig(quint64 ssoState, qint64 ticketCount)
    : SSOConfig(ssoState, kSsoInstructionsNone, ticketCount, std::nullopt, true, true, true, false) {}

std::shared_ptr<SSOConfig> SSOConfig::kinexaConfig(quint64 ssoState) {
  return std::make_shared<SSOConfig>(ssoState, kSsoInstructionsNone, 1, std::nullopt, true, true, true, true);
}

std::shared_ptr<SSOConfig> SSOConfig::lockedConfig(const QString& email) {
  return std::make_shared<SSOConfig>(kSsoStateSignIn, kSsoInstructionsSignIn, 1, email, true, true, true, false);
}

QString SSOConfig::generateSSOUrl(const SSOConfig& config, bool reauth) {
  const quint64 state = config.ssoState();
  return generateSSOUrl((state & kSsoStateCreateAccountShown) != 0, (state & kSsoStateOpenCreateAccount) != 0,
                        config.displayOptIn(), reauth, config.socialEnabled(), config.optInChecked(),
                        config.showKinexaLegalTerms());
}

QString SSOConfig::styleSheetUrl() {
  const QVariant value =
      platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath()).value(QStringLiteral("SsoCssUrl"));
  if (value.typeId() == QMetaType::QString && !value.toString().isEmpty()) return value.toString();
  return ServerUtil::staticCdnBaseUrl().toString() + QLatin1String(kDefaultCssPath);
}

QString SSOConfig::generateSSOUrl(bool canCreate, bool isCreating, bool displayOptIn, bool reauth, bool socialEnabled,
                                  bool /*optInChecked*/, bool showKinexaLegalTerms) {
  const QString path =
      QStringLiteral(
          "sso/embed?clientId=%1&socialEnabled=%2&locale=%3&reauth=%4&createAccountShown=%5"
          "&openCreateAccount=%6&usernameShown=false&displayNameShown=false&globalOptInShown=%7"
          "&globalOptInChecked=false&kinexaLegalTerms=%8&cssUrl=")
          .arg(QLatin1String(kSSOClientId), QLatin1String(flag(socialEnabled)), getLocale(),
               QLatin1String(flag(reauth)), QLatin1String(flag(canCreate)), QLatin1String(flag(isCreating)),
               QLatin1String(flag(displayOptIn)), QLatin1String(flag(showKinexaLegalTerms)));
  // The style sheet's address goes in as it is: it is the program's own, or the developer's
  // override.
  return ServerUtil::ssoURL().toString() + path + styleSheetUrl() + QStringLiteral("&locationPromptShown=true");
}

QString SSOConfig::generatePostBody(const std::optional<QString>& email) {
  const QString encoded = email ? encodedStringWithString(*email) : QString();
  return encoded.isEmpty() ? QString() : QStringLiteral("lockToEmailAddress=") + encoded;
}

QString SSOConfig::getLocale() {
  const QStringList languages = QLocale::system().uiLanguages();
  const QString first = languages.isEmpty() ? QString() : languages.first();
  return ServerUtil::composeLocaleForServer(first, QLocale::territoryToCode(QLocale::system().territory()));
}

QString SSOConfig::encodedStringWithString(const QString& text) {
  QString out;
  for (const char32_t c : text.toUcs4()) {
    if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || (c < 0x80 && std::strchr("-._~/?", int(c)) && c != 0)) {
      out.append(QString::fromUcs4(&c, 1));
      continue;
    }
    for (const char byte : QString::fromUcs4(&c, 1).toUtf8())
      out.append(QStringLiteral("%%1").arg(static_cast<uchar>(byte), 2, 16, QLatin1Char('0')).toUpper());
  }
  return out;
}

#pragma once
// What one showing of the maker's sign-in page asks for: the form (sign in, or create an
// account, with or without the create-account link), the header above it, how many distinct
// service tickets it must deliver, an account locked to one e-mail address and the display
// flags the sign-in service understands. It turns itself into the page's address (query keys in
// a fixed order) and into the body of the POST that loads the page.
//
// A sheet and its page keep the one configuration their opener made (shared, never copied).

#include <QString>
#include <memory>
#include <optional>

// The program's client identifier at the sign-in service; also the "appid" of signed-in
// addresses.
inline constexpr char kSSOClientId[] = "DodozeOstrelMac";

// Sign-in state bits. Callers pass 1 (sign in), 3 (create-account form without the link),
// 4 (sign in, with the create-account link) and 6 (create-account form with the link).
enum SsoState : quint64 {
  kSsoStateSignIn = 1,
  kSsoStateOpenCreateAccount = 2,
  kSsoStateCreateAccountShown = 4,
};

// The header the sheet shows above the page.
enum SsoInstructions : quint64 {
  kSsoInstructionsNone = 0,
  kSsoInstructionsSignIn = 1,
};

class SSOConfig {
 public:
  // The designated form: every value as given.
  SSOConfig(quint64 ssoState, quint64 ssoInstructions, qint64 ticketQuantity, std::optional<QString> email,
            bool displayOptIn, bool socialEnabled, bool optInChecked, bool showKinexaLegalTerms);
  // No header, opt-in box and social sign-in shown, no legal terms of the fitness service.
  explicit SSOConfig(quint64 ssoState, qint64 ticketCount = 1);
  // As above with the fitness service's legal terms.
  static std::shared_ptr<SSOConfig> kinexaConfig(quint64 ssoState);
  // Sign-in only, with the header, for the account of this address.
  static std::shared_ptr<SSOConfig> lockedConfig(const QString& email);

  quint64 ssoState() const { return mSsoState; }
  void setSsoState(quint64 state) { mSsoState = state; }
  quint64 ssoInstructions() const { return mSsoInstructions; }
  void setSsoInstructions(quint64 instructions) { mSsoInstructions = instructions; }
  qint64 ticketQuantity() const { return mTicketQuantity; }
  void setTicketQuantity(qint64 quantity) { mTicketQuantity = quantity; }
  bool displayOptIn() const { return mDisplayOptIn; }
  void setDisplayOptIn(bool value) { mDisplayOptIn = value; }
  bool socialEnabled() const { return mSocialEnabled; }
  void setSocialEnabled(bool value) { mSocialEnabled = value; }
  // Carried for callers; the page address always says "globalOptInChecked=false".
  bool optInChecked() const { return mOptInChecked; }
  void setOptInChecked(bool value) { mOptInChecked = value; }
  bool showKinexaLegalTerms() const { return mShowKinexaLegalTerms; }
  void setShowKinexaLegalTerms(bool value) { mShowKinexaLegalTerms = value; }
  const std::optional<QString>& email() const { return mEmail; }
  void setEmail(std::optional<QString> email) { mEmail = std::move(email); }

  // The page address: the sign-in service's base address and "sso/embed?..." with its thirteen
  // keys. The overrides file is read on every call for "SsoCssUrl".
  static QString generateSSOUrl(const SSOConfig& config, bool reauth);
  static QString generateSSOUrl(bool canCreate, bool isCreating, bool displayOptIn, bool reauth, bool socialEnabled,
                                bool optInChecked, bool showKinexaLegalTerms);
  // "lockToEmailAddress=<encoded address>", or empty without an address.
  static QString generatePostBody(const std::optional<QString>& email);
  // language_REGION of the user's first preferred language (en_GB, zh_CN, de_AT...).
  static QString getLocale();
  // Percent-encodes every character but letters, marks, digits and "-._~/?" (UTF-8 bytes).
  static QString encodedStringWithString(const QString& text);
  // The style sheet the page is given: the "SsoCssUrl" override, else the program's own.
  static QString styleSheetUrl();

 private:
  quint64 mSsoState;
  quint64 mSsoInstructions;
  qint64 mTicketQuantity;
  std::optional<QString> mEmail;
  bool mDisplayOptIn;
  bool mSocialEnabled;
  bool mOptInChecked;
  bool mShowKinexaLegalTerms;
};

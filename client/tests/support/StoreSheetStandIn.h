#pragma once
// The store sign-in sheet as the user interface's tests end it: a plain window behind the store
// sheet's door that keeps what it was opened with, and the store session the test gives it.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/tests/support/UiTestSupport.h"

#include <QDialog>
#include <QVariantMap>
#include <optional>

class StoreSheetStandIn : public QDialog, public StoreSignInSheet {
 public:
  explicit StoreSheetStandIn(QWidget* parent, QVariantMap arguments = {})
      : QDialog(parent), mArguments(std::move(arguments)) {
    setObjectName(QString::fromLatin1(kStoreSignInWindow));
  }

  const std::optional<ITServicesData>& result() const override { return mResult; }
  const QVariantMap& arguments() const { return mArguments; }
  // The sheet kept a session of this account.
  void signIn(const QString& customerGuid, const QString& email) {
    mResult = ITServicesData(ServicesOAuthInfo(), email, QString(), customerGuid);
  }

  // While it lives, the store sheet's door opens one of these.
  struct Registration {
    Registration() {
      ostrel::uitest::standInWindow(QString::fromLatin1(kStoreSignInWindow),
                                    [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
                                      return new StoreSheetStandIn(parent, arguments);
                                    });
    }
    ~Registration() { PageFactory::registerWindow(QString::fromLatin1(kStoreSignInWindow), nullptr); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
  };

 private:
  QVariantMap mArguments;
  std::optional<ITServicesData> mResult;
};

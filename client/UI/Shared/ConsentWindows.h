#pragma once
// The sheets that ask for a device's data consents and store the answer through the service's
// consent calls. Their texts come from the service (headline, paragraphs, links, button texts,
// version and locale) and are shown as plain text; their links open in the browser, https only.
//
//   ConsentModalWindowController   one consent, agree or decline:
//                                  1 the answer was stored (also OK after a failed store),
//                                  0 closed without storing (OK after the text failed, or the
//                                  agree button of a consent already granted)
//   MultipleConsentWindowController several consents, each with a tick box and a link; stores
//                                  them all as agreed once every box is ticked:
//                                  1 every store succeeded, 0 Cancel, no text to show, or the
//                                  last store reply failed

#include "client/UI/Util/ListenerRegistration.h"
#include "core/consent/ConsentRecords.h"
#include "platform/Error.h"

#include <QDialog>
#include <QList>
#include <QUrl>
#include <memory>

class FunctionListener;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class ServiceClient;

struct ConsentPromptPair {
  ConsentType consentType = kConsentTypeNone;
  ConsentState consentState = kConsentStateUnknown;
  bool operator==(const ConsentPromptPair&) const = default;
};

// Opens a consent link: https addresses only, in the user's browser.
void openConsentLink(const QUrl& url);
// The busy view the consent windows show while they wait for the service.
QWidget* makeConsentLoadingView(QWidget* parent);
// The frame every consent window is built in: a stack of the busy view (shown first) and the
// content view over the whole window, and the content's column with the windows' margins.
struct ConsentFrame {
  QStackedLayout* stack = nullptr;
  QWidget* loadingView = nullptr;
  QWidget* contentView = nullptr;
  QVBoxLayout* column = nullptr;
};
ConsentFrame makeConsentFrame(QWidget* window);
// A label for the service's texts: plain text, wrapped.
QLabel* makeConsentTextLabel(QWidget* parent, bool bold = false);

class ConsentModalWindowController : public QDialog {
  Q_OBJECT

 public:
  ConsentModalWindowController(quint32 unitId, ServiceClient& client, ConsentType consentType,
                               ConsentState consentState, QWidget* parent = nullptr);
  ~ConsentModalWindowController() override;

  QLabel* header() const { return mHeader; }
  QLabel* body() const { return mBody; }
  QPushButton* primaryButton() const { return mPrimaryButton; }
  QPushButton* secondaryButton() const { return mSecondaryButton; }
  QPushButton* okButton() const { return mOkButton; }
  QPushButton* link() const { return mLink; }
  bool isLoading() const;
  const QString& version() const { return mVersion; }
  const QString& localeCode() const { return mLocaleCode; }

  void primaryButtonClicked();
  void secondaryButtonClicked();
  void okButtonClicked();
  void linkClicked();

 private:
  void showContentFromResponse(const GetConsentContentResponse& response);
  void showErrorWithResponse(int code);
  void setConsent(bool consented);
  void showLoading(bool loading);

  quint32 mUnitId;
  ServiceClient& mClient;
  ConsentType mConsentType;
  ConsentState mConsentState;
  QUrl mUrl;
  QString mVersion;
  QString mLocaleCode;
  int mErrorResponse = 0;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  ConsentFrame mFrame;
  QLabel* mHeader = nullptr;
  QLabel* mBody = nullptr;
  QPushButton* mPrimaryButton = nullptr;
  QPushButton* mSecondaryButton = nullptr;
  QPushButton* mOkButton = nullptr;
  QPushButton* mLink = nullptr;
};

// One row of the multiple-consent window.
class ConsentItemTableCellView : public QWidget {
  Q_OBJECT

 public:
  ConsentItemTableCellView(const QString& headline, const QString& linkText, const QUrl& url,
                           QWidget* parent = nullptr);
  bool accepted() const { return mAccepted; }
  const QUrl& url() const { return mUrl; }
  QLabel* headline() const { return mHeadline; }
  QPushButton* link() const { return mLink; }
  QCheckBox* checkBox() const { return mCheckBox; }

 signals:
  void acceptedChanged();

 private:
  bool mAccepted = false;
  QUrl mUrl;
  QLabel* mHeadline = nullptr;
  QPushButton* mLink = nullptr;
  QCheckBox* mCheckBox = nullptr;
};

class MultipleConsentWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 64;

  MultipleConsentWindowController(quint32 unitId, ServiceClient& client, QList<ConsentPromptPair> consentPairs,
                                  QWidget* parent = nullptr);
  ~MultipleConsentWindowController() override;

  QLabel* consentTitle() const { return mConsentTitle; }
  QPushButton* continueButton() const { return mContinueButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  int numberOfRows() const { return int(mRows.size()); }
  ConsentItemTableCellView* rowAt(int row) const { return row >= 0 && row < mRows.size() ? mRows.at(row) : nullptr; }
  bool isLoading() const;
  bool checkIfAllAccepted() const;

  void continueClicked();
  void cancelClicked();

 private:
  void textArrived(const GetConsentContentResponse& response);
  void storeAnswered(const SetConsentResponse& response, const std::optional<Error>& error);
  void showLoading(bool loading);

  quint32 mUnitId;
  ServiceClient& mClient;
  QList<ConsentPromptPair> mConsentPairs;
  QList<ConsentType> mPendingConsentRequests;
  QList<ConsentItemTableCellView*> mRows;
  qint64 mNumberOfConsentsToSet = 0;
  QString mVersion;
  QString mLocaleCode;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  ConsentFrame mFrame;
  QVBoxLayout* mTable = nullptr;
  QLabel* mConsentTitle = nullptr;
  QPushButton* mContinueButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};

#pragma once
// The content of a help page for one kind of device: a header, blocks of instructions (lines of
// text and links beside a column of pictures) and an optional list of tips. A line with an
// internal address ("ostrelnav://<page>") opens another help content in place: the name goes
// through the help factory's allow-list of pages; any other name does nothing and is logged.
// Web links open in the browser (http and https only).
//
// A content may name its back destination: the content shown in its place once the ANT stick
// is connected. Contents are shared (HelpPagePtr) between the family records that hold them and
// the help page that shows one; a help page only lends them its view tree.

#include "client/UI/AddDevice/Help/DataObjects/HelpInstructionsContainer.h"

#include <QMetaType>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

class AddDeviceHelpTemplateViewController;
using HelpPagePtr = std::shared_ptr<AddDeviceHelpTemplateViewController>;
Q_DECLARE_METATYPE(HelpPagePtr)

// The in-process notification that asks the help page shown to show another content, and the
// user-info key of that content (a HelpPagePtr).
inline constexpr char kAddDeviceHelpDynamicNotification[] = "com.dodoze.vastel.client.addDeviceHelpDynamicNotification";
inline constexpr char kAddDeviceHelpDynamicViewController[] = "DodozeAddDeviceDynamicViewController";

// The prefix of internal links.
inline constexpr char kOstrelNavScheme[] = "ostrelnav://";

class AddDeviceHelpInstructionsViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaximumImageHeight = 150;

  explicit AddDeviceHelpInstructionsViewController(HelpInstructionsContainer instructions, QWidget* parent = nullptr);

  const HelpInstructionsContainer& instructions() const { return mInstructions; }
  // An image taller than 150 points is shown 150 high, its width scaled alike.
  static QSize scaledImageSize(const QSize& size);
  // Follows a line's link: an internal one posts the named content, a web one opens it.
  static void followLink(const QString& link);
  QWidget* imagesStackView() const { return mImagesStackView; }
  QWidget* instructionsStackView() const { return mInstructionsStackView; }

 private:
  HelpInstructionsContainer mInstructions;
  QWidget* mInstructionsStackView = nullptr;
  QWidget* mImagesStackView = nullptr;
};

class AddDeviceHelpTemplateViewController : public QWidget {
  Q_OBJECT

 public:
  AddDeviceHelpTemplateViewController(QList<HelpInstructionsContainer> instructions,
                                      std::optional<QList<HelpLine>> tips, QString headerText,
                                      HelpPagePtr backDestination = nullptr, QWidget* parent = nullptr);

  const QList<HelpInstructionsContainer>& helpInstructions() const { return mHelpInstructions; }
  const std::optional<QList<HelpLine>>& tips() const { return mTips; }
  const QString& headerText() const { return mHeaderText; }
  const HelpPagePtr& backDestination() const { return mBackDestination; }
  QWidget* tipsStackView() const { return mTipsStackView; }
  QWidget* horizontalLine() const { return mHorizontalLine; }
  QLabel* helpHeaderText() const { return mHelpHeaderText; }

 private:
  QList<HelpInstructionsContainer> mHelpInstructions;
  std::optional<QList<HelpLine>> mTips;
  QString mHeaderText;
  HelpPagePtr mBackDestination;
  QLabel* mHelpHeaderText = nullptr;
  QWidget* mHorizontalLine = nullptr;
  QWidget* mTipsStackView = nullptr;
};

// A help content owned by a shared pointer; it goes with its last owner.
template <class... Arguments>
HelpPagePtr makeHelpPage(Arguments&&... arguments) {
  return HelpPagePtr(new AddDeviceHelpTemplateViewController(std::forward<Arguments>(arguments)...),
                     [](AddDeviceHelpTemplateViewController* page) {
                       page->setParent(nullptr);
                       page->deleteLater();
                     });
}

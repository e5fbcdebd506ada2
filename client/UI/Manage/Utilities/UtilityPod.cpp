#include "client/UI/Manage/Utilities/UtilityPod.h"

#include "client/UI/Manage/ManageTexts.h"
#include "client/Util/Texts.h"

#include <QLabel>
#include <QVBoxLayout>

UtilityPod::UtilityPod(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(
      QStringLiteral("#%1 { background: white; border: 1px solid rgb(220, 220, 220); border-radius: 4px; }").arg(name));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(6);
  mHeader = plainLabel(this, true);
  mBody = plainLabel(this);
  layout->addWidget(mHeader);
  layout->addWidget(mBody);
  mContent = new QVBoxLayout;
  mContent->setSpacing(6);
  layout->addLayout(mContent);
}

QLabel* UtilityPod::plainLabel(QWidget* parent, bool bold) { return manage_texts::plainLabel(parent, bold); }

void UtilityPod::setTexts(const char* headerKey, const char* bodyKey) {
  mHeader->setText(text(headerKey));
  mBody->setText(bodyKey ? text(bodyKey) : QString());
  mBody->setVisible(bodyKey != nullptr);
}

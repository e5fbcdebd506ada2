#include "client/UI/Manage/Utilities/UtilityPod.h"

#include "client/UI/Manage/ManageTexts.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

PodFrame::PodFrame(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setBackgroundRole(QPalette::Base);
  setForegroundRole(QPalette::Text);
  setAutoFillBackground(true);
}

void PodFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette().color(QPalette::Mid), 1));
  painter.setBrush(palette().color(QPalette::Base));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

UtilityPod::UtilityPod(const QString& name, QWidget* parent) : PodFrame(name, parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPanel);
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

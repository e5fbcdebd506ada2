#pragma once
// One block of a help page's instructions: lines of text (each may carry a link, a web address or
// an internal "ostrelnav://<page>" address) and the names of the pictures that go with them
// (absent when the block has none). Immutable once made.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct HelpLine {
  QString text;  // already looked up in the strings table
  QString link;  // empty: a plain line
  bool hasLink() const { return !link.isEmpty(); }
  bool operator==(const HelpLine&) const = default;
};

class HelpInstructionsContainer {
 public:
  explicit HelpInstructionsContainer(QList<HelpLine> instructions, std::optional<QStringList> images = std::nullopt)
      : mInstructionStrings(std::move(instructions)), mInstructionImages(std::move(images)) {}

  const QList<HelpLine>& instructionStrings() const { return mInstructionStrings; }
  const std::optional<QStringList>& instructionImages() const { return mInstructionImages; }

 private:
  QList<HelpLine> mInstructionStrings;
  std::optional<QStringList> mInstructionImages;
};

#pragma once
// Two values kept together, set once.

#include <QVariant>

class PairContainer {
 public:
  PairContainer(QVariant firstObject, QVariant secondObject)
      : mFirstObject(std::move(firstObject)), mSecondObject(std::move(secondObject)) {}
  const QVariant& firstObject() const { return mFirstObject; }
  const QVariant& secondObject() const { return mSecondObject; }

 private:
  const QVariant mFirstObject;
  const QVariant mSecondObject;
};

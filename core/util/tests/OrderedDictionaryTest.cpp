#include "core/util/OrderedDictionary.h"

#include <QString>
#include <gtest/gtest.h>

namespace {
QStringList keys(const OrderedDictionary<QString, int>& d) {
  QStringList out;
  for (const QString& k : d) out << k;
  return out;
}
}  // namespace

TEST(OrderedDictionary, KeepsFirstInsertionOrder) {
  OrderedDictionary<QString, int> d;
  d.setObject(1, QStringLiteral("a"));
  d.setObject(2, QStringLiteral("b"));
  d.setObject(3, QStringLiteral("c"));
  d.setObject(10, QStringLiteral("a"));  // a keeps its place
  EXPECT_EQ(keys(d), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(d.allValues(), (QList<int>{10, 2, 3}));
  d.removeObjectForKey(QStringLiteral("b"));
  d.setObject(4, QStringLiteral("b"));  // removed and added again: to the end
  EXPECT_EQ(d.allKeys(), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
  d.removeObjectForKey(QStringLiteral("zzz"));
  EXPECT_EQ(d.count(), 3);
  EXPECT_EQ(d.objectForKey(QStringLiteral("c")), 3);
  EXPECT_FALSE(d.objectForKey(QStringLiteral("zzz")));
}

TEST(OrderedDictionary, PopPeekAndSort) {
  OrderedDictionary<QString, int> d;
  EXPECT_FALSE(d.pop());
  EXPECT_FALSE(d.peek());
  EXPECT_EQ(d.count(), 0);
  d.setObject(3, QStringLiteral("c"));
  d.setObject(1, QStringLiteral("a"));
  d.setObject(2, QStringLiteral("b"));
  EXPECT_EQ(d.peek(), 3);
  EXPECT_EQ(d.peek(), 3);
  EXPECT_EQ(d.count(), 3);
  d.sortKeysUsingSelector([](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(keys(d), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(d.pop(), 1);
  EXPECT_EQ(keys(d), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
  d.removeAllObjects();
  EXPECT_TRUE(d.isEmpty());
  EXPECT_TRUE(d.allKeys().isEmpty());
}

// The rows of the Wi-Fi lists: a row is a copy of its network, its security type also notifies
// the secured state and the password, the link row shows its text, and a row inside a write
// request crosses as the plain network.

#include "client/UI/Manage/AccessPointModel.h"
#include "client/tests/support/UiTestSupport.h"
#include "ipc-coder/IPCCoder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

AccessPoint homeNetwork() {
  AccessPoint point;
  point.setSsid(QStringLiteral("Home Network"));
  point.setPassword(QStringLiteral("row-pass-3"));
  point.setSecurityType(kWifiSecurityWPA2);
  point.setFavorite(true);
  point.setMacAddress(QByteArray::fromHex("02a1b2c3d4e5"));
  return point;
}

}  // namespace

TEST(AccessPointRows, ARowIsACopyWithItsOwnState) {
  ostrel::uitest::UiTestEnvironment env;
  env.useShippedStrings();
  const AccessPoint record = homeNetwork();
  AccessPointModel row(record, true);
  EXPECT_TRUE(row.isStored());
  EXPECT_FALSE(row.isNewlySaved());
  EXPECT_FALSE(row.isUndoPoint());
  EXPECT_FALSE(row.isLinkEntryModel());
  EXPECT_EQ(row.statusField(), QStringLiteral("Saved"));
  EXPECT_EQ(row.undoText(), QStringLiteral("Undo"));
  row.setPassword(QStringLiteral("changed-pass"));
  row.setIsUndoPoint(true);
  EXPECT_EQ(record.password(), QStringLiteral("row-pass-3"));
  EXPECT_EQ(row.accessPoint().password(), QStringLiteral("changed-pass"));
  // In a write request the row is the plain network with its seven fields.
  WriteWifiSettingsRequest request(7);
  request.setAccessPoints({row.accessPoint()});
  Coder coder;
  coder.encodeRecord(request);
  Decoder decoder(coder.data());
  const auto back = decoder.decodeRecord<WriteWifiSettingsRequest>();
  ASSERT_EQ(back.accessPoints().size(), 1);
  EXPECT_EQ(back.accessPoints()[0], row.accessPoint());
}

TEST(AccessPointRows, TheSecurityTypeAlsoNotifiesTheSecuredStateAndThePassword) {
  AccessPointModel row;
  EXPECT_FALSE(row.isSecured());
  QSignalSpy secured(&row, &AccessPointModel::isSecuredChanged);
  QSignalSpy password(&row, &AccessPointModel::passwordChanged);
  row.setSecurityType(kWifiSecurityWPA);
  EXPECT_TRUE(row.isSecured());
  EXPECT_EQ(secured.count(), 1);
  EXPECT_EQ(password.count(), 1);
  row.setSecurityType(kWifiSecurityWPA);  // no change, no notice
  EXPECT_EQ(secured.count(), 1);
  row.setProperty("securityType", kWifiSecurityOpen);
  EXPECT_FALSE(row.property("isSecured").toBool());
  EXPECT_EQ(password.count(), 2);
}

TEST(AccessPointRows, TheLinkRowShowsItsText) {
  ostrel::uitest::UiTestEnvironment env;
  env.useShippedStrings();
  AccessPointLinkModel link;
  EXPECT_TRUE(link.isLinkEntryModel());
  EXPECT_EQ(link.ssid(), QStringLiteral("Add a new network"));
  EXPECT_EQ(link.property("ssid").toString(), QStringLiteral("Add a new network"));
  EXPECT_EQ(link.securityType(), kWifiSecurityOpen);
  EXPECT_TRUE(link.accessPoint().macAddress().isEmpty());
}

// Byte-exact encodings of the shared wire messages and of the device setup files.

#include "BasicUnitInfo.pb.h"
#include "CustomServerError.pb.h"
#include "CustomerInfo.pb.h"
#include "FullUnitInfo.pb.h"
#include "PartnerStatusResponse.pb.h"
#include "ProductPrice.pb.h"
#include "ProductPriceRequest.pb.h"
#include "TamberOauth.pb.h"
#include "WhiteLabelCheckoutCountriesResponse.pb.h"
#include "bcl.pb.h"
#include "wifiSetup.pb.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace common = Dodoze::Cartography::Services::Interface::Proto::Common;
namespace application = Dodoze::Cartography::Services::Interface::Proto::Application;
namespace customer = Dodoze::Cartography::Services::Interface::Proto::Customer;
namespace shop = Dodoze::Cartography::Services::Interface::Proto::Shop;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += char(v);
  return out;
}

TEST(WireMessages, BasicUnitInfoWritesUnitIdsAsUnsignedVarints) {
  common::BasicUnitInfo unit;
  unit.set_unitid(3000000001LL);
  // Only field 1, key 0x08, then the five-byte varint of 3,000,000,001.
  EXPECT_EQ(unit.SerializeAsString(), bytes({0x08, 0x81, 0xBC, 0xC1, 0x96, 0x0B}));

  unit.set_unitid(4294967295LL);
  EXPECT_EQ(unit.SerializeAsString(), bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));

  unit.set_serialnumber("S1");
  unit.set_firstfix(7);
  unit.set_supportsunicode(true);
  EXPECT_EQ(unit.SerializeAsString(),
            bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x12, 0x02, 'S', '1', 0x18, 0x07, 0x20, 0x01}));
}

TEST(WireMessages, FullUnitInfoRepeatsStringsPerTagAndSkipsEmptyLists) {
  common::FullUnitInfo unit;
  unit.set_unitid(4294967295LL);
  EXPECT_EQ(unit.SerializeAsString(), bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
  unit.add_supportedcontenttypes("A");
  unit.add_supportedcontenttypes("B");
  unit.add_currentpartnumbers("P");
  EXPECT_EQ(unit.SerializeAsString(),
            bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x32, 0x01, 'A', 0x32, 0x01, 'B', 0x3A, 0x01, 'P'}));
  EXPECT_EQ(common::FullUnitInfo::descriptor()->file()->dependency(0)->name(), "bcl.proto");
}

TEST(WireMessages, CustomServerErrorParsesPartialAndRejectsGarbage) {
  application::CustomServerError error;
  ASSERT_TRUE(error.ParseFromString(bytes({0x1A, 0x03, 'B', 'a', 'd'})));
  EXPECT_FALSE(error.has_exceptiontype());
  EXPECT_FALSE(error.has_exceptionmessage());
  EXPECT_EQ(error.customservererrormessage(), "Bad");

  ASSERT_TRUE(error.ParseFromString(std::string()));
  EXPECT_FALSE(error.has_customservererrormessage());

  EXPECT_FALSE(error.ParseFromString(bytes({0x1A, 0x10, 'x'})));  // length past the end
  EXPECT_FALSE(error.ParseFromString(bytes({0x0F})));             // wire type 7 does not exist
}

TEST(WireMessages, BaseValuesUseZigzagFixedAndKeepUnknownScales) {
  bcl::TimeSpan span;
  EXPECT_EQ(span.SerializeAsString(), "");
  EXPECT_EQ(span.scale(), bcl::DAYS);
  span.set_value(-1);
  EXPECT_EQ(span.SerializeAsString(), bytes({0x08, 0x01}));
  span.set_value(1);
  EXPECT_EQ(span.SerializeAsString(), bytes({0x08, 0x02}));

  bcl::Guid guid;
  guid.set_lo(1);
  guid.set_hi(0x0102030405060708ULL);
  EXPECT_EQ(guid.SerializeAsString(), bytes({0x09, 1, 0, 0, 0, 0, 0, 0, 0, 0x11, 8, 7, 6, 5, 4, 3, 2, 1}));

  bcl::Decimal decimal;
  decimal.set_signscale(-1);
  EXPECT_EQ(decimal.SerializeAsString(), bytes({0x18, 0x01}));

  // A scale of 9 is no member: it reads as DAYS and is written back unchanged.
  bcl::DateTime date;
  ASSERT_TRUE(date.ParseFromString(bytes({0x08, 0x04, 0x10, 0x09})));
  EXPECT_FALSE(date.has_scale());
  EXPECT_EQ(date.scale(), bcl::DAYS);
  EXPECT_EQ(date.SerializeAsString(), bytes({0x08, 0x04, 0x10, 0x09}));
  EXPECT_TRUE(bcl::TimeSpanScale_IsValid(15));
  EXPECT_FALSE(bcl::TimeSpanScale_IsValid(6));
}

TEST(WireMessages, CustomerInfoAndPriceEncodings) {
  customer::CustomerInfo info;
  info.set_localecode("en_US");
  EXPECT_EQ(info.SerializeAsString(), bytes({0x12, 0x05, 'e', 'n', '_', 'U', 'S'}));

  shop::ProductPrice price;
  price.set_price(19.99);
  std::string expected = bytes({0x09});
  double value = 19.99;
  char raw[8];
  std::memcpy(raw, &value, 8);  // the platform is little-endian, as the wire is
  expected.append(raw, 8);
  EXPECT_EQ(price.SerializeAsString(), expected);

  shop::ProductPriceRequest request;
  auto* line = request.add_cartlines();
  line->set_productpartnumber("010-1");
  line->set_quantity(1);
  request.set_unitid(4294967295LL);
  const std::string encoded = request.SerializeAsString();
  EXPECT_EQ(encoded.find(char(0x1A)), std::string::npos);  // no promotion codes without a discount code
  EXPECT_EQ(encoded.substr(encoded.size() - 6), bytes({0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
}

TEST(WireMessages, PartnerAndCountryAnswers) {
  shop::PartnerStatusResponse status;
  ASSERT_TRUE(status.ParseFromString(std::string()));
  EXPECT_FALSE(status.has_partnerstatus());

  shop::WhiteLabelCheckoutCountriesResponse countries;
  ASSERT_TRUE(countries.ParseFromString(bytes({0x0A, 0x04, 0x0A, 0x02, 'D', 'E', 0x0A, 0x04, 0x12, 0x02, 'f', 'r'})));
  ASSERT_EQ(countries.countries_size(), 2);
  EXPECT_EQ(countries.countries(0).name(), "DE");
  EXPECT_EQ(countries.countries(0).locale(), "");
  EXPECT_EQ(countries.countries(1).name(), "");
  EXPECT_EQ(countries.countries(1).locale(), "fr");
}

TEST(WireMessages, WifiSetupRequiredFieldsAndEnums) {
  fitness::WifiSetupAgent agent;
  agent.set_ravik_location(fitness::STAGE);
  EXPECT_EQ(agent.SerializeAsString(), bytes({0x20, 0x03}));

  auto* ap = agent.add_stored_aps();
  ap->set_ssid("Caf\xC3\xA9");
  ap->set_security_type(fitness::WPA2);
  ap->set_password("p\xC3\xA4ss");
  ap->set_password_len(5);  // bytes, not characters
  ap->set_password_is_hex(false);
  fitness::WifiSetupAgent back;
  ASSERT_TRUE(back.ParseFromString(agent.SerializeAsString()));
  EXPECT_EQ(back.stored_aps(0).password_len(), 5);

  // A stored network without password_is_hex (field 8) makes the whole file unreadable.
  fitness::WifiSetupDevice device;
  const std::string stored = bytes({0x0A, 0x01, 'n', 0x10, 0x00, 0x38, 0x00});
  std::string file = bytes({0x12, char(stored.size())}) + stored;
  EXPECT_FALSE(device.ParseFromString(file));
  // With it, a status of 7 is no member and reads as absent.
  const std::string complete = stored + bytes({0x40, 0x00, 0x48, 0x07});
  file = bytes({0x12, char(complete.size())}) + complete;
  ASSERT_TRUE(device.ParseFromString(file));
  EXPECT_FALSE(device.stored_aps(0).has_status_type());
  // A security type outside 0..3 leaves the required field unset.
  const std::string badSecurity = bytes({0x0A, 0x01, 'n', 0x10, 0x09, 0x38, 0x00, 0x40, 0x00});
  EXPECT_FALSE(device.ParseFromString(bytes({0x12, char(badSecurity.size())}) + badSecurity));
}

TEST(WireMessages, SignInFileMessages) {
  namespace oauth = Tamber::Proto::Oauth;
  oauth::SetupDevice answer;
  ASSERT_TRUE(answer.ParseFromString(bytes({0x08, 0x01})));
  EXPECT_TRUE(answer.needs_credentials());
  ASSERT_TRUE(answer.ParseFromString(bytes({0x08, 0x00})));
  EXPECT_FALSE(answer.needs_credentials());
  EXPECT_FALSE(answer.ParseFromString(std::string()));
  ASSERT_TRUE(answer.ParseFromString(bytes({0x10, 0x05, 0x08, 0x01})));  // unknown field 2 skipped
  EXPECT_EQ(answer.GetTypeName(), "Tamber.Proto.Oauth.SetupDevice");

  oauth::Data data;
  auto* credentials = data.mutable_credentials();
  credentials->set_consumer_key("k");
  credentials->set_consumer_secret("s");
  credentials->set_oauth_token("t");
  credentials->set_oauth_secret("o");
  data.set_location(oauth::PRODUCTION);
  EXPECT_EQ(data.SerializeAsString(),
            bytes({0x0A, 0x0C, 0x0A, 0x01, 'k', 0x12, 0x01, 's', 0x1A, 0x01, 't', 0x22, 0x01, 'o', 0x10, 0x00}));
  // A location outside 0..3 is dropped, so the required field is missing.
  EXPECT_FALSE(data.ParseFromString(bytes({0x10, 0x04})));
  EXPECT_FALSE(oauth::LocationType_IsValid(4));
}

}  // namespace

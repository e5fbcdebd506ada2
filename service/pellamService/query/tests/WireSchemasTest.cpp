// The service's wire messages as bytes: golden encodings of the shop prices and the analytics
// event field, unknown enumeration values, the analytics fill rules, and the service's own
// form of ProductDetails in the program's descriptor pool.

#include "AnalyticUnitInfo.pb.h"
#include "AuthenticateLogInResponse.pb.h"
#include "ErrorInfo.pb.h"
#include "OstrelExitReason.pb.h"
#include "OstrelInstallInfo.pb.h"
#include "OstrelInstallLocation.pb.h"
#include "OstrelInterrogatorOption.pb.h"
#include "OstrelLaunchMethod.pb.h"
#include "OstrelSyncEventRequest.pb.h"
#include "OstrelUnitChangeType.pb.h"
#include "OstrelUpdateStage.pb.h"
#include "OstrelUpdateStageEndedEvent.pb.h"
#include "OstrelUpdateType.pb.h"
#include "ProductDetails.pb.h"
#include "UnitAnalyticEventRequest.pb.h"
#include "UrlDto.pb.h"
#include "core/operation/OperationTypes.h"
#include "core/util/DodozeLogs.h"
#include "core/util/NonVol.h"
#include "download-manager/DownloadManager/DownloadErrors.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/query/sync/AnalyticsEvents.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QProcess>
#include <csignal>
#include <google/protobuf/descriptor.h>
#include <gtest/gtest.h>

namespace {

namespace proto = Dodoze::Cartography::Services::Interface::Proto;
namespace an = proto::Application::Analytics;

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += char(v);
  return out;
}

TEST(WireSchemas, ShopPricesAreLittleEndianDoubles) {
  proto::Shop::ProductDetails product;
  product.set_price(19.99);
  // Field 3, wire type 1 (tag 25), then the IEEE 754 double 0x4033FD70A3D70A3D low byte first.
  EXPECT_EQ(product.SerializeAsString(), bytes({0x19, 0x3D, 0x0A, 0xD7, 0xA3, 0x70, 0xFD, 0x33, 0x40}));
  product.Clear();
  product.set_saleprice(-2.5);
  EXPECT_EQ(product.SerializeAsString(), bytes({0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}));
  product.set_sku("S");
  EXPECT_EQ(product.SerializeAsString(),
            bytes({0x12, 0x01, 'S', 0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}));
}

TEST(WireSchemas, AnalyticsEventsAndRepeatedEnumerationsOnTheWire) {
  an::UnitAnalyticEventRequest request;
  request.mutable_clientinfo()->set_component("S");
  request.mutable_unitchangedevent()->set_changetype(an::Added);
  // ClientInfo is field 1 (0x0A); the event is field 10, length-delimited (0x52), not field 2.
  EXPECT_EQ(request.SerializeAsString(), bytes({0x0A, 0x03, 0x12, 0x01, 'S', 0x52, 0x02, 0x10, 0x01}));

  an::OstrelInstallInfo install;
  install.add_interrogatoroptionsshown(an::FreeUpSpace);
  install.add_interrogatoroptionsshown(an::AddSdCard);
  EXPECT_EQ(install.SerializeAsString(), bytes({0x20, 0x01, 0x20, 0x02}));  // one tag per value, not packed

  an::OstrelUpdateStageEndedEvent empty;
  EXPECT_EQ(empty.SerializeAsString(), "");
  ASSERT_TRUE(empty.ParseFromString(""));
  EXPECT_EQ(empty.updatetype(), an::OstrelUpdateTypeUnspecified);
  EXPECT_EQ(empty.stage(), an::OstrelUpdateStageUnspecified);
  EXPECT_EQ(empty.result(), an::OstrelActionResultUnspecified);
}

TEST(WireSchemas, EnumerationsAcceptExactlyTheirValues) {
  struct Case {
    const char* name;
    bool (*isValid)(int);
    int last;
  };
  const Case cases[] = {{"exit reason", an::OstrelExitReason_IsValid, 3},
                        {"interrogator option", an::OstrelInterrogatorOption_IsValid, 3},
                        {"update stage", an::OstrelUpdateStage_IsValid, 3},
                        {"install location", an::OstrelInstallLocation_IsValid, 2},
                        {"unit change", an::OstrelUnitChangeType_IsValid, 2},
                        {"launch method", an::OstrelLaunchMethod_IsValid, 5},
                        {"update type", an::OstrelUpdateType_IsValid, 4},
                        {"action result", an::OstrelActionResult_IsValid, 4},
                        {"URL type", proto::Common::UrlType_IsValid, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int v = 0; v <= c.last; ++v) EXPECT_TRUE(c.isValid(v));
    EXPECT_FALSE(c.isValid(c.last + 1));
    EXPECT_FALSE(c.isValid(-1));
  }
}

TEST(WireSchemas, AnUnknownUrlTypeIsKeptAsAnUnknownField) {
  // Type 9, Url "u": the type stays unset and goes out again unchanged.
  const std::string wire = bytes({0x08, 0x09, 0x12, 0x01, 'u'});
  proto::Common::UrlDto url;
  ASSERT_TRUE(url.ParseFromString(wire));
  EXPECT_FALSE(url.has_type());
  EXPECT_EQ(url.type(), proto::Common::UrlTypeUnspecified);
  EXPECT_EQ(url.size(), 0);
  EXPECT_EQ(url.unknown_fields().field_count(), 1);
  EXPECT_EQ(url.SerializeAsString(), bytes({0x12, 0x01, 'u', 0x08, 0x09}));

  proto::Customer::AuthenticateLogInResponse login;
  login.set_customerid("c-1");
  login.set_displayname("Rider");
  login.set_email("rider@example.com");
  proto::Customer::AuthenticateLogInResponse back;
  ASSERT_TRUE(back.ParseFromString(login.SerializeAsString()));
  EXPECT_EQ(back.customerid(), "c-1");
  EXPECT_EQ(back.displayname(), "Rider");
  EXPECT_EQ(back.email(), "rider@example.com");
}

TEST(WireSchemas, TheServiceRegistersEverySchemaAndItsOwnProductDetails) {
  const auto* product = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(
      "Dodoze.Cartography.Services.Interface.Proto.Shop.ProductDetails");
  ASSERT_NE(product, nullptr);
  EXPECT_NE(product->FindFieldByName("Sku"), nullptr);
  EXPECT_EQ(product->FindFieldByName("ProductType"), nullptr);  // the user interface's form
  EXPECT_EQ(product->field_count(), 9);

  // Schemas that no code of the service reads or writes are registered all the same.
  for (const char* file :
       {"AuthenticateLogInRequest.proto", "AuthenticateLogInResponse.proto", "FirmwareUpdateRequest.proto",
        "FirmwareUpdateResponse.proto", "ApplicationUpdateRequest.proto", "AnalyticEventRequest.proto",
        "OstrelAnalyticEventRequest.proto", "OstrelErrorEventRequest.proto", "ConflictingProductsResponse.proto"}) {
    EXPECT_NE(google::protobuf::DescriptorPool::generated_pool()->FindFileByName(file), nullptr) << file;
  }
}

TEST(AnalyticsFill, UnitInfoIsUnsignedAndAlwaysCarriesItsTexts) {
  an::AnalyticUnitInfo info;
  analytics::fillUnitInfo(info, AnalyticDevice{4294967295u, 65535, "006-B2697-00", "290", QString()});
  EXPECT_EQ(info.unitid(), 4294967295LL);
  EXPECT_EQ(info.devicetype(), 65535);
  EXPECT_TRUE(info.has_model());
  EXPECT_FALSE(info.has_partnumber());
  // The empty model goes out as field 6 of length 0.
  const std::string wire = info.SerializeAsString();
  EXPECT_EQ(wire.substr(wire.size() - 2), bytes({0x32, 0x00}));
}

TEST(AnalyticsFill, ErrorsNestTheirCauses) {
  Error inner = Error::errorWithDomain(kPOSIXErrorDomain, ENOSPC, "No space left on device");
  Error middle(QString(), 7);  // no domain, no description
  middle.setUnderlyingError(inner);
  Error outer = Error::errorWithDomain(kDownloadManagerErrorDomain, kDownloadChecksumMismatchError, "MD5 mismatch");
  outer.setUnderlyingError(middle);

  an::ErrorInfo info;
  analytics::fillErrorInfo(info, outer);
  EXPECT_EQ(info.type(), "DownloadManagerErrorDomain_2");
  EXPECT_EQ(info.message(), "MD5 mismatch");
  ASSERT_TRUE(info.has_innererror());
  EXPECT_EQ(info.innererror().type(), "_7");
  EXPECT_FALSE(info.innererror().has_message());
  ASSERT_TRUE(info.innererror().has_innererror());
  EXPECT_EQ(info.innererror().innererror().type(), "NSPOSIXErrorDomain_28");
  EXPECT_FALSE(info.innererror().innererror().has_innererror());
  EXPECT_FALSE(info.has_stacktrace());
  EXPECT_FALSE(info.has_errortag());
}

TEST(AnalyticsFill, SyncEventsNameTheOutcomeAndTheOperation) {
  const AnalyticDevice watch{3912345678u, 2697, "006-B2697-00", "290", "Forelan 245"};
  struct Case {
    quint64 operationType;
    std::optional<Error> error;
    an::OstrelActionResult result;
    proto::Application::SyncOperationType type;
  };
  const Case cases[] = {
      {kOperationTypeSyncUpload, std::nullopt, an::Success, proto::Application::SyncUpload},
      {kOperationTypeSyncUpload, Error::errorWithDomain(kVastelErrorDomain, kVastelNoFitnessSignInError, "No sign-in"),
       an::Failure, proto::Application::SyncUpload},
      {0x400, std::nullopt, an::Success, proto::Application::SyncDownload},
  };
  for (const Case& c : cases) {
    an::OstrelSyncEventRequest event;
    analytics::fillSyncEvent(event, watch, c.operationType, c.error);
    EXPECT_EQ(event.result(), c.result);
    EXPECT_EQ(event.has_error(), bool(c.error));
    EXPECT_TRUE(event.has_operationtype());
    EXPECT_EQ(event.operationtype(), c.type);
    EXPECT_EQ(event.unitinfo().model(), "Forelan 245");
    EXPECT_FALSE(event.has_ostreluxsegment());
  }
}

TEST(ServiceProgram, StartsWithAllItsMessagesRegistered) {
  // A second message under a name already registered would stop the program before main().
  ostrel::test::Simulator simulator;  // nothing it asks at start-up leaves the machine
  simulator.writeOverrides(NonVol::overridesPath());
  QProcess service;
  service.setProcessChannelMode(QProcess::ForwardedChannels);
  service.start(ostrel::test::programPath(QStringLiteral("dodoze-ostrel-service")), {});
  ASSERT_TRUE(service.waitForStarted());
  const auto logText = [] {
    QString text;
    for (const QString& path : DodozeLogs::sortedLogsWithPrefix(QStringLiteral("Service")))
      text += QString::fromUtf8(ostrel::test::readFile(path));
    return text;
  };
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return logText().contains(QStringLiteral("has started.")); },
                                      std::chrono::seconds(30)));
  ::kill(pid_t(service.processId()), SIGTERM);
  ASSERT_TRUE(service.waitForFinished(20000));
  EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
}

}  // namespace

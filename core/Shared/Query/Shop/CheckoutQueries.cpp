#include "core/Shared/Query/Shop/CheckoutQueries.h"

#include "OptOutOfPartnerAccountRequest.pb.h"
#include "PartnerStatusRequest.pb.h"
#include "PartnerStatusResponse.pb.h"
#include "WhiteLabelCheckoutCountriesResponse.pb.h"
#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

namespace shop = Dodoze::Cartography::Services::Interface::Proto::Shop;
namespace customer = Dodoze::Cartography::Services::Interface::Proto::Customer;

QString countriesPath(std::optional<quint32> unitId) {
  QString path = QStringLiteral("/shop/countries?includeStoreInfo=false");
  if (unitId) path += QStringLiteral("&unitId=%1").arg(*unitId);
  return path;
}

bool holdsPartNumbers(const std::optional<QStringList>& partNumbers) { return partNumbers && !partNumbers->isEmpty(); }

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

// ---- countries

WlcCountriesDelegate::WlcCountriesDelegate() : TypedServerRequestDelegate(countriesPath(std::nullopt), "GET") {}

WlcCountriesDelegate::WlcCountriesDelegate(quint32 unitID) : TypedServerRequestDelegate(countriesPath(unitID), "GET") {}

WlcCountriesDelegate::WlcCountriesDelegate(std::optional<QStringList> partNumbers, quint32 unitId)
    : TypedServerRequestDelegate(holdsPartNumbers(partNumbers)
                                     ? QStringLiteral("/shop/countries/unit/%1/partNumbers").arg(unitId)
                                     : countriesPath(unitId != 0 ? std::optional<quint32>(unitId) : std::nullopt),
                                 holdsPartNumbers(partNumbers) ? "POST" : "GET"),
      mPartNumbers(holdsPartNumbers(partNumbers) ? partNumbers : std::nullopt) {}

void WlcCountriesDelegate::prepareRequest(URLRequest& request) {
  if (!mPartNumbers) return;
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  const QJsonObject body{{QStringLiteral("ApplicationName"), QStringLiteral("ostrel-mac")},
                         {QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
                         {QStringLiteral("CurrentVersion"), platform::Bundle::main().shortVersionString()},
                         {QStringLiteral("partNumbers"), QJsonArray::fromStringList(*mPartNumbers)}};
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Indented));
}

std::optional<QList<WlcCountry>> WlcCountriesDelegate::translateBody(const QByteArray& data, Error* error) {
  shop::WhiteLabelCheckoutCountriesResponse response;
  if (!query::parseProto(data, response, "WhiteLabelCheckoutCountriesResponse", error)) return std::nullopt;
  if (response.countries_size() == 0) return std::nullopt;
  QList<WlcCountry> countries;
  for (const auto& country : response.countries())
    countries.append(
        WlcCountry{answer::protoText(country.name(), u"name"), answer::protoText(country.locale(), u"locale")});
  return countries;
}

// ---- partner account

PartnerStatusDelegate::PartnerStatusDelegate(QString customerGuid)
    : TypedServerRequestDelegate(QStringLiteral("/ShopService/GetCustomerPartnerStatus"), "POST"),
      mCustomerGuid(std::move(customerGuid)) {}

std::optional<URLRequest> PartnerStatusDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"customer GUID", mCustomerGuid}}, "PartnerStatusDelegate", error)) return std::nullopt;
  return AbstractProtoDelegate::createRequest(error);
}

std::unique_ptr<google::protobuf::MessageLite> PartnerStatusDelegate::buildMessage() {
  auto message = std::make_unique<shop::PartnerStatusRequest>();
  message->set_customerguid(utf8(mCustomerGuid));
  return message;
}

std::optional<QString> PartnerStatusDelegate::translateBody(const QByteArray& data, Error* error) {
  shop::PartnerStatusResponse response;
  if (!query::parseProto(data, response, "PartnerStatusResponse", error)) return std::nullopt;
  if (!response.has_partnerstatus()) return std::nullopt;
  return answer::protoText(response.partnerstatus(), u"partnerstatus");
}

WlcOptOutOfPartnerAccountDelegate::WlcOptOutOfPartnerAccountDelegate(QString customerGuid)
    : TypedServerRequestDelegate(QStringLiteral("/ShopService/OptOutOfPartnerAccount"), "POST"),
      mCustomerGuid(std::move(customerGuid)) {}

std::optional<URLRequest> WlcOptOutOfPartnerAccountDelegate::createRequest(Error* error) {
  if (!query::requireValues({{"customer GUID", mCustomerGuid}}, "WlcOptOutOfPartnerAccountDelegate", error))
    return std::nullopt;
  return AbstractProtoDelegate::createRequest(error);
}

std::unique_ptr<google::protobuf::MessageLite> WlcOptOutOfPartnerAccountDelegate::buildMessage() {
  auto message = std::make_unique<customer::OptOutOfPartnerAccountRequest>();
  message->set_customerguid(utf8(mCustomerGuid));
  return message;
}

std::optional<bool> WlcOptOutOfPartnerAccountDelegate::translateBody(const QByteArray&, Error*) {
  DLOG_INFO("WlcOptOutOfPartnerAccountDelegate: Success");
  return true;
}

// ---- vehicle registration

std::optional<URLRequest> WlcAssociateVehicleDelegate::createRequest(Error* error) {
  const QString unit = mDevice.unitID() == 0 ? QString() : QString::number(mDevice.unitID());
  if (!query::requireValues({{"VIN", mVin}, {"device", unit}}, "WlcAssociateVehicleDelegate", error))
    return std::nullopt;
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(
      query::resolve(QStringLiteral("Lorvan/ProtobufApi/UnitService/AssociateVehicle"), ServerUtil::serverURL()));
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  const QJsonObject body{
      {QStringLiteral("ClientInfo"), ServerUtil::clientInfo()},
      {QStringLiteral("BasicUnitInfo"), ServerUtil::fullUnitInfo(UnitDescription::fromDevice(mDevice))},
      {QStringLiteral("Vin"), mVin}};
  request.setHttpBody(QJsonDocument(body).toJson(QJsonDocument::Compact));
  return request;
}

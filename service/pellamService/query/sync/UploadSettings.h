#pragma once
// The unit upload settings of the maker's web services: which of a device's data types are
// uploaded, from which folders of the device, to which upload locations, and whether the files
// are deleted from the device afterwards.
//
//   GetUnitUploadSettingsDelegate  GET "UploadConfigurationService/UnitUploadSettings/<unit>
//                                  ?clientId=Ostrel-Mac&enforceConsent=false" on the
//                                  device-services base URL, with the common client headers and
//                                  "Dodoze-Client-Guid"; no body, not signed. Its answer is a
//                                  GetUnitUploadSettingsResponse.
//
// The records are plain values read from the JSON answer. Missing booleans read as false; the
// reader checks no other types, except for the consent names and flows, which it reads with the
// type-checking accessors. A location's "Url" is replaced by the overrides property list's
// "kinexa_upload_url" when that holds a text (the list is read again for every location).

#include "DeviceFoundation/DataTypeContainer.h"
#include "service/pellamService/query/sync/SyncQuery.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class UploadSettingsRequiredConsentType {
 public:
  UploadSettingsRequiredConsentType() = default;
  // "Name": the consent type's number from the consent-type table (0 for a name it does not
  // know, or a name that is no text); "Flow": the number, 0 when it is none.
  explicit UploadSettingsRequiredConsentType(const QJsonObject& json);
  UploadSettingsRequiredConsentType(quint64 consentType, quint64 flow) : mConsentType(consentType), mFlow(flow) {}

  quint64 consentType() const { return mConsentType; }
  quint64 flow() const { return mFlow; }

 private:
  quint64 mConsentType = 0;
  quint64 mFlow = 0;
};

class UploadSettingsUploadLocation {
 public:
  UploadSettingsUploadLocation() = default;
  explicit UploadSettingsUploadLocation(const QJsonObject& json);
  UploadSettingsUploadLocation(QString url, bool requiresAuthentication, bool requiresUserConsent,
                               QList<UploadSettingsRequiredConsentType> requiredConsentTypes)
      : mUrl(std::move(url)),
        mRequiresAuthentication(requiresAuthentication),
        mRequiresUserConsent(requiresUserConsent),
        mRequiredConsentTypes(std::move(requiredConsentTypes)) {}

  const QString& url() const { return mUrl; }
  // Uploads to the location carry the device's OAuth data.
  bool requiresAuthentication() const { return mRequiresAuthentication; }
  // Uploads to the location are analytic uploads.
  bool requiresUserConsent() const { return mRequiresUserConsent; }
  const QList<UploadSettingsRequiredConsentType>& requiredConsentTypes() const { return mRequiredConsentTypes; }

  void setUrl(const QString& url) { mUrl = url; }
  void setRequiresAuthentication(bool value) { mRequiresAuthentication = value; }
  void setRequiresUserConsent(bool value) { mRequiresUserConsent = value; }
  void setRequiredConsentTypes(const QList<UploadSettingsRequiredConsentType>& types) { mRequiredConsentTypes = types; }

 private:
  QString mUrl;
  bool mRequiresAuthentication = false;
  bool mRequiresUserConsent = false;
  QList<UploadSettingsRequiredConsentType> mRequiredConsentTypes;
};

class MutableUploadSettingsDataType;

class UploadSettingsDataType {
 public:
  UploadSettingsDataType() = default;
  explicit UploadSettingsDataType(const QJsonObject& json);
  UploadSettingsDataType(QString dataTypeName, QList<UploadSettingsUploadLocation> uploadLocations,
                         QList<DeviceDataType> expectedSources, bool shouldDelete)
      : mDataTypeName(std::move(dataTypeName)),
        mUploadLocations(std::move(uploadLocations)),
        mExpectedSources(std::move(expectedSources)),
        mShouldDelete(shouldDelete) {}

  const QString& dataTypeName() const { return mDataTypeName; }
  const QList<UploadSettingsUploadLocation>& uploadLocations() const { return mUploadLocations; }
  // Source folders on the device: base name, extension and folder ("\" read as "/"); a JSON
  // null leaves the field a null text.
  const QList<DeviceDataType>& expectedSources() const { return mExpectedSources; }
  bool shouldDelete() const { return mShouldDelete; }

  MutableUploadSettingsDataType mutableCopy() const;

 protected:
  QString mDataTypeName;
  QList<UploadSettingsUploadLocation> mUploadLocations;
  QList<DeviceDataType> mExpectedSources;
  bool mShouldDelete = false;
};

class MutableUploadSettingsDataType : public UploadSettingsDataType {
 public:
  MutableUploadSettingsDataType() = default;
  explicit MutableUploadSettingsDataType(const UploadSettingsDataType& other) : UploadSettingsDataType(other) {}

  void setDataTypeName(const QString& name) { mDataTypeName = name; }
  void setUploadLocations(const QList<UploadSettingsUploadLocation>& locations) { mUploadLocations = locations; }
  void setExpectedSources(const QList<DeviceDataType>& sources) { mExpectedSources = sources; }
  void setShouldDelete(bool value) { mShouldDelete = value; }
};

class GetUnitUploadSettingsResponse {
 public:
  GetUnitUploadSettingsResponse() = default;
  // A missing "DataTypes" gives an empty list.
  explicit GetUnitUploadSettingsResponse(const QJsonObject& json);

  const QString& authenticationServiceUrl() const { return mAuthenticationServiceUrl; }
  const QList<UploadSettingsDataType>& dataTypes() const { return mDataTypes; }

 private:
  QString mAuthenticationServiceUrl;
  QList<UploadSettingsDataType> mDataTypes;
};

class GetUnitUploadSettingsDelegate : public TypedQuery<GetUnitUploadSettingsResponse> {
 public:
  explicit GetUnitUploadSettingsDelegate(quint64 unitID) : mUnitID(unitID) {}
  quint64 unitID() const { return mUnitID; }

  std::optional<URLRequest> createRequest(Error* error) override;
  // The response; nothing, with the parser's error, when the body is not JSON ("Error
  // deserializing JSON object: ..." is logged).
  std::optional<GetUnitUploadSettingsResponse> answer(const HTTPURLResponse& response, const QByteArray& data,
                                                      Error* error) override;

 private:
  quint64 mUnitID;
};

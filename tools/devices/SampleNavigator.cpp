#include "tools/devices/SampleNavigator.h"

#include "UtilLib/SafeMethods.h"

namespace sample_navigator {

QByteArray descriptionXml() {
  return QByteArrayLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<Device xmlns="http://www.dodoze.com/xmlschemas/DodozeDevice/v2"
        xmlns:dtlx="http://www.dodoze.com/xmlschemas/DataTypeLocationExtension/v1">
  <Model>
    <PartNumber>006-B3100-00</PartNumber>
    <SoftwareVersion>510</SoftwareVersion>
    <Description>Pavlin 760</Description>
  </Model>
  <Id>3923456789</Id>
  <MassStorageMode>
    <DataType>
      <Name>PreProgrammedMaps</Name>
      <File>
        <Location><Path>map</Path><BaseName>gmapprom</BaseName><FileExtension>img</FileExtension></Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>NMaps</Name>
      <File>
        <Location><Path>map</Path><FileExtension>img</FileExtension></Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>SupplementalMaps1</Name>
      <File>
        <Location><Path>map</Path><BaseName>gmapsupp1</BaseName><FileExtension>img</FileExtension></Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>ASR2</Name>
      <File>
        <Location>
          <Path>voice/asr</Path><FileExtension>img</FileExtension>
          <Extensions>
            <dtlx:DataTypeLocationExtension><dtlx:ExternalPath>voice/asr</dtlx:ExternalPath></dtlx:DataTypeLocationExtension>
          </Extensions>
        </Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>Vehicle</Name>
      <File>
        <Location><Path>Dodoze/Vehicles</Path><FileExtension>srf</FileExtension></Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>Voices</Name>
      <File>
        <Location><Path>Dodoze/Voices</Path><FileExtension>vpm</FileExtension></Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>FirmwareUpdate</Name>
      <File>
        <Location><Path>Dodoze/RemoteSW</Path><BaseName>GUPDATE</BaseName><FileExtension>GCD</FileExtension></Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
    </DataType>
    <UpdateFile>
      <PartNumber>006-B3100-00</PartNumber><Path>Dodoze/RemoteSW</Path><FileName>GUPDATE.GCD</FileName>
      <Version><Major>5</Major><Minor>10</Minor></Version><Description>System software</Description>
    </UpdateFile>
    <UpdateFile>
      <PartNumber>010-D1234-90</PartNumber><Path>map</Path><FileName>gmapprom.img</FileName>
      <Version><Major>2025</Major><Minor>10</Minor></Version><Description>City Navigator North America</Description>
    </UpdateFile>
  </MassStorageMode>
  <Extensions>
    <StorageLocationsExtension>
      <Location name="Map" umsid="SD Reader" supportedformat="FAT32" maxsize="32000000000"/>
    </StorageLocationsExtension>
  </Extensions>
</Device>
)");
}

bool writeDeviceFolder(const QString& folder) {
  return safelyWriteToFile(descriptionXml(), folder + QStringLiteral("/Dodoze/DodozeDevice.xml"), true) &&
         safelyWriteToFile(QByteArray(kMapFileSize, 'm'), folder + QLatin1Char('/') + kMapPath, true) &&
         safelyWriteToFile(QByteArrayLiteral("en:de"), folder + QLatin1Char('/') + kLanguagePackList, true);
}

QString sourceFolder(const QString& sourceDir) { return sourceDir + QStringLiteral("/tools/devices/") + kFolderName; }

}  // namespace sample_navigator

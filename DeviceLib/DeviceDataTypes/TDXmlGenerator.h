#pragma once
// Writes a device description document from what a reader learned, for devices that carry no
// description file (ANT-FS and packet-protocol devices), and for the sample device folders.

#include "DeviceLib/DeviceDataTypes/DeviceReader.h"

#include <libxml/tree.h>

// The namespaces of the maker's schemas the writer declares.
inline constexpr char kDeviceDescriptionNamespace[] = "http://www.dodoze.com/xmlschemas/DodozeDevice/v2";
inline constexpr char kDeviceDescriptionSchema[] = "http://www.dodoze.com/xmlschemas/DodozeDevicev2.xsd";
inline constexpr char kFitnessDeviceLimitsNamespace[] = "http://www.dodoze.com/xmlschemas/FitnessDeviceLimits/v1";
inline constexpr char kFitnessDeviceLimitsSchema[] = "http://www.dodoze.com/xmlschemas/FitnessDeviceLimitsv1.xsd";
inline constexpr char kDeviceExtensionsNamespace[] = "http://www.dodoze.com/xmlschemas/DeviceExtensions/v3";
inline constexpr char kActivityTrackerExtensionNamespace[] = "http://www.dodoze.com/xmlschemas/TrunnelExtension/v1";

class TDXmlGenerator {
 public:
  // The document as UTF-8 text; null when identity, data types or update files are missing.
  // `inventory` adds the packet-protocol section; `hasHRM` adds the heart-rate extension.
  static QString generateXmlFromDeviceReader(DeviceReader& reader, const DodozeModeInventory* inventory = nullptr,
                                             bool hasHRM = false);
  static bool populateDataTypes(xmlNode* element, DeviceReader& reader);
  static bool populateUpdateFiles(xmlNode* element, DeviceReader& reader);
  static void populateDodozeMode(xmlNode* root, const DodozeModeInventory& inventory);
};

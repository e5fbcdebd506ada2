#include "DeviceLib/DeviceDataTypes/TDXmlGenerator.h"

#include "DeviceLib/DeviceDataTypes/DeviceXmlDocument.h"
#include "UtilLib/SafeXML.h"

namespace {

xmlNode* addText(xmlNode* parent, const char* name, const QString& text) {
  return xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST text.toUtf8().constData());
}

xmlNode* addElement(xmlNode* parent, const char* name) { return xmlNewChild(parent, nullptr, BAD_CAST name, nullptr); }

// An element with its own default namespace.
xmlNode* addNamespacedElement(xmlNode* parent, const QString& name, const char* ns) {
  xmlNode* node = xmlNewChild(parent, nullptr, BAD_CAST name.toUtf8().constData(), nullptr);
  xmlSetNs(node, xmlNewNs(node, BAD_CAST ns, nullptr));
  return node;
}

const char* directionText(qint32 direction) {
  switch (direction) {
    case kTransferDirectionInputOutput: return "InputOutput";
    case kTransferDirectionOutput: return "OutputFromUnit";
    case kTransferDirectionInput: return "InputToUnit";
    default: return nullptr;
  }
}

}  // namespace

QString TDXmlGenerator::generateXmlFromDeviceReader(DeviceReader& reader, const DodozeModeInventory* inventory,
                                                    bool hasHRM) {
  XmlDocument document(xmlNewDoc(BAD_CAST "1.0"));
  xmlNode* device = xmlNewNode(nullptr, BAD_CAST "Device");
  xmlSetNs(device, xmlNewNs(device, BAD_CAST kDeviceDescriptionNamespace, nullptr));
  xmlNs* xsi = xmlNewNs(device, BAD_CAST "http://www.w3.org/2001/XMLSchema-instance", BAD_CAST "xsi");
  const QByteArray schemaLocation = QByteArray(kFitnessDeviceLimitsNamespace) + ' ' + kFitnessDeviceLimitsSchema + ' ' +
                                    kDeviceDescriptionNamespace + ' ' + kDeviceDescriptionSchema;
  xmlNewNsProp(device, xsi, BAD_CAST "schemaLocation", BAD_CAST schemaLocation.constData());
  xmlDocSetRootElement(document.get(), device);

  QString partNumber, version, model;
  if (!reader.getSoftwarePartNumber(&partNumber, nullptr) || !reader.getSoftwareVersion(&version, nullptr) ||
      !reader.getModel(&model, nullptr)) {
    return {};
  }
  xmlNode* modelNode = addElement(device, "Model");
  addText(modelNode, "PartNumber", partNumber);
  addText(modelNode, "SoftwareVersion", version);
  addText(modelNode, "Description", model);

  quint32 unitID = 0;
  if (!reader.getUnitID(&unitID, nullptr)) return {};
  addText(device, "Id", QString::number(unitID));

  xmlNode* massStorage = addElement(device, "MassStorageMode");
  if (!populateDataTypes(massStorage, reader) || !populateUpdateFiles(massStorage, reader)) return {};

  if (inventory) populateDodozeMode(device, *inventory);
  if (hasHRM) {
    xmlNode* extensions = addElement(device, "Extensions");
    xmlNode* trunnel =
        addNamespacedElement(extensions, QStringLiteral("TrunnelExt"), kActivityTrackerExtensionNamespace);
    addText(trunnel, "HR", QStringLiteral("T"));
  }

  return xmlDocumentText(document.get());
}

bool TDXmlGenerator::populateDataTypes(xmlNode* element, DeviceReader& reader) {
  DataTypesByName dataTypes;
  if (!reader.getSupportedDataTypes(&dataTypes, nullptr)) return false;
  for (const DataTypeContainer& container : std::as_const(dataTypes)) {
    xmlNode* dataType = addElement(element, "DataType");
    addText(dataType, "Name", container.name());
    for (const DeviceDataType& entry : container.files()) {
      xmlNode* file = xmlNewNode(nullptr, BAD_CAST "File");
      if (!entry.specID().isEmpty() || !entry.specSchema().isEmpty()) {
        xmlNode* format = addElement(file, "Specification");
        if (!entry.specID().isEmpty()) addText(format, "Identifier", entry.specID());
        if (!entry.specSchema().isEmpty()) addText(format, "Documentation", entry.specSchema());
      }
      xmlNode* location = xmlNewNode(nullptr, BAD_CAST "Location");
      if (!entry.filePath().isEmpty()) addText(location, "Path", entry.filePath());
      if (!entry.fileBase().isEmpty()) addText(location, "BaseName", entry.fileBase());
      if (!entry.fileExtension().isEmpty()) addText(location, "FileExtension", entry.fileExtension());
      if (location->children) xmlAddChild(file, location);
      else xmlFreeNode(location);
      if (const char* direction = directionText(entry.transferDirection()))
        addText(file, "TransferDirection", QString::fromLatin1(direction));
      if (file->children) xmlAddChild(dataType, file);
      else xmlFreeNode(file);
    }
    if (!container.files().isEmpty()) {
      if (const auto& extension = container.files().last().extension()) {
        xmlNode* extensions = addElement(dataType, "Extensions");
        xmlNode* limits = addNamespacedElement(extensions, extension->name(), kFitnessDeviceLimitsNamespace);
        const ExtensionItems& items = extension->items();
        for (auto it = items.cbegin(); it != items.cend(); ++it) {
          xmlNewTextChild(limits, nullptr, BAD_CAST it.key().toUtf8().constData(),
                          BAD_CAST it.value().toUtf8().constData());
        }
      }
    }
  }
  return true;
}

bool TDXmlGenerator::populateUpdateFiles(xmlNode* element, DeviceReader& reader) {
  UpdateFilesByPart updateFiles;
  if (!reader.getUpdateFiles(&updateFiles, nullptr)) return false;
  for (const QList<UpdateFile>& files : std::as_const(updateFiles)) {
    if (files.isEmpty()) continue;
    const UpdateFile& file = files.first();
    xmlNode* node = addElement(element, "UpdateFile");
    addText(node, "PartNumber", file.partNumber());
    xmlNode* version = addElement(node, "Version");
    addText(version, "Major", QString::number(file.versionMajor()));
    addText(version, "Minor", QString::number(file.versionMinor()));
    if (!file.fileDescription().isEmpty()) addText(node, "Description", file.fileDescription());
  }
  return true;
}

void TDXmlGenerator::populateDodozeMode(xmlNode* root, const DodozeModeInventory& inventory) {
  if (inventory.memoryRegions.isEmpty()) return;
  xmlNode* mode = addElement(root, "DodozeMode");
  xmlNode* protocols = addElement(mode, "Protocols");
  xmlNode* application = addElement(protocols, "Application");
  xmlNewProp(application, BAD_CAST "Id", BAD_CAST "918");
  addText(application, "DataType", QStringLiteral("918"));
  xmlNode* extensions = addElement(mode, "Extensions");
  xmlNode* extension =
      addNamespacedElement(extensions, QStringLiteral("DodozeModeExtension"), kDeviceExtensionsNamespace);
  for (const DodozeModeMemoryRegion& region : inventory.memoryRegions) {
    xmlNode* node = addElement(extension, "MemoryRegion");
    addText(node, "Id", QString::number(region.regionId));
    xmlNode* version = addElement(node, "Version");
    addText(version, "Major", QString::number(region.versionMajor));
    addText(version, "Minor", QString::number(region.versionMinor));
    if (!region.regionDescription.isEmpty()) addText(node, "Description", region.regionDescription);
    if (!region.expectedPartNumber.isEmpty()) addText(node, "ExpectedPartNumber", region.expectedPartNumber);
    if (!region.currentPartNumber.isEmpty()) addText(node, "CurrentPartNumber", region.currentPartNumber);
    const std::pair<bool, const char*> flags[] = {{region.isErased, "IsErased"},
                                                  {region.isInProgress, "IsInProgress"},
                                                  {region.isRemovable, "IsRemovable"},
                                                  {region.isRemoved, "IsRemoved"},
                                                  {region.isUserUpdateable, "IsUserUpdateable"}};
    for (const auto& [set, name] : flags) {
      if (set) addText(node, name, QStringLiteral("true"));
    }
  }
}

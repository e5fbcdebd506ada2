#include "GLO/GLO_Xslt.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Misc.h"

#include <cstring>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <mutex>
#include <new>
#include <unistd.h>

namespace {

std::mutex gProcessorMutex;
std::string gProcessor = "xsltproc";

std::string utf8(const std::wstring& text) { return glo::string(text, win::Utf8Encoding()); }

void debugLog(const std::string& text) { win::DebugServer().PrintStr(text); }

// Collects libxml2's messages for one call on this thread instead of printing them.
struct ErrorCollector {
  std::string text;
  static void collect(void* context, const xmlError* error) {
    if (error && error->message) static_cast<ErrorCollector*>(context)->text += error->message;
  }
  ErrorCollector() {
    xmlSetStructuredErrorFunc(this, reinterpret_cast<xmlStructuredErrorFunc>(&ErrorCollector::collect));
  }
  ~ErrorCollector() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
};
void silentGeneric(void*, const char*, ...) {}

// Documents that style sheets import or load never reach the network, a DTD or an entity.
xsltDocLoaderFunc gOriginalLoader = nullptr;
xmlDocPtr safeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* context, xsltLoadType type) {
  options =
      (options | XML_PARSE_NONET) & ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID);
  return gOriginalLoader(uri, dict, options, context, type);
}
void installSafeLoader() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    gOriginalLoader = xsltDocDefaultLoader;
    xsltSetLoaderFunc(safeLoader);
  });
}

bool writeAtomically(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp-" + win::CreateGUID();
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    ok = n > 0;
    done += n > 0 ? size_t(n) : 0;
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  ::unlink(temporary.c_str());
  return false;
}

int transformInProcess(const std::string& input, const std::string& output, const std::string& xsl,
                       const GLOXmlTransformer::Parameters_t* parameters) {
  installSafeLoader();
  ErrorCollector errors;
  xmlSetGenericErrorFunc(nullptr, silentGeneric);
  xsltSetGenericErrorFunc(nullptr, silentGeneric);
  const int options = XML_PARSE_NONET;  // CDATA and white space kept; no DTD, no entity substitution
  xmlDocPtr document = xmlReadFile(input.c_str(), nullptr, options);
  if (!document) {
    debugLog("GLO_XmlTransformer.transform Error reading " + input + " " + errors.text);
    errors.text.clear();
    document = xmlReadFile(input.c_str(), nullptr, options | XML_PARSE_RECOVER);
  }
  if (!document) {
    debugLog("GLO_XmlTransformer.transform Error again reading " + input + " " + errors.text);
    return GLOXmlTransformer::eReadOrTransformFailed;
  }
  struct Cleanup {
    xmlDocPtr document = nullptr;
    xsltStylesheetPtr style = nullptr;
    xsltTransformContextPtr context = nullptr;
    xsltSecurityPrefsPtr security = nullptr;
    xmlDocPtr result = nullptr;
    ~Cleanup() {
      if (result) xmlFreeDoc(result);
      if (context) xsltFreeTransformContext(context);
      if (security) xsltFreeSecurityPrefs(security);
      if (style) xsltFreeStylesheet(style);
      if (document) xmlFreeDoc(document);
    }
  } owned;
  owned.document = document;

  const auto failed = [&] {
    debugLog("GLO_XmlTransformer.transform NSXMLDocument.objectByApplyingXSLTString failed for: " + input + "\n");
    return GLOXmlTransformer::eReadOrTransformFailed;
  };
  xmlDocPtr sheet = xmlReadMemory(xsl.data(), int(xsl.size()), "tempXslt.xsl", nullptr, options);
  if (!sheet) return failed();
  owned.style = xsltParseStylesheetDoc(sheet);
  if (!owned.style) {
    xmlFreeDoc(sheet);
    return failed();
  }
  owned.security = xsltNewSecurityPrefs();
  for (const auto option :
       {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_WRITE_NETWORK, XSLT_SECPREF_READ_NETWORK})
    xsltSetSecurityPrefs(owned.security, option, xsltSecurityForbid);
  owned.context = xsltNewTransformContext(owned.style, document);
  if (!owned.context) return failed();
  owned.context->parserOptions = options;
  xsltSetCtxtSecurityPrefs(owned.security, owned.context);
  std::vector<const char*> pairs;
  if (parameters) {
    for (const auto& [name, value] : *parameters) {
      pairs.push_back(name.c_str());
      pairs.push_back(value.c_str());
    }
  }
  pairs.push_back(nullptr);
  if (xsltQuoteUserParams(owned.context, pairs.data()) != 0) return failed();
  owned.result = xsltApplyStylesheetUser(owned.style, document, nullptr, nullptr, nullptr, owned.context);
  if (!owned.result || owned.context->state != XSLT_STATE_OK) return failed();
  xmlChar* bytes = nullptr;
  int length = 0;
  if (xsltSaveResultToString(&bytes, &length, owned.result, owned.style) != 0) return failed();
  const std::string text(reinterpret_cast<const char*>(bytes ? bytes : reinterpret_cast<const xmlChar*>("")),
                         size_t(length));
  xmlFree(bytes);
  if (!writeAtomically(output, text)) {
    debugLog("GLO_XmlTransformer.transform Error writing: " + output + "\n");
    return GLOXmlTransformer::eWriteFailed;
  }
  return GLOXmlTransformer::eSuccess;
}

void mapResult(int result, const std::wstring& input, const std::wstring& output) {
  if (result == GLOXmlTransformer::eOutOfMemory) throw glo::XsltOutOfMemoryException_t(input, __FILE__, __LINE__);
  if (result == GLOXmlTransformer::eWriteFailed) throw glo::XsltException_t(output, __FILE__, __LINE__);
  if (result == GLOXmlTransformer::eReadOrTransformFailed) throw glo::XsltException_t(input, __FILE__, __LINE__);
}

// An XPath string literal of the text: xsltproc refuses a --stringparam holding both kinds of
// quotes, so such a value goes as concat() of literal pieces, split at its apostrophes.
std::string quotedLiteral(const std::string& text) {
  std::string out = "concat(";
  size_t start = 0;
  for (;;) {
    const size_t apostrophe = text.find('\'', start);
    out += "'" + text.substr(start, apostrophe == std::string::npos ? std::string::npos : apostrophe - start) + "'";
    if (apostrophe == std::string::npos) break;
    out += ", \"'\", ";
    start = apostrophe + 1;
  }
  return out + ")";
}

std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) &&
        std::isxdigit(uint8_t(text[i + 2]))) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

void GLOXmlTransformer::setProcessor(const std::string& program) {
  std::lock_guard<std::mutex> guard(gProcessorMutex);
  gProcessor = program;
}

int GLOXmlTransformer::transformXmlFile(const std::wstring& input, const std::wstring& output,
                                        const std::string& xslUtf8, const Parameters_t* parameters) {
  try {
    {
      std::string processor;
      {
        std::lock_guard<std::mutex> guard(gProcessorMutex);
        processor = gProcessor;
      }
      const win::SmartTempFile_t sheet(L"tempXslt");
      const std::string sheetPath = utf8(sheet.Path());
      if (!writeAtomically(sheetPath, xslUtf8)) throw glo::FileError_t(__FILE__, __LINE__, sheet.Path());
      std::vector<std::string> argv{processor};
      if (parameters) {
        // The last parameter enumerated comes first.
        for (auto it = parameters->rbegin(); it != parameters->rend(); ++it) {
          const bool bothQuotes =
              it->second.find('\'') != std::string::npos && it->second.find('"') != std::string::npos;
          argv.push_back(bothQuotes ? "--param" : "--stringparam");
          argv.push_back(it->first);
          argv.push_back(bothQuotes ? quotedLiteral(it->second) : it->second);
        }
      }
      // The result comes on standard output into a new file beside the output, which takes the
      // output's name on success: --nowrite forbids every file write of the processor itself.
      for (const char* option : {"--nonet", "--nowrite", "--nomkdir", "--maxdepth", "10000"}) argv.push_back(option);
      argv.push_back(sheetPath);
      argv.push_back(utf8(input));
      const std::string outputPath = utf8(output);
      const std::string partial = outputPath + ".tmp-" + win::CreateGUID();
      const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      std::optional<int> status;
      if (fd >= 0) {
        status = win::RunProcess(argv, true, fd);
        const bool closed = ::close(fd) == 0;
        if (status == 0 && closed && ::rename(partial.c_str(), outputPath.c_str()) == 0) return eSuccess;
        ::unlink(partial.c_str());
        if (status == 0) status = 11;  // the result could not be put in place
      }
      if (fd < 0) {
        glo::Blackbox().Add("\n transformXmlFile xsltproc exception: cannot create " + partial + ": " +
                            std::strerror(errno));
      } else if (status) {
        glo::Blackbox().Add("\n transformXmlFile xsltproc failed returnCode: " + std::to_string(*status));
      } else {
        glo::Blackbox().Add("\n transformXmlFile xsltproc exception: " + processor + " could not be run");
      }
    }
    const std::string details =
        "\n aInputXmlFile: " + utf8(input) + "\n aOutputFile: " + utf8(output) + "\n aXslString.length() " +
        std::to_string(glo::StringWithNString(xslUtf8, win::Utf8Encoding()).value_or(u"").size()) +
        "\naXsltParameters.size: " + std::to_string(parameters ? parameters->size() : 0);
    glo::Blackbox().Add(details);
    debugLog("GLO_XmlTransformer.transform NSTask failed for xsltproc: " + details + "\n");
    return transformInProcess(utf8(input), utf8(output), xslUtf8, parameters);
  } catch (const std::bad_alloc&) {
    return eOutOfMemory;
  } catch (...) {
    return eWriteFailed;
  }
}

namespace glo {

void TransformXmlFile(const std::wstring& input, const std::wstring& output, const std::wstring& styleSheetUrl,
                      const std::map<std::wstring, std::wstring>& parameters) {
  // Local files only: a plain path or a file URL.
  std::string location = percentDecoded(utf8(styleSheetUrl));
  const size_t scheme = location.find("://");
  if (scheme != std::string::npos) {
    if (location.compare(0, scheme, "file") != 0) throw FileError_t(__FILE__, __LINE__, styleSheetUrl);
    location = location.substr(scheme + 3);
    if (!location.empty() && location[0] != '/')
      location = location.substr(std::min(location.find('/'), location.size()));
  }
  std::string xsl;
  try {
    const std::wstring path = wstring(location, win::Utf8Encoding());
    if (!win::FileExists(path)) throw FileError_t(__FILE__, __LINE__, styleSheetUrl);
    auto in = win::CreateInputFileStream(path);
    xsl.assign(std::istreambuf_iterator<char>(*in), std::istreambuf_iterator<char>());
    if (!*in && !in->eof()) throw FileError_t(__FILE__, __LINE__, styleSheetUrl);
  } catch (const FileError_t&) {
    throw;
  }
  if (!StringWithNString(xsl, win::Utf8Encoding())) throw FileError_t(__FILE__, __LINE__, styleSheetUrl);
  GLOXmlTransformer::Parameters_t values;
  for (const auto& [name, value] : parameters) values.emplace_back(utf8(name), utf8(value));
  mapResult(GLOXmlTransformer::transformXmlFile(input, output, xsl, &values), input, output);
}

void TransformXmlFile(const std::wstring& input, const std::wstring& output,
                      const std::pair<std::wstring, std::wstring>& resource) {
  const std::string xsl = win::LoadCustomResource(resource.second);
  mapResult(GLOXmlTransformer::transformXmlFile(input, output, xsl, nullptr), input, output);
}

void TransformXmlFile(const std::wstring& file, const std::pair<std::wstring, std::wstring>& resource) {
  const win::SmartTempFile_t temporary(L"tmp");
  TransformXmlFile(file, temporary.Path(), resource);
  win::RemoveFile(file);
  win::MoveFile(temporary.Path(), file);
}

}  // namespace glo

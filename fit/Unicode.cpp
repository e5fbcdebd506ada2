#include "fit/Unicode.h"

namespace fit {

StringConversionException::~StringConversionException() = default;

std::string Unicode::Encode_BaseToUTF8(const std::wstring& text)
{
    std::string out;
    if (!ConvertStringEncoding(out, EncodingUTF8, text, EncodingUTF16))
        return {};
    return out;
}

std::wstring Unicode::Encode_UTF8ToBase(const std::string& text)
{
    std::wstring out;
    if (!ConvertStringEncoding(out, EncodingUTF16, text, EncodingUTF8))
        return {};
    return out;
}

std::string Unicode::Copy_StdToUTF8(const std::string& text) { return text; }

std::string Unicode::Copy_UTF8ToStd(const std::string& text) { return Copy_StdToUTF8(text); }

}  // namespace fit

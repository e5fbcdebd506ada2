#include "FDB/FDB_Exceptions.h"

namespace fdb {

BadStream_t::BadStream_t(const char* file, uint16_t line) : glo::Exception_t(file, line, std::wstring()) {}

UnknownSportType_t::UnknownSportType_t(const char* file, uint16_t line)
    : glo::Exception_t(file, line, std::wstring()) {}

InvalidFitData_t::InvalidFitData_t(const char* file, uint16_t line, const std::wstring& message)
    : glo::Exception_t(file, line, message) {}

UnsupportedDurationType_t::UnsupportedDurationType_t(const char* file, uint16_t line)
    : glo::Exception_t(file, line, std::wstring()) {}

UnsupportedTargetType_t::UnsupportedTargetType_t(const char* file, uint16_t line)
    : glo::Exception_t(file, line, std::wstring()) {}

UnsupportedRepeatStep_t::UnsupportedRepeatStep_t(const char* file, uint16_t line)
    : glo::Exception_t(file, line, std::wstring()) {}

}  // namespace fdb

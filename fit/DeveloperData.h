// Message and field numbers of the two messages that describe developer fields.
#pragma once

#include <cstdint>

namespace fit::devdata {

inline constexpr std::uint16_t FieldDescriptionMesgNum = 206;
inline constexpr std::uint16_t DeveloperDataIdMesgNum = 207;

// field_description
inline constexpr std::uint8_t DescDeveloperDataIndex = 0;
inline constexpr std::uint8_t DescFieldDefinitionNumber = 1;
inline constexpr std::uint8_t DescFitBaseTypeId = 2;
inline constexpr std::uint8_t DescFieldName = 3;
inline constexpr std::uint8_t DescUnits = 8;
inline constexpr std::uint8_t DescNativeFieldNum = 15;

// developer_data_id
inline constexpr std::uint8_t DevApplicationId = 1;
inline constexpr std::uint8_t DevDeveloperDataIndex = 3;
inline constexpr std::uint8_t DevApplicationVersion = 4;

}  // namespace fit::devdata

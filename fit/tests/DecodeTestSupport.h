#pragma once
// What the decoder tests share: a listener that keeps what it hears, decoding helpers and the
// texts the tests compare.

#include "FitBuilder.h"
#include "fit/Decode.h"
#include "fit/MesgBroadcaster.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fit::decode_test {

using test::FitBuilder;

inline constexpr std::uint8_t Enum = FIT_BASE_TYPE_ENUM;
inline constexpr std::uint8_t U8 = FIT_BASE_TYPE_UINT8;
inline constexpr std::uint8_t U16 = FIT_BASE_TYPE_UINT16;
inline constexpr std::uint8_t U32 = FIT_BASE_TYPE_UINT32;
inline constexpr std::uint8_t Byte = FIT_BASE_TYPE_BYTE;
inline constexpr std::uint8_t Str = FIT_BASE_TYPE_STRING;

struct Collector : MesgListener, MesgDefinitionListener, DeveloperFieldDescriptionListener {
    std::vector<Mesg> mesgs;
    std::vector<MesgDefinition> definitions;
    std::vector<std::uint8_t> descriptions;
    std::function<void(Mesg&)> onMesg;

    void OnMesg(Mesg& mesg) override
    {
        mesgs.push_back(mesg);
        if (onMesg)
            onMesg(mesg);
    }
    void OnMesgDefinition(MesgDefinition& definition) override { definitions.push_back(definition); }
    void OnDescriptionDecoded(DeveloperFieldDescription& description) override
    {
        descriptions.push_back(description.GetFieldDefinitionNumber());
    }
};

inline bool decode(const std::string& bytes, Collector& collector, Decode* decoder = nullptr)
{
    std::istringstream in(bytes);
    Decode own;
    Decode& d = decoder ? *decoder : own;
    return d.Read(&in, &collector, &collector, &collector);
}

inline std::string decodeError(const std::string& bytes, Decode* decoder = nullptr)
{
    Collector collector;
    try {
        decode(bytes, collector, decoder);
    } catch (const RuntimeException& e) {
        return e.what();
    }
    return "no error";
}

// A record definition on `local` with timestamp and heart rate.
inline FitBuilder& recordDefinition(FitBuilder& b, std::uint8_t local = 0)
{
    return b.definition(local, 20, {{253, 4, U32}, {3, 1, U8}});
}

inline FitBuilder& developerMessages(FitBuilder& b, bool idFirst = true)
{
    b.definition(14, 207, {{3, 1, U8}, {1, 16, Byte}});
    b.definition(15, 206, {{0, 1, U8}, {1, 1, U8}, {2, 1, U8}, {3, 8, Str}});
    auto id = [&] {
        b.data(14, {0});
        for (int i = 0; i < 16; ++i)
            b.bytes({i + 1});
    };
    auto desc = [&] { b.data(15, {0, 9, U16, 'c', 'a', 'd', 'e', 'n', 'c', 'e', 0}); };
    if (idFirst) {
        id();
        desc();
    } else {
        desc();
        id();
    }
    return b;
}

// The values of one message as "number=raw value" pairs, developer fields marked "d".
inline std::string describe(const Mesg& mesg)
{
    std::string text;
    for (int f = 0; f < mesg.GetNumFields(); ++f) {
        const Field& field = *mesg.GetFieldByIndex(static_cast<std::uint16_t>(f));
        text.append(std::to_string(field.GetNum())).append("=");
        text.append(std::to_string(static_cast<long long>(field.GetRawValue(0)))).append(" ");
    }
    for (const DeveloperField& field : mesg.GetDeveloperFields()) {
        text.append("d").append(std::to_string(field.GetNum())).append("=");
        text.append(std::to_string(field.GetUINT16Value(0))).append(" ");
    }
    return text;
}

// Every message of a decode as text: number, local number and every value of every field.
inline std::vector<std::string> texts(const Collector& collector)
{
    std::vector<std::string> out;
    for (const Mesg& mesg : collector.mesgs) {
        std::string text = std::to_string(mesg.GetNum()) + "/" + std::to_string(mesg.GetLocalNum()) + ":";
        for (int f = 0; f < mesg.GetNumFields(); ++f) {
            const Field& field = *mesg.GetFieldByIndex(static_cast<std::uint16_t>(f));
            text += " " + std::to_string(field.GetNum()) + "=";
            for (std::uint8_t v = 0; v < field.GetNumValues(); ++v)
                text.append(v ? "," : "").append(std::to_string(static_cast<long long>(field.GetRawValue(v))));
        }
        out.push_back(text);
    }
    return out;
}

}  // namespace fit::decode_test

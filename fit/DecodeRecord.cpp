// One data record into the current message: its fields read along the record's plan (in place
// when the message has the same layout as the record before), accumulated fields, developer
// fields, and the expansion of components into the fields they name, replayed from a recording
// when the message has a shape seen before.
#include "fit/Bytes.h"
#include "fit/Decode.h"
#include "fit/DecodeInline.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <functional>
#include <memory>

namespace fit {

using namespace decode;

namespace {

// Copies `size` bytes to `out` with each element reversed.
const std::uint8_t* reverseElements(const std::uint8_t* in, std::uint8_t size, std::size_t elementSize,
                                    std::uint8_t* out)
{
    std::copy(in, in + size, out);
    for (std::size_t e = 0; e + elementSize <= size; e += elementSize)
        std::reverse(out + e, out + e + elementSize);
    return out;
}

}  // namespace

Field& Decode::newFieldAt(const Profile::MESG* mesg, std::uint16_t index, std::uint8_t typeOverride, bool expanded)
{
    Field& field = mesg_->fields_.emplace_back();
    field.bind(mesg, index, typeOverride, expanded);
    return field;
}

inline DeveloperField& Decode::devFieldAt(std::size_t position, const DeveloperField& prototype)
{
    std::vector<DeveloperField>& fields = mesg_->devFields_;
    if (fields.data() + position == std::to_address(fields.end()))
        return fields.emplace_back(prototype);
    DeveloperField& field = fields[position];
    const DeveloperFieldDefinition& mine = field.GetDefinition();
    const DeveloperFieldDefinition& wanted = prototype.GetDefinition();
    // The same definition, down to the describing messages it shares: only the values change.
    if (!field.IsValid() || mine.GetNum() != wanted.GetNum() || mine.GetSize() != wanted.GetSize() ||
        mine.GetDeveloperDataIndex() != wanted.GetDeveloperDataIndex() || mine.GetType() != wanted.GetType() ||
        mine.GetDescription() != wanted.GetDescription() || mine.GetDeveloper() != wanted.GetDeveloper())
        field = prototype;
    return field;
}

void Decode::decodeRecord(const RecordPlan& recordPlan, const std::uint8_t* record)
{
    std::vector<Field>& fields = mesg_->fields_;
    Filled& filled = *filled_;
    filled.plan = nullptr;
    replayed_ = nullptr;
    // The count and key live in locals while small fields are read (stores into the field bytes
    // could alias members), and go back to the members around the general path. The numbers
    // stay in place: copying them whole would wait for their single-word stores to land.
    std::size_t count = fieldCount_;
    std::uint64_t key = shapeKey_;
    const FieldPlan* const plans = recordPlan.layout.fields.data();
    // Room for the fields read and a few expanded ones up front: the fields do not move one
    // growth step at a time.
    const std::size_t wanted = count + recordPlan.layout.read.size() + 4;
    if (fields.capacity() < wanted)
        fields.reserve(std::max({std::size_t{16}, wanted, 2 * fields.capacity()}));
    Field* base = fields.data();
    Field* held = std::to_address(fields.end());
    // The fields kept by their place among those read, as Filled::present (used while keyed).
    std::uint64_t present = 0;
    std::uint64_t readBit = 1;
    for (const std::uint16_t i : recordPlan.layout.read) {
        const FieldPlan& plan = plans[i];
        const std::uint64_t keyBit = std::uint64_t{1} << (i & 63);  // used while i < 63 only (keyed)
        const std::uint64_t slotBit = readBit;
        readBit <<= 1;
        if (plan.small) {
            Field* field = base + count;
            if (field == held) {
                field = &fields.emplace_back(plan.prototype);
                base = fields.data();
                held = std::to_address(fields.end());
            } else if (!field->boundTo(plan.prototype.mesg_, plan.prototype.index_, plan.prototype.typeOverride_,
                                       false)) {
                field->takeDescription(plan.prototype);  // bound as the prototype is
            }
            if (!field->onHeap_) {
                std::uint64_t value;
                std::memcpy(&value, record + plan.offset, sizeof value);  // LoadSlack bytes follow every record
                if constexpr (std::endian::native != std::endian::little)
                    value = bytes::loadLE(record + plan.offset, plan.size);
                value &= plan.mask;
                field->size_ = 0;
                field->stringCount_ = 0;
                if (plan.timestamp) {
                    timestamp_ = static_cast<std::uint32_t>(value);
                    lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & 0x1F);
                }
                const std::uint8_t num = plan.num;
                const std::uint64_t numBit = std::uint64_t{1} << (num & 63);
                std::uint64_t& numWord = fieldNums_[num >> 6];
                if (value != plan.invalid && !(numWord & numBit)) {
                    bytes::storeLE(field->inline_, 8, value);  // the bytes past the size are not values
                    field->size_ = plan.size;
                    ++count;
                    numWord |= numBit;
                    key |= keyBit;
                    present |= slotBit;
                }
                continue;
            }
        }
        fieldCount_ = count;
        const std::uint8_t* bytes = record + plan.offset;
        if (plan.reverse)
            bytes = reverseElements(bytes, plan.size, plan.reverse, fieldData_.data());
        const std::size_t before = fieldCount_;
        Field& field = fieldAt(before, plan.prototype);
        if (plan.action == FieldPlan::Store)
            field.Read(bytes, plan.size);
        if (plan.timestamp) {
            timestamp_ = field.GetUINT32Value(0);
            lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & 0x1F);
        }
        if (plan.accumulated)
            resyncAccumulator(field, static_cast<int>(before));
        // A field is kept when it holds values and its number is new to the message.
        const std::uint8_t num = field.GetNum();
        if (field.GetNumValues() > 0 && !(fieldNums_[num >> 6] & (std::uint64_t{1} << (num & 63)))) {
            keepField(num);
            key |= keyBit;
            present |= slotBit;
        }
        count = fieldCount_;
        base = fields.data();
        held = std::to_address(fields.end());
    }
    fieldCount_ = count;
    shapeKey_ = key;
    if (!recordPlan.layout.fields.empty() && recordPlan.layout.expands)
        expandMessage();
    if (fields.data() + fieldCount_ != std::to_address(fields.end()))
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(fieldCount_), fields.end());

    std::vector<DeveloperField>& devFields = mesg_->devFields_;
    if (recordPlan.layout.repeatsDevFields)
        devFields.clear();  // a later copy of a developer field replaces the earlier one
    std::size_t devCount = 0;
    for (const DevFieldPlan& plan : recordPlan.layout.devFields) {
        if (plan.skip)
            continue;
        const std::uint8_t* bytes = record + plan.offset;
        if (plan.reverse)
            bytes = reverseElements(bytes, plan.size, plan.reverse, fieldData_.data());
        if (recordPlan.layout.repeatsDevFields) {
            DeveloperField field(plan.prototype);
            field.Read(bytes, plan.size);
            mesg_->AddDeveloperField(std::move(field));
        } else {
            devFieldAt(devCount++, plan.prototype).Read(bytes, plan.size);
        }
    }
    if (!recordPlan.layout.repeatsDevFields && devFields.data() + devCount != std::to_address(devFields.end()))
        devFields.erase(devFields.begin() + static_cast<std::ptrdiff_t>(devCount), devFields.end());
    // The next record of this plan and key can be filled in place when no expansion or a replay
    // of direct steps only made this one.
    const bool expanded = !recordPlan.layout.fields.empty() && recordPlan.layout.expands;
    if (recordPlan.layout.inPlace && (!expanded || (replayed_ && replayed_->allDirect))) {
        filled.plan = &recordPlan;
        filled.key = shapeKey_;
        filled.expansion = expanded ? replayed_ : nullptr;
        filled.fields = fields.size();
        filled.devFields = devFields.size();
        filled.inlineOnly =
            std::none_of(fields.begin(), fields.end(), [](const Field& field) { return field.onHeap_; });
        filled.present = present;  // the slots are the fields read, in the same order
    }
    for (std::size_t p = 0; p < filled.placedCount; ++p)
        filled.places[filled.placed[p]] = 0;
    filled.placedCount = 0;
    const bool placed = fields.size() < 255;
    for (std::size_t f = 0; placed && f < fields.size(); ++f) {
        const std::uint8_t num = fields[f].GetNum();
        std::uint8_t& place = filled.places[num];
        if (place == 0) {
            place = static_cast<std::uint8_t>(f + 1);
            filled.placed[filled.placedCount++] = num;
        }
    }
    mesg_->changed_.places = placed ? filled.places.data() : nullptr;
    mesg_->changed_.set = false;
}

bool Decode::fillInPlace(const RecordPlan& recordPlan, std::uint8_t header, const std::uint8_t* record,
                         std::uint64_t key)
{
    const FieldPlan* const plans = recordPlan.layout.fields.data();
    Field* const fields = mesg_->fields_.data();
    std::size_t count = 0;
    if (header & 0x80) {
        advanceTimestamp(header);
        fields[count++].SetUINT32Value(timestamp_);
    }
    for (const std::uint16_t i : recordPlan.layout.read) {  // in plan order, as the fields were kept
        const FieldPlan& plan = plans[i];
        std::uint64_t value;
        std::memcpy(&value, record + plan.offset, sizeof value);
        if constexpr (std::endian::native != std::endian::little)
            value = bytes::loadLE(record + plan.offset, plan.size);
        value &= plan.mask;
        if (plan.timestamp) {
            timestamp_ = static_cast<std::uint32_t>(value);
            lastTimeOffset_ = static_cast<std::uint8_t>(timestamp_ & 0x1F);
        }
        if (!(key & (std::uint64_t{1} << i)))
            continue;
        Field& field = fields[count++];
        if (!field.onHeap_) {
            bytes::storeLE(field.inline_, 8, value);  // the bytes past the size are not values
            field.size_ = plan.size;
            field.stringCount_ = 0;
        } else {
            field.clearValues();
            field.Read(record + plan.offset, plan.size);
        }
    }
    shapeKey_ = key;
    finishInPlace(recordPlan, record, count);
    return true;
}

void Decode::finishInPlace(const RecordPlan& recordPlan, const std::uint8_t* record, std::size_t count)
{
    Field* const fields = mesg_->fields_.data();
    if (const Expansion* const expansion = filled_->expansion) {
        for (const ExpansionStep& step : expansion->steps) {
            const Field& source = fields[step.source];
            const std::uint8_t bits = step.component->bits;
            std::uint32_t value;
            if (step.wordRead && !source.onHeap_)
                value = static_cast<std::uint32_t>(bytes::loadLE(source.inline_, 8) >> step.offset) & step.bitsMask;
            else if (step.inlineRead && !source.onHeap_)
                value = static_cast<std::uint32_t>(bytes::loadLE(source.inline_ + step.byte, 8) >> step.shift) &
                        step.bitsMask;
            else
                value = source.GetBitsValue(step.offset, bits);
            if (step.accumulated >= 0)
                value = accumulator_.AccumulateAt(static_cast<std::size_t>(step.accumulated), value, bits);
            const std::uint64_t stored = divideRounded(std::uint64_t{value} * step.plan.multiplier, step.plan.shift);
            Field& target = fields[count++];
            if (!target.onHeap_) {
                bytes::storeLE(target.inline_, 8, stored & step.widthMask);
                target.size_ = step.width;
                target.stringCount_ = 0;
            } else {
                target.clearValues();
                target.storeNumber(stored, 0.0f, 0.0, 0);
            }
        }
    }
    fieldCount_ = count;
    DeveloperField* devFields = mesg_->devFields_.data();
    for (const DevFieldPlan& plan : recordPlan.layout.devFields)
        if (!plan.skip)
            (devFields++)->Read(record + plan.offset, plan.size);
}

void Decode::resyncAccumulator(const Field& field, int fieldsBefore)
{
    const std::uint8_t num = field.GetNum();
    const std::uint8_t count = field.GetNumValues();
    for (std::uint8_t i = 0; i < count; ++i) {
        double raw = field.GetRawValue(i);
        if (isFloat64Invalid(raw))
            continue;  // an invalid element leaves the running total alone
        for (int f = 0; f < fieldsBefore; ++f) {
            const Field* other = &mesg_->fields_[static_cast<std::size_t>(f)];
            const std::uint16_t components = other->GetNumComponents();
            for (std::uint16_t c = 0; c < components; ++c) {
                const Profile::FIELD_COMPONENT* component = other->GetComponent(c);
                if (component->num == num && component->accumulate)
                    raw = (raw / field.GetScale() - field.GetOffset() + component->offset) * component->scale;
            }
        }
        accumulator_.Set(mesg_->GetNum(), num, static_cast<std::uint32_t>(numeric::wrapToBits(raw)));
    }
}

void Decode::expandMessage()
{
    if (suppressComponentExpansion_)
        return;
    std::vector<Field>& fields = mesg_->fields_;
    RecordPlan& recordPlan = *plans_[localMesgIndex_];
    Expansion* known = nullptr;
    for (Expansion& expansion : recordPlan.expansions) {
        if (recordPlan.layout.keyed) {
            if (expansion.key != shapeKey_)
                continue;
            known = &expansion;
            break;
        }
        if (expansion.shape.size() != fieldCount_)
            continue;
        bool same = true;
        for (std::size_t j = 0; j < fieldCount_ && same; ++j)
            same = expansion.shape[j].first == fields[j].GetMesgEntry() &&
                   expansion.shape[j].second == fields[j].GetIndex();
        if (same) {
            known = &expansion;
            break;
        }
    }
    if (known && known->recorded && known->usable && replayExpansion(*known)) {
        replayed_ = known;
        return;
    }
    // A shape is recorded when it comes a second time: a shape met once (most of a short file's
    // messages) costs no recording.
    constexpr std::size_t MaxShapes = 4;
    if (known && !known->recorded) {
        known->recorded = true;
        recording_ = known;
    } else if (!known && recordPlan.expansions.size() < MaxShapes && fieldCount_ <= 255) {
        if (recordPlan.expansions.empty())
            recordPlan.expansions.reserve(MaxShapes);
        Expansion& expansion = recordPlan.expansions.emplace_back();
        expansion.key = shapeKey_;
        if (!recordPlan.layout.keyed)
            for (std::size_t j = 0; j < fieldCount_; ++j)
                expansion.shape.emplace_back(fields[j].GetMesgEntry(), fields[j].GetIndex());
    }
    struct StopRecording {
        Decode& decode;
        std::size_t before;
        int exceptions = std::uncaught_exceptions();
        ~StopRecording()
        {
            if (Expansion* recorded = decode.recording_) {
                // A recording cut short by an exception holds only the steps taken before it.
                if (std::uncaught_exceptions() > exceptions)
                    recorded->usable = false;
                recorded->fieldCount = decode.fieldCount_;
                recorded->allDirect = true;
                for (const ExpansionStep& step : recorded->steps)
                    recorded->allDirect = recorded->allDirect && step.direct;
                for (const ExpansionStep& step : recorded->steps)
                    if (step.source < before)
                        recorded->sourceEnds.emplace_back(
                            step.source, static_cast<std::uint16_t>(step.offset + step.component->bits));
            }
            decode.recording_ = nullptr;
        }
    } stop{*this, fieldCount_};
    // Fields appended by expansion are visited too, so their own components expand in turn.
    for (std::size_t j = 0; j < fieldCount_; ++j) {
        const Profile::FIELD* entry = fields[j].GetEntry();
        if (!entry || (entry->numComponents == 0 && entry->numSubFields == 0))
            continue;
        if (recording_ && (entry->numSubFields > 0 || j > 255))
            recording_->usable = false;
        const std::uint16_t sub =
            entry->numSubFields > 0 ? mesg_->activeSubField(entry, fieldCount_) : SUBFIELD_INDEX_MAIN_FIELD;
        const Profile::FIELD_COMPONENT* components = entry->components;
        std::uint16_t count = entry->numComponents;
        if (sub != SUBFIELD_INDEX_MAIN_FIELD) {
            components = entry->subFields[sub].components;
            count = entry->subFields[sub].numComponents;
        }
        if (count == 0)
            continue;
        // Each component adds at most one field: with room for them the fields stay in place,
        // and the containing field is read where it is unless a component writes into it.
        const std::uint8_t num = fields[j].GetNum();
        bool intoItself = false;
        for (std::uint16_t c = 0; c < count; ++c)
            intoItself = intoItself || components[c].num == num;
        if (fields.capacity() < fieldCount_ + count)
            fields.reserve(std::max(2 * fields.capacity(), fieldCount_ + count));
        if (intoItself) {
            if (recording_)
                recording_->usable = false;
            const Field containing = fields[j];
            expandComponents(containing, components, count);
        } else {
            expandComponents(fields[j], components, count);
        }
    }
}

void Decode::ExpandComponents(const Field& containingField, const Profile::FIELD_COMPONENT* components,
                              std::uint16_t numComponents)
{
    mesg_->changed();
    fieldCount_ = 0;
    fieldNums_ = {};
    for (const Field& field : mesg_->fields_)
        keepField(field.GetNum());
    expandComponents(containingField, components, numComponents);
}

void Decode::expandComponents(const Field& containingField, const Profile::FIELD_COMPONENT* components,
                              std::uint16_t numComponents)
{
    std::vector<Field>& fields = mesg_->fields_;
    const Profile::MESG* profile = mesg_->GetProfile();
    if (!profile) {
        // Nothing is expanded without a profile entry; leading unused bits are passed by alike.
        return;
    }
    const ComponentPlan* steps = componentsPlan(*profile, components, numComponents);
    std::uint16_t offset = 0;
    for (std::uint16_t i = 0; i < numComponents; ++i) {
        const Profile::FIELD_COMPONENT& component = components[i];
        const ComponentPlan& step = steps[i];
        if (step.targetIndex >= profile->numFields) {
            offset = static_cast<std::uint16_t>(offset + component.bits);
            continue;
        }
        std::int64_t whole;
        if (step.isSigned) {
            const std::int32_t bits = containingField.GetBitsSignedValue(offset, component.bits);
            if (bits == 0x7FFFFFFF) {
                if (recording_)
                    recording_->usable = false;
                return;
            }
            whole = bits;
        } else {
            std::uint32_t bits = containingField.GetBitsValue(offset, component.bits);
            if (bits == 0xFFFFFFFF) {
                if (recording_)
                    recording_->usable = false;
                return;
            }
            if (component.accumulate)
                bits = accumulator_.Accumulate(mesg_->GetNum(), component.num, bits, component.bits);
            whole = bits;
        }
        Field* existing = nullptr;
        if (fieldNums_[component.num >> 6] & (std::uint64_t{1} << (component.num & 63)))
            for (std::size_t f = 0; f < fieldCount_ && !existing; ++f)
                if (fields[f].GetNum() == component.num)
                    existing = &fields[f];
        const std::size_t targetPlace = existing ? static_cast<std::size_t>(existing - fields.data()) : fieldCount_;
        Field& target = existing ? *existing : fieldAt(fieldCount_, profile, step.targetIndex, 0xFF, true);
        if (recording_) {
            // A replay reads the same bits at the same places; the message's values do not
            // change which steps are taken as long as no value can read as invalid.
            const Profile::FIELD& entry = profile->fields[step.targetIndex];
            const std::less<const Field*> before;
            const bool inMessage =
                !before(&containingField, fields.data()) && before(&containingField, fields.data() + fieldCount_);
            const std::size_t source = inMessage ? static_cast<std::size_t>(&containingField - fields.data()) : 0;
            if (!inMessage || source > 255 || targetPlace > 255 || component.bits >= 31 || entry.numSubFields > 0 ||
                !integerBaseType(target.ownType()))
                recording_->usable = false;
            else {
                ExpansionStep& recorded = recording_->steps.emplace_back(
                    ExpansionStep{&component, step, offset, static_cast<std::uint8_t>(source),
                                  static_cast<std::uint8_t>(targetPlace), existing != nullptr});
                recorded.direct = !existing && !step.isSigned && step.divisor != 0;
                recorded.width = baseTypeSize(target.ownType());
                recorded.widthMask =
                    recorded.width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * recorded.width)) - 1;
                recorded.bitsMask = static_cast<std::uint32_t>((std::uint64_t{1} << component.bits) - 1);
                recorded.byte = static_cast<std::uint8_t>(offset / 8u);
                recorded.shift = static_cast<std::uint8_t>(offset % 8u);
                recorded.inlineRead = std::size_t{recorded.byte} + 8 <= FieldBase::InlineBytes;
                recorded.wordRead = offset + component.bits <= 64;
                if (recorded.direct && component.accumulate)
                    recorded.accumulated =
                        static_cast<std::int32_t>(accumulator_.Place(mesg_->GetNum(), component.num));
            }
        }
        storeComponent(target, existing ? existing->GetNumValues() : 0, component, step, whole);
        if (!existing)
            keepField(component.num);
        offset = static_cast<std::uint16_t>(offset + component.bits);
    }
}

void Decode::storeComponent(Field& target, std::uint8_t index, const Profile::FIELD_COMPONENT& component,
                            const ComponentPlan& step, std::int64_t whole)
{
    if (step.divisor != 0 && integerBaseType(target.ownType())) {
        // The rounded value is a whole number: it is stored as one without the floating-point steps.
        const bool negative = whole < 0;
        const std::uint64_t scaled =
            (negative ? 0 - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole)) * step.multiplier;
        const std::uint64_t quotient = divideRounded(scaled, step.shift);
        target.storeNumber(negative ? 0 - quotient : quotient, 0.0f, 0.0, index);
        return;
    }
    const Profile::FIELD& entry = mesg_->GetProfile()->fields[step.targetIndex];
    const Profile::SUBFIELD* targetSub =
        entry.numSubFields > 0 ? mesg_->activeSubFieldEntry(&entry, fieldCount_) : nullptr;
    const double value = static_cast<double>(whole);
    double stored;
    if (entry.numComponents == 1) {
        const Profile::FIELD_COMPONENT& own = entry.components[0];
        stored = (value / component.scale - component.offset + own.offset) * own.scale;
    } else {
        const double targetOffset = targetSub ? targetSub->offset : entry.offset;
        const double targetScale = targetSub ? targetSub->scale : entry.scale;
        stored = (value / component.scale - component.offset + targetOffset) * targetScale;
    }
    target.AddRawValue(stored, index);
}

bool Decode::replayExpansion(const Expansion& expansion)
{
    std::vector<Field>& fields = mesg_->fields_;
    // Every component read from a field of the record must lie inside it; fields added by the
    // expansion have the sizes of their types.
    for (const auto& [source, end] : expansion.sourceEnds)
        if (end > std::size_t{fields[source].GetSize()} * 8)
            return false;
    fields.reserve(expansion.fieldCount);
    const Profile::MESG* profile = mesg_->GetProfile();
    Field* const base = fields.data();  // no step adds past the reserved fields
    for (const ExpansionStep& step : expansion.steps) {
        const Profile::FIELD_COMPONENT& component = *step.component;
        const Field& source = base[step.source];
        if (step.direct) {
            // The bits lie inside the source (checked above), below 31 of them.
            std::uint32_t bits;
            if (step.wordRead && !source.onHeap_)
                bits = static_cast<std::uint32_t>(bytes::loadLE(source.inline_, 8) >> step.offset) & step.bitsMask;
            else if (step.inlineRead && !source.onHeap_)
                bits = static_cast<std::uint32_t>(bytes::loadLE(source.inline_ + step.byte, 8) >> step.shift) &
                       step.bitsMask;
            else
                bits = source.GetBitsValue(step.offset, component.bits);
            if (step.accumulated >= 0)
                bits = accumulator_.AccumulateAt(static_cast<std::size_t>(step.accumulated), bits, component.bits);
            const std::uint64_t stored = divideRounded(std::uint64_t{bits} * step.plan.multiplier, step.plan.shift);
            Field* target = base + fieldCount_;
            if (target == std::to_address(fields.end()))
                target = &newFieldAt(profile, step.plan.targetIndex, 0xFF, true);
            else if (!target->boundTo(profile, step.plan.targetIndex, 0xFF, true))
                target->bind(profile, step.plan.targetIndex, 0xFF, true);
            target->stringCount_ = 0;
            if (!target->onHeap_) {
                // The element keeps the low `width` bytes; the bytes past the size are not values.
                bytes::storeLE(target->inline_, 8, stored & step.widthMask);
                target->size_ = step.width;
            } else {
                target->size_ = 0;
                target->storeNumber(stored, 0.0f, 0.0, 0);
            }
            keepField(component.num);
            continue;
        }
        std::int64_t whole;
        if (step.plan.isSigned) {
            whole = source.GetBitsSignedValue(step.offset, component.bits);
        } else {
            std::uint32_t bits = source.GetBitsValue(step.offset, component.bits);
            if (component.accumulate)
                bits = accumulator_.Accumulate(mesg_->GetNum(), component.num, bits, component.bits);
            whole = bits;
        }
        if (step.append) {
            Field& target = fields[step.target];
            storeComponent(target, target.GetNumValues(), component, step.plan, whole);
        } else {
            storeComponent(fieldAt(fieldCount_, profile, step.plan.targetIndex, 0xFF, true), 0, component, step.plan,
                           whole);
            keepField(component.num);
        }
    }
    return true;
}

}  // namespace fit

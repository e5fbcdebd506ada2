#!/usr/bin/env python3
"""Generates the FIT profile tables, typed message classes, typed listeners and the message
broadcaster from profile.csv (one row per message, field, subfield and component).

    generate.py --list            print the generated file names (relative to the output dir)
    generate.py CSV OUTDIR        write the generated files into OUTDIR (unchanged files are kept)
"""
import csv
import os
import sys

EXPECTED = {'message': 295, 'field': 3922, 'subfield': 202, 'component': 502, 'map': 255}
HIGHEST_TYPED_NUM = 313
TABLE_CHUNKS = 4

BASE_TYPES = {
    'enum': (0x00, 'std::uint8_t', 'ENUM'),
    'sint8': (0x01, 'std::int8_t', 'SINT8'),
    'uint8': (0x02, 'std::uint8_t', 'UINT8'),
    'sint16': (0x83, 'std::int16_t', 'SINT16'),
    'uint16': (0x84, 'std::uint16_t', 'UINT16'),
    'sint32': (0x85, 'std::int32_t', 'SINT32'),
    'uint32': (0x86, 'std::uint32_t', 'UINT32'),
    'string': (0x07, 'std::wstring', 'STRING'),
    'float32': (0x88, 'float', 'FLOAT32'),
    'float64': (0x89, 'double', 'FLOAT64'),
    'uint8z': (0x0A, 'std::uint8_t', 'UINT8Z'),
    'uint16z': (0x8B, 'std::uint16_t', 'UINT16Z'),
    'uint32z': (0x8C, 'std::uint32_t', 'UINT32Z'),
    'byte': (0x0D, 'std::uint8_t', 'BYTE'),
    'sint64': (0x8E, 'std::int64_t', 'SINT64'),
    'uint64': (0x8F, 'std::uint64_t', 'UINT64'),
    'uint64z': (0x90, 'std::uint64_t', 'UINT64Z'),
}

# The messages that carry an event, and their fields read through the MesgWithEvent interface.
MESGS_WITH_EVENT = {'activity', 'session', 'lap', 'length', 'event', 'segment_lap'}
RECORD_MESG = 'record'


def fail(message):
    sys.exit('generate.py: ' + message)


def upper_camel(name):
    return ''.join(word[:1].upper() + word[1:] for word in name.split('_'))


def lower_camel(name):
    text = upper_camel(name)
    return text[:1].lower() + text[1:]


def cpp_string(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def cpp_double(text, default):
    text = text.strip() or default
    float(text)  # must parse
    return text if any(c in text for c in '.eE') else text + '.0'


class Component:
    def __init__(self, row):
        self.target = 255 if row['name'] == '' and row['number'] == '255' else int(row['number'])
        self.bits = int(row['bits'])
        self.scale = cpp_double(row['scale'], '1')
        self.offset = cpp_double(row['offset'], '0')
        self.accumulate = 1 if row['accumulated'] == 'yes' else 0


class SubField:
    def __init__(self, row):
        self.name = row['name']
        self.base_type = row['base_type']
        self.scale = cpp_double(row['scale'], '1')
        self.offset = cpp_double(row['offset'], '0')
        self.units = row['units']
        self.ref_num = int(row['ref_number']) if row['ref_number'] else None
        self.ref_values = [int(v) for v in row['ref_values'].split()]
        self.components = []


class Field:
    def __init__(self, row):
        self.position = int(row['position'])
        self.num = int(row['number'])
        self.name = row['name']
        self.base_type = row['base_type']
        self.scale = cpp_double(row['scale'], '1')
        self.offset = cpp_double(row['offset'], '0')
        self.units = row['units']
        self.profile_type = int(row['profile_type'])
        self.accumulated = 1 if row['accumulated'] == 'yes' else 0
        self.components = []
        self.subfields = []


class Message:
    def __init__(self, row):
        self.name = row['message']
        self.num = int(row['number'])
        self.index = int(row['position'])
        self.fields = []

    @property
    def class_name(self):
        return upper_camel(self.name) + 'Mesg'


def load(path):
    messages = []
    by_name = {}
    counts = dict.fromkeys(EXPECTED, 0)
    with open(path, newline='', encoding='utf-8') as f:
        for row in csv.DictReader(f):
            kind = row['kind']
            if kind not in counts:
                fail('unknown row kind %r' % kind)
            counts[kind] += 1
            if kind == 'message':
                mesg = Message(row)
                if mesg.name in by_name:
                    fail('duplicate message ' + mesg.name)
                by_name[mesg.name] = mesg
                messages.append(mesg)
                continue
            mesg = by_name.get(row['message'])
            if mesg is None:
                fail('row before its message: %r' % row)
            if kind == 'field':
                field = Field(row)
                if field.position != len(mesg.fields):
                    fail('field %s.%s out of order' % (mesg.name, field.name))
                mesg.fields.append(field)
                continue
            owner = next((f for f in mesg.fields if f.name == row['field']), None)
            if owner is None:
                fail('no field %s.%s' % (mesg.name, row['field']))
            if kind == 'subfield':
                sub = SubField(row)
                if int(row['position']) != len(owner.subfields):
                    fail('subfield %s out of order' % sub.name)
                counts['map'] += len(sub.ref_values)
                owner.subfields.append(sub)
            else:
                target = owner
                if row['subfield']:
                    target = next((s for s in owner.subfields if s.name == row['subfield']), None)
                    if target is None:
                        fail('no subfield %s' % row['subfield'])
                if int(row['position']) != len(target.components):
                    fail('component of %s.%s out of order' % (mesg.name, owner.name))
                target.components.append(Component(row))
    for kind, expected in EXPECTED.items():
        if counts[kind] != expected:
            fail('expected %d %s rows, found %d' % (expected, kind, counts[kind]))
    if [m.index for m in messages] != list(range(len(messages))):
        fail('messages are not in profile index order')
    if messages[-1].name != 'pad' or messages[-1].num != 105 or messages[-1].fields:
        fail('the last entry must be the pad entry')
    nums = [m.num for m in messages]
    if len(set(nums)) != len(nums):
        fail('duplicate message numbers')
    record = by_name[RECORD_MESG]
    ts = record.fields[0]
    if (record.num, ts.num, ts.base_type, ts.units, ts.scale, ts.offset) != (20, 253, 'uint32', 's', '1.0', '0.0'):
        fail('the record message must start with its uint32 timestamp field')
    for mesg in messages:
        names = [upper_camel(f.name) for f in mesg.fields]
        names += [upper_camel(s.name) for f in mesg.fields for s in f.subfields]
        if len(set(names)) != len(names):
            fail('accessor names collide in ' + mesg.name)
    return messages


def array_names(messages):
    """Static array names after their owners; clashes get a numeric suffix."""
    used = set()

    def unique(name):
        candidate, n = name, 2
        while candidate in used:
            candidate, n = '%s%d' % (name, n), n + 1
        used.add(candidate)
        return candidate

    for mesg in messages:
        base = lower_camel(mesg.name)
        mesg.fields_array = unique(base + 'Fields') if mesg.fields else None
        for field in mesg.fields:
            fbase = base + upper_camel(field.name)
            field.subfields_array = unique(fbase + 'SubFields') if field.subfields else None
            field.components_array = unique(fbase + 'Components') if field.components else None
            for sub in field.subfields:
                sbase = fbase + upper_camel(sub.name)
                sub.components_array = unique(sbase + 'Components') if sub.components else None
                sub.maps_array = unique(sbase + 'Maps') if sub.ref_values else None


def components_def(name, comps):
    rows = ',\n'.join('    {%s, %s, %d, %d, %d}' % (c.scale, c.offset, c.target, c.bits, c.accumulate)
                      for c in comps)
    return 'constinit const Profile::FIELD_COMPONENT %s[] = {\n%s,\n};\n' % (name, rows)


def table_chunk(messages):
    out = ['// Generated by fit/profile/generate.py from fit/profile/profile.csv. Do not edit.',
           '#include "fit/Profile.h"', '', 'namespace fit::profile_data {', '']
    for mesg in messages:
        if not mesg.fields:
            continue
        for field in mesg.fields:
            if field.components:
                out.append('extern const Profile::FIELD_COMPONENT %s[];' % field.components_array)
                out.append(components_def(field.components_array, field.components))
            for sub in field.subfields:
                if sub.components:
                    out.append('extern const Profile::FIELD_COMPONENT %s[];' % sub.components_array)
                    out.append(components_def(sub.components_array, sub.components))
                if sub.ref_values:
                    maps = ',\n'.join('    {%du, %d}' % (v, sub.ref_num) for v in sub.ref_values)
                    out.append('extern const Profile::SUBFIELD_MAP %s[];' % sub.maps_array)
                    out.append('constinit const Profile::SUBFIELD_MAP %s[] = {\n%s,\n};\n' % (sub.maps_array, maps))
            if field.subfields:
                rows = []
                for sub in field.subfields:
                    if len(sub.ref_values) > 255:
                        fail('too many maps in ' + sub.name)
                    rows.append('    {%s, %s, %s, %s, %s, %s, %d, %d, 0x%02X}' % (
                        sub.maps_array or 'nullptr', sub.components_array or 'nullptr', cpp_string(sub.name),
                        cpp_string(sub.units), sub.scale, sub.offset, len(sub.ref_values), len(sub.components),
                        BASE_TYPES[sub.base_type][0]))
                out.append('extern const Profile::SUBFIELD %s[];' % field.subfields_array)
                out.append('constinit const Profile::SUBFIELD %s[] = {\n%s,\n};\n' % (field.subfields_array,
                                                                                    ',\n'.join(rows)))
        rows = []
        for field in mesg.fields:
            rows.append('    {%s, %s, %s, %s, %s, %s, %d, %d, %d, 0x%02X, %d, %d}' % (
                field.components_array or 'nullptr', field.subfields_array or 'nullptr', cpp_string(field.name),
                cpp_string(field.units), field.scale, field.offset, len(field.components), len(field.subfields),
                field.num, BASE_TYPES[field.base_type][0], field.accumulated, field.profile_type))
        out.append('extern const Profile::FIELD %s[];' % mesg.fields_array)
        out.append('constinit const Profile::FIELD %s[] = {\n%s,\n};\n' % (mesg.fields_array, ',\n'.join(rows)))
    out.append('} // namespace fit::profile_data')
    return '\n'.join(out) + '\n'


def mesgs_table(messages):
    out = ['// Generated by fit/profile/generate.py from fit/profile/profile.csv. Do not edit.',
           '#include "fit/Profile.h"', '', 'namespace fit {', '', 'namespace profile_data {']
    for mesg in messages:
        if mesg.fields:
            out.append('extern const Profile::FIELD %s[];' % mesg.fields_array)
    out += ['} // namespace profile_data', '', 'using namespace profile_data;', '',
            'constinit const Profile::MESG Profile::mesgs[MESG_COUNT] = {']
    for mesg in messages:
        out.append('    {%s, %s, %d, %d},' % (mesg.fields_array or 'nullptr', cpp_string(mesg.name), mesg.num,
                                             len(mesg.fields)))
    out += ['};', '', '} // namespace fit']
    return '\n'.join(out) + '\n'


def mesg_index(messages):
    out = ['// Generated by fit/profile/generate.py from fit/profile/profile.csv. Do not edit.']
    for mesg in messages:
        out.append('MESG_%s = %d,' % (mesg.name.upper(), mesg.index))
    out.append('MESG_COUNT = %d' % len(messages))
    return '\n'.join(out) + '\n'


# The accessors that implement MesgWithEvent in the messages that carry an event.
EVENT_ACCESSORS = {'Timestamp', 'Event', 'EventType', 'EventGroup'}


def accessors(mesg):
    lines = []
    with_event = mesg.name in MESGS_WITH_EVENT
    for field in mesg.fields:
        items = [(field.name, field.base_type, 'SUBFIELD_INDEX_MAIN_FIELD')]
        items += [(sub.name, sub.base_type, str(i)) for i, sub in enumerate(field.subfields)]
        for name, base_type, sub in items:
            cpp_type, family = BASE_TYPES[base_type][1], BASE_TYPES[base_type][2]
            acc = upper_camel(name)
            override = ' override' if with_event and acc in EVENT_ACCESSORS else ''
            lines.append('    %s Get%s() const%s { return GetField%sValue(%d, 0, %s); }' % (
                cpp_type, acc, override, family, field.num, sub))
            if family == 'STRING':
                lines.append('    void Set%s(const std::wstring& value) { SetFieldSTRINGValue(%d, value, 0); }' % (
                    acc, field.num))
            else:
                lines.append('    void Set%s(%s value)%s { SetField%sValue(%d, value, 0, %s); }' % (
                    acc, cpp_type, override, family, field.num, sub))
    return lines


def mesg_header(mesg):
    cls = mesg.class_name
    with_event = mesg.name in MESGS_WITH_EVENT
    out = ['// Generated by fit/profile/generate.py from fit/profile/profile.csv. Do not edit.',
           '#pragma once', '', '#include "fit/Mesg.h"']
    if with_event:
        out.append('#include "fit/MesgWithEvent.h"')
    out += ['', '#include <cstdint>', '#include <string>', '', 'namespace fit {', '']
    bases = 'public Mesg, public MesgWithEvent' if with_event else 'public Mesg'
    out += ['class %s : %s {' % (cls, bases), 'public:',
            '    %s() : Mesg(Profile::MESG_%s) {}' % (cls, mesg.name.upper()),
            '    explicit %s(const Mesg& mesg) : Mesg(mesg) {}' % cls]
    if with_event:
        out.append('    ~%s() override = default;' % cls)
    out += accessors(mesg)
    out += ['};', '', 'class %sListener {' % cls, 'public:', '    virtual ~%sListener() = default;' % cls,
            '    virtual void OnMesg(%s& mesg) = 0;' % cls, '};', '', '} // namespace fit']
    return '\n'.join(out) + '\n'


def typed(messages):
    return [m for m in messages]


def broadcaster_header(messages):
    out = ['// Generated by fit/profile/generate.py from fit/profile/profile.csv. Do not edit.',
           '#pragma once', '',
           '#include "fit/BufferedRecordMesgBroadcaster.h"',
           '#include "fit/ListenerList.h"',
           '#include "fit/Listeners.h"',
           '#include "fit/MesgWithEventBroadcaster.h"',
           '#include "fit/Profile.h"', '',
           '#include <array>', '#include <cstdint>', '#include <istream>', '#include <memory>', '#include <vector>', '',
           'namespace fit {', '', 'class Decode;']
    for mesg in messages:
        out.append('class %sListener;' % mesg.class_name)
    out += ['',
            '// Decodes a FIT stream and hands every message to the generic listeners, then to the',
            '// listeners of its typed class, and messages with events and records to the member',
            '// broadcasters. Listeners are not owned. The typed listeners of one message share one',
            '// typed copy of it; changes to the copy do not reach the message.',
            'class MesgBroadcaster : public MesgListener, public MesgDefinitionListener {',
            'public:',
            '    MesgBroadcaster();',
            '    ~MesgBroadcaster() override;',
            '    MesgBroadcaster(const MesgBroadcaster&) = delete;',
            '    MesgBroadcaster& operator=(const MesgBroadcaster&) = delete;', '',
            '    bool Run(std::istream& in);', '',
            '    void AddListener(MesgDefinitionListener& listener);',
            '    void RemoveListener(MesgDefinitionListener& listener);',
            '    void AddListener(MesgListener& listener);',
            '    void RemoveListener(MesgListener& listener);',
            '    void AddListener(MesgWithEventListener& listener);',
            '    void RemoveListener(MesgWithEventListener& listener);',
            '    void AddListener(BufferedRecordMesgListener& listener);',
            '    void RemoveListener(BufferedRecordMesgListener& listener);']
    for mesg in messages:
        out.append('    void AddListener(%sListener& listener);' % mesg.class_name)
        out.append('    void RemoveListener(%sListener& listener);' % mesg.class_name)
    out += ['', '    void OnMesg(Mesg& mesg) override;', '    void OnMesgDefinition(MesgDefinition& mesgDef) override;',
            '', 'private:',
            '    // Hands a message, which is a T, to the typed listeners of T.',
            '    using TypedWalk = void (*)(MesgBroadcaster& self, Mesg& typed);',
            '    // The typed dispatch of OnMesg, by message number.',
            '    [[gnu::noinline]] void dispatchTyped(Mesg& mesg);',
            '    // Hands `mesg` as a T to `walk`: the typed message itself when it is the one the decoder',
            '    // of Run filled, else through dispatchOther (kept apart, so that this stays small).',
            '    template <class T>',
            '    void dispatch(Mesg& mesg, Profile::MESG_INDEX index, TypedWalk walk);',
            '    template <class T>',
            '    [[gnu::noinline]] void dispatchOther(Mesg& mesg, Profile::MESG_INDEX index, TypedWalk walk);', '',
            '    MesgWithEventBroadcaster mesgWithEventBroadcaster_;',
            '    BufferedRecordMesgBroadcaster bufferedRecordMesgBroadcaster_;',
            '    // Deletes a typed message as its own class (Mesg has no virtual destructor).',
            '    struct TypedDeleter {',
            '        void (*destroy)(Mesg*);',
            '        void operator()(Mesg* mesg) const { destroy(mesg); }',
            '    };',
            '    // One typed message per message type, made on first use and reused by later dispatches:',
            '    // the place plus one in typedMesgs_ of each type\'s (a broadcaster meets few types).',
            '    std::array<std::uint16_t, Profile::MESGS> typedPlaces_{};',
            '    std::vector<std::unique_ptr<Mesg, TypedDeleter>> typedMesgs_;',
            '    // The typed message the decoder of Run last filled and handed on as it is, its type and',
            '    // its walk: the messages that follow in it go straight to its listeners.',
            '    Mesg* lent_ = nullptr;',
            '    const Profile::MESG* lentProfile_ = nullptr;',
            '    TypedWalk lentWalk_ = nullptr;',
            '    Decode* running_ = nullptr; // the decoder of Run, while it runs',
            '    int depth_ = 0;        // OnMesg calls in progress',
            '    std::vector<MesgDefinitionListener*> mesgDefinitionListeners_;',
            '    std::vector<MesgListener*> mesgListeners_;',
            '    // The storage of the typed lists below (ListenerList.h).',
            '    ListenerStorage listenerStorage_;']
    out += ['    // One list per typed listener interface, in the order of the profile\'s messages; zeroed',
            '    // as one block (ListenerList.h).',
            '    struct TypedLists {']
    for mesg in messages:
        out.append('        ListenerList<%sListener> %sListeners_;' % (mesg.class_name, lower_camel(mesg.name) + 'Mesg'))
    out += ['    };', '    TypedLists lists_{};']
    out += ['};', '', '} // namespace fit']
    return '\n'.join(out) + '\n'


def broadcaster_source(messages):
    out = ['// Generated by fit/profile/generate.py from fit/profile/profile.csv. Do not edit.',
           '#include "fit/MesgBroadcaster.h"', '', '#include "fit/AllMesgs.h"', '#include "fit/Decode.h"', '',
           '#include <algorithm>', '#include <utility>', '', 'namespace fit {', '', 'namespace {', '',
           'template <class L>', 'void add(std::vector<L*>& list, L& listener)', '{',
           '    list.push_back(&listener);', '}', '',
           'template <class L>', 'void remove(std::vector<L*>& list, L& listener)', '{',
           '    const auto it = std::find(list.begin(), list.end(), &listener);',
           '    if (it != list.end())', '        list.erase(it);', '}', '',
           '// The length is read again before every step: a listener added during the walk is called too.',
           'template <class List, class M>', 'void walk(const List& list, M& mesg)', '{',
           '    for (std::size_t i = 0; i < list.size(); ++i)', '        list[i]->OnMesg(mesg);', '}', '',
           '// Names the running decoder for the life of a scope and puts the one before back after it.',
           'class RunScope {', 'public:',
           '    RunScope(Decode*& running, Decode& decode) : running_(running), old_(running) { running_ = &decode; }',
           '    ~RunScope() { running_ = old_; }',
           '    RunScope(const RunScope&) = delete;', '    RunScope& operator=(const RunScope&) = delete;', '',
           'private:', '    Decode*& running_;', '    Decode* old_;', '};', '',
           'class DepthScope {', 'public:',
           '    explicit DepthScope(int& depth) : depth_(++depth) {}',
           '    ~DepthScope() { --depth_; }',
           '    DepthScope(const DepthScope&) = delete;', '    DepthScope& operator=(const DepthScope&) = delete;', '',
           'private:', '    int& depth_;', '};', '',
           '} // namespace', '',
           'MesgBroadcaster::MesgBroadcaster() = default;', 'MesgBroadcaster::~MesgBroadcaster() = default;', '',
           'bool MesgBroadcaster::Run(std::istream& in)', '{',
           '    Decode decode; // its Read starts from the stream\'s beginning',
           '    const RunScope running(running_, decode);',
           '    return decode.Read(&in, this, this, nullptr);', '}', '',
           '// The decoder of Run fills the records of a type the typed listeners have seen straight into',
           '// the typed message, which is then handed on as it is. Its other messages are its scratch',
           '// message, which nobody reads after the dispatch: their contents move into the typed message',
           '// for the typed listeners and back afterwards, and the decoder is told to fill that type\'s',
           '// records into the typed message from then on. Other messages are copied into the typed',
           '// message, and a dispatch inside a dispatch copies into a typed message of its own.',
           'template <class T>',
           'void MesgBroadcaster::dispatch(Mesg& mesg, Profile::MESG_INDEX index, TypedWalk walk)', '{',
           '    const std::uint16_t place = typedPlaces_[index];',
           '    if (place != 0 && depth_ == 1 && typedMesgs_[place - 1u].get() == &mesg) {',
           '        lent_ = &mesg;', '        lentProfile_ = mesg.profile_;', '        lentWalk_ = walk;',
           '        walk(*this, mesg);', '        return;', '    }',
           '    dispatchOther<T>(mesg, index, walk);', '}', '',
           'template <class T>',
           'void MesgBroadcaster::dispatchOther(Mesg& mesg, Profile::MESG_INDEX index, TypedWalk walk)', '{',
           '    if (depth_ > 1) {', '        T typed(mesg);', '        walk(*this, typed);', '        return;', '    }',
           '    std::uint16_t& place = typedPlaces_[index];', '    if (place == 0) {',
           '        std::unique_ptr<Mesg, TypedDeleter> made(new T(), TypedDeleter{[](Mesg* m) { delete static_cast<T*>(m); }});',
           '        typedMesgs_.push_back(std::move(made));',
           '        place = static_cast<std::uint16_t>(typedMesgs_.size());', '    }',
           '    T& typed = static_cast<T&>(*typedMesgs_[place - 1u]);',
           '    if (!running_) {', '        static_cast<Mesg&>(typed) = mesg;', '        walk(*this, typed);', '        return;', '    }',
           '    {',
           '        struct Lend {', '            Mesg& typed;', '            Mesg& mesg;',
           '            ~Lend() { typed.swapContents(mesg); }', '        } lend{typed, mesg};',
           '        typed.swapContents(mesg);', '        walk(*this, typed);', '    }',
           '    running_->fillInto(&Profile::mesgs[index], typed);', '}', '',
           'void MesgBroadcaster::AddListener(MesgDefinitionListener& listener) { add(mesgDefinitionListeners_, listener); }',
           'void MesgBroadcaster::RemoveListener(MesgDefinitionListener& listener) { remove(mesgDefinitionListeners_, listener); }',
           'void MesgBroadcaster::AddListener(MesgListener& listener) { add(mesgListeners_, listener); }',
           'void MesgBroadcaster::RemoveListener(MesgListener& listener) { remove(mesgListeners_, listener); }',
           'void MesgBroadcaster::AddListener(MesgWithEventListener& listener) { mesgWithEventBroadcaster_.AddListener(listener); }',
           'void MesgBroadcaster::RemoveListener(MesgWithEventListener& listener) { mesgWithEventBroadcaster_.RemoveListener(listener); }',
           'void MesgBroadcaster::AddListener(BufferedRecordMesgListener& listener) { bufferedRecordMesgBroadcaster_.AddListener(listener); }',
           'void MesgBroadcaster::RemoveListener(BufferedRecordMesgListener& listener) { bufferedRecordMesgBroadcaster_.RemoveListener(listener); }']
    for mesg in messages:
        lst = 'lists_.' + lower_camel(mesg.name) + 'MesgListeners_'
        out.append('void MesgBroadcaster::AddListener(%sListener& listener) { %s.add(listenerStorage_, listener); }' % (mesg.class_name, lst))
        out.append('void MesgBroadcaster::RemoveListener(%sListener& listener) { %s.remove(listener); }' % (mesg.class_name, lst))
    out += ['', 'void MesgBroadcaster::OnMesgDefinition(MesgDefinition& mesgDef)', '{',
            '    for (std::size_t i = 0; i < mesgDefinitionListeners_.size(); ++i)',
            '        mesgDefinitionListeners_[i]->OnMesgDefinition(mesgDef);', '}', '',
            'void MesgBroadcaster::OnMesg(Mesg& mesg)', '{',
            '    const DepthScope depth(depth_);',
            '    walk(mesgListeners_, mesg);',
            '    // The walk of a type whose list has become empty walks nobody, as the dispatch would.',
            '    if (&mesg == lent_ && mesg.profile_ == lentProfile_ && depth_ == 1) {',
            '        lentWalk_(*this, mesg);', '        return;', '    }',
            '    dispatchTyped(mesg);', '}', '',
            'void MesgBroadcaster::dispatchTyped(Mesg& mesg)', '{',
            '    switch (mesg.GetNum()) {']
    for mesg in sorted(messages, key=lambda m: m.num):
        if mesg.num > HIGHEST_TYPED_NUM:
            fail('message number %d of %s has no dispatch case' % (mesg.num, mesg.name))
        lst = 'lists_.' + lower_camel(mesg.name) + 'MesgListeners_'
        # Without listeners for it a typed copy is never seen. The buffered record broadcaster
        # merges the records while it has listeners: a listener added later sees the fields of
        # the records from then on.
        body = ['    case %d:' % mesg.num]
        if mesg.name in MESGS_WITH_EVENT:
            body.append('        if (%s.empty() && !mesgWithEventBroadcaster_.HasListeners())' % lst)
            body.append('            break;')
        elif mesg.name == RECORD_MESG:
            body.append('        if (%s.empty() && !bufferedRecordMesgBroadcaster_.HasListeners())' % lst)
            body.append('            break;')
        else:
            body.append('        if (%s.empty())' % lst)
            body.append('            break;')
        body.append('        dispatch<%s>(mesg, Profile::MESG_%s, [](MesgBroadcaster& self, Mesg& typed) {' % (
            mesg.class_name, mesg.name.upper()))
        body.append('            walk(self.%s, static_cast<%s&>(typed));' % (lst, mesg.class_name))
        if mesg.name in MESGS_WITH_EVENT:
            body.append('            self.mesgWithEventBroadcaster_.OnMesg(static_cast<%s&>(typed));' % mesg.class_name)
        if mesg.name == RECORD_MESG:
            body.append('            if (self.bufferedRecordMesgBroadcaster_.HasListeners())')
            body.append('                self.bufferedRecordMesgBroadcaster_.OnMesg(static_cast<%s&>(typed));' % mesg.class_name)
        body += ['        });', '        break;']
        out += body
    out += ['    default:', '        break;', '    }', '}', '', '} // namespace fit']
    return '\n'.join(out) + '\n'


def all_mesgs(messages):
    out = ['// Generated by fit/profile/generate.py from fit/profile/profile.csv. Do not edit.', '#pragma once', '']
    out += ['#include "fit/%s.h"' % m.class_name for m in messages]
    return '\n'.join(out) + '\n'


def output_names(count_messages=None, messages=None):
    names = ['fit/ProfileMesgIndex.inc', 'fit/ProfileMesgs.cpp', 'fit/MesgBroadcaster.h',
             'fit/MesgBroadcaster.cpp', 'fit/AllMesgs.h']
    names += ['fit/ProfileTables%d.cpp' % i for i in range(TABLE_CHUNKS)]
    return names


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    if len(argv) == 3 and argv[1] == '--list':
        messages = load(argv[2])
        print(';'.join(output_names() + ['fit/%s.h' % m.class_name for m in messages]))
        return
    if len(argv) != 3:
        sys.exit(__doc__)
    messages = load(argv[1])
    array_names(messages)
    out_dir = argv[2]
    files = {
        'fit/ProfileMesgIndex.inc': mesg_index(messages),
        'fit/ProfileMesgs.cpp': mesgs_table(messages),
        'fit/MesgBroadcaster.h': broadcaster_header(messages),
        'fit/MesgBroadcaster.cpp': broadcaster_source(messages),
        'fit/AllMesgs.h': all_mesgs(messages),
    }
    size = (len(messages) + TABLE_CHUNKS - 1) // TABLE_CHUNKS
    for i in range(TABLE_CHUNKS):
        files['fit/ProfileTables%d.cpp' % i] = table_chunk(messages[i * size:(i + 1) * size])
    for mesg in messages:
        files['fit/%s.h' % mesg.class_name] = mesg_header(mesg)
    for name, text in files.items():
        write(os.path.join(out_dir, name), text)


if __name__ == '__main__':
    main(sys.argv)

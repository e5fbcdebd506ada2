#!/usr/bin/env python3
"""Generates the TCX schema bindings from the schema descriptions (one CSV file per schema):
a C++ class per schema type, the registry entry of each schema, the XML Schema file (.xsd) of
each namespace, and the test cases that follow from the descriptions (facet bounds, choice
holders).

    generate.py --list code|xsd CSV...              print the generated names (';'-separated)
    generate.py --host URL --out DIR --xsd DIR CSV... write the files (unchanged files are kept)

A description has the columns kind,type,item,node,value,occurs,file,line,flags; one row is

    schema   type=prefix, item=namespace path, value=schema resource
    root     type=root class, item=root element name (in registry order)
    simple   type=simple type, value=its base; flags: token (an XML Schema token),
             readonly (read and copied only: no value constructor), nofacet (the schema Part
             leaves the type's facets to a schema file it does not give: none is known, none
             is written)
    facet    type=simple type, item=facet (enumeration, length, minLength, maxLength,
             minInclusive, maxInclusive, minExclusive, maxExclusive, pattern), value=its text,
             file and line of the failure of the value constructor (none: the schema file
             alone holds the facet); rows in the order of the checks; flags of a pattern:
             accept=TEXT refuse=TEXT (test values)
    complex  type=complex type, value=its base (xml::Element_t, xml::Wildcard_t for a root, or
             the abstract type of its family); flags: abstract, readonly
    member   type=owner, item=element or attribute name, node=element|attribute, value=its
             type, occurs=1|0..1|0..n|1..n; rows in schema order; flags: adder=NAME (an
             operation that appends one item), fixed=TEXT (the value constructor sets it),
             early (a repeated element of a class of the schema, bound as each one ends while
             the document is read: the points of a track; the owner must be the only type of
             the one element name that holds it)
    holder   type=choice holder, value=abstract type, file and line of an unknown xsi:type
    choice   type=holder, item=xsi:type value, value=concrete type, line=line of the accessor

Types are named as the schema Parts name them: a class of a schema (Token_t, tc2::Token_t),
a value class (xml::SchemaBuiltIn_t<xml::decimalConverter_t>) or a built-in word (decimal,
string, dateTime, unsigned short, positive integer, ...).
"""
import csv
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

GENERATOR = 'external/legacy-io/libs/TCX/schema/generate.py'
CHUNK = 24
COLUMNS = ['kind', 'type', 'item', 'node', 'value', 'occurs', 'file', 'line', 'flags']

# Built-in value kinds: C++ converter, XML Schema type, sample text, kind of number.
BUILTINS = {
    'string': ('xml::stringConverter_t', 'xsd:string', 'x', 'text'),
    'boolean': ('xml::booleanConverter_t', 'xsd:boolean', 'true', 'bool'),
    'decimal': ('xml::decimalConverter_t', 'xsd:double', '1.0000000', 'real'),
    'float': ('xml::floatConverter_t', 'xsd:float', '1.0000000', 'real'),
    'unsignedByte': ('xml::unsignedByteConverter_t', 'xsd:unsignedByte', '1', 'uint8_t'),
    'unsignedShort': ('xml::unsignedShortConverter_t', 'xsd:unsignedShort', '1', 'uint16_t'),
    'unsignedInt': ('xml::unsignedIntConverter_t', 'xsd:unsignedInt', '1', 'uint32_t'),
    'positiveInteger': ('xml::positiveIntegerConverter_t', 'xsd:positiveInteger', '1', 'uint32_t'),
    'dateTime': ('xml::dateTimeConverter_t', 'xsd:dateTime', '2007-05-14T09:03:07Z', 'time'),
}
BUILTIN_WORDS = {
    'string': 'string', 'text': 'string', 'wide-character text': 'string',
    'boolean': 'boolean', 'bool': 'boolean',
    'decimal': 'decimal', 'double': 'decimal',
    'float': 'float',
    'unsignedByte': 'unsignedByte', 'unsigned byte': 'unsignedByte', '8-bit unsigned': 'unsignedByte',
    'unsignedShort': 'unsignedShort', 'unsigned short': 'unsignedShort', 'unsigned 16-bit': 'unsignedShort',
    '16-bit unsigned': 'unsignedShort',
    'unsignedInt': 'unsignedInt', 'unsigned int': 'unsignedInt', '32-bit unsigned': 'unsignedInt',
    'positiveInteger': 'positiveInteger', 'positive integer': 'positiveInteger',
    'dateTime': 'dateTime', 'date and time': 'dateTime',
}
CONVERTER_NAMES = {v[0].split('::')[1]: k for k, v in BUILTINS.items()}
WILDCARDS = 'xml::WildcardPtr_t in xml::Wildcards_t'
XSI_TYPE = 'xsi:type'
FACETS = ['enumeration', 'length', 'minLength', 'maxLength', 'minInclusive', 'maxInclusive', 'minExclusive',
          'maxExclusive', 'pattern']
OCCURS = {'1', '0..1', '0..n', '1..n'}


def fail(message):
    sys.exit('generate.py: ' + message)


# ---- The model

class Facet:
    def __init__(self, row):
        self.kind = row['item']
        if self.kind not in FACETS:
            fail('unknown facet %r of %s' % (self.kind, row['type']))
        self.value = row['value']
        self.file = row['file']
        self.line = int(row['line']) if row['line'] else None
        if bool(self.file) != bool(self.line):
            fail('facet %s of %s: a file needs a line' % (self.kind, row['type']))
        self.flags = flags(row['flags'])

    @property
    def checked(self):
        return self.file != ''


class Type:
    def __init__(self, schema, row):
        self.schema = schema
        self.name = row['type']
        self.flags = flags(row['flags'])
        self.readonly = 'readonly' in self.flags

    @property
    def cpp(self):
        return '%s::%s' % (self.schema.prefix, self.name)

    @property
    def header(self):
        return 'TCX/%s/%s_%s.h' % (self.schema.folder, self.schema.folder, self.name)


class Simple(Type):
    def __init__(self, schema, row):
        super().__init__(schema, row)
        self.base_cell = row['value']
        self.facets = []
        self.token = 'token' in self.flags


class Complex(Type):
    def __init__(self, schema, row):
        super().__init__(schema, row)
        self.base_cell = row['value']
        self.abstract = 'abstract' in self.flags
        self.members = []


class Holder(Type):
    def __init__(self, schema, row):
        super().__init__(schema, row)
        self.base_cell = row['value']
        self.file = row['file']
        self.line = int(row['line'])
        self.choices = []


class Member:
    def __init__(self, row):
        self.item = row['item']
        self.node = row['node']
        if self.node not in ('element', 'attribute'):
            fail('member %s of %s: node must be element or attribute' % (self.item, row['type']))
        self.type_cell = row['value']
        self.occurs = row['occurs']
        if self.occurs not in OCCURS:
            fail('member %s of %s: occurs %r' % (self.item, row['type'], self.occurs))
        self.flags = flags(row['flags'])

    @property
    def name(self):
        if self.item == XSI_TYPE:
            return 'xsi_type'
        if self.type_cell == WILDCARDS:
            return 'Wildcards'
        return self.item

    @property
    def optional(self):
        return self.occurs == '0..1'

    @property
    def repeated(self):
        return self.occurs in ('0..n', '1..n')


class Schema:
    def __init__(self, path):
        self.path = path
        self.source = os.path.basename(path)
        self.prefix = None
        self.roots = []
        self.types = {}
        self.order = []
        with open(path, newline='', encoding='utf-8') as f:
            reader = csv.DictReader(f)
            if reader.fieldnames != COLUMNS:
                fail('%s: the columns must be %s' % (path, ','.join(COLUMNS)))
            for row in reader:
                self.add(row)
        if not self.prefix:
            fail('%s: no schema row' % path)

    @property
    def folder(self):
        return self.prefix.upper()

    def add(self, row):
        kind = row['kind']
        if kind == 'schema':
            self.prefix = row['type']
            self.ns_path = row['item']
            self.resource = row['value']
            return
        if self.prefix is None:
            fail('%s: the schema row comes first' % self.path)
        if kind == 'root':
            self.roots.append((row['type'], row['item']))
        elif kind in ('simple', 'complex', 'holder'):
            cls = {'simple': Simple, 'complex': Complex, 'holder': Holder}[kind]
            if row['type'] in self.types:
                fail('%s: %s twice' % (self.path, row['type']))
            t = cls(self, row)
            self.types[t.name] = t
            self.order.append(t)
        elif kind == 'facet':
            self.owner(row, Simple).facets.append(Facet(row))
        elif kind == 'member':
            self.owner(row, Complex).members.append(Member(row))
        elif kind == 'choice':
            self.owner(row, Holder).choices.append((row['item'], row['value'], int(row['line'])))
        else:
            fail('%s: unknown row kind %r' % (self.path, kind))

    def owner(self, row, cls):
        t = self.types.get(row['type'])
        if not isinstance(t, cls):
            fail('%s: %s row before its %s %s' % (self.path, row['kind'], cls.__name__.lower(), row['type']))
        return t


def flags(cell):
    out = {}
    for word in cell.split():
        key, _, value = word.partition('=')
        out[key] = value
    return out


# ---- Type references

class Builtin:
    def __init__(self, word):
        self.word = word
        self.converter, self.xsd, self.sample, self.number = BUILTINS[word]

    @property
    def cpp(self):
        return 'xml::SchemaBuiltIn_t<%s>' % self.converter


class Model:
    def __init__(self, schemas):
        self.schemas = {s.prefix: s for s in schemas}
        self.order = schemas
        for s in schemas:
            self.resolve(s)
        self.check()

    def lookup(self, schema, cell):
        # A note after the type ("decimal (double)", "unsigned 16-bit, watts", "...: double")
        # is dropped, and so are the backquotes around a name.
        text = cell.replace('`', '').strip()
        named = re.search(r'\(base ([^)]+)\)', text)
        if named:
            text = named.group(1)
        text = re.sub(r'\s*\(.*\)\s*$', '', text)
        text = text.split(',')[0].split(': ')[0].strip()
        m = re.fullmatch(r'xml::SchemaBuiltIn_t<xml::(\w+)>', text)
        if m:
            if m.group(1) not in CONVERTER_NAMES:
                fail('%s: unknown converter %s' % (schema.source, m.group(1)))
            return Builtin(CONVERTER_NAMES[m.group(1)])
        if text in BUILTIN_WORDS:
            return Builtin(BUILTIN_WORDS[text])
        prefix, _, name = text.rpartition('::')
        owner = self.schemas.get(prefix) if prefix else schema
        if owner is None or name not in owner.types:
            fail('%s: unknown type %r' % (schema.source, cell))
        return owner.types[name]

    def resolve(self, schema):
        for t in schema.order:
            if isinstance(t, Simple):
                t.base = self.lookup(schema, t.base_cell)
                if not isinstance(t.base, (Builtin, Simple)):
                    fail('%s: the base of %s is no simple type' % (schema.source, t.name))
            elif isinstance(t, Complex):
                if t.base_cell == 'xml::Element_t':
                    t.base, t.root = None, False
                elif t.base_cell == 'xml::Wildcard_t':
                    t.base, t.root = None, True
                else:
                    t.base, t.root = self.lookup(schema, t.base_cell), False
                    if not isinstance(t.base, Complex) or not t.base.abstract:
                        fail('%s: the base of %s is no abstract type' % (schema.source, t.name))
                for m in t.members:
                    m.type = None if m.type_cell == WILDCARDS else self.lookup(schema, m.type_cell)
            elif isinstance(t, Holder):
                t.base = self.lookup(schema, t.base_cell)
                t.choices = [(xsi, self.lookup(schema, cell), line) for xsi, cell, line in t.choices]
        schema.root_types = []
        for cls, element in schema.roots:
            t = schema.types.get(cls)
            if not isinstance(t, Complex) or not t.root:
                fail('%s: root %s is no root class' % (schema.source, cls))
            t.element = element
            schema.root_types.append(t)

    def check(self):
        for s in self.order:
            for t in s.order:
                if isinstance(t, Complex):
                    if t.abstract and (not t.members or t.members[0].item != XSI_TYPE):
                        fail('%s: abstract %s must start with xsi:type' % (s.source, t.name))
                    for m in t.members:
                        if m.item == XSI_TYPE and not t.abstract:
                            fail('%s: only an abstract type has xsi:type' % s.source)
                        if isinstance(m.type, Complex) and (m.type.abstract or m.type.root):
                            fail('%s: member %s of %s has an abstract or root type' % (s.source, m.item, t.name))
                        if m.node == 'attribute' and not isinstance(m.type, (Builtin, Simple)):
                            fail('%s: attribute %s of %s is not simple' % (s.source, m.item, t.name))
                        if m.type is None and (m.item != '(any element)' or not m.repeated):
                            fail('%s: the extension content of %s' % (s.source, t.name))
                if isinstance(t, Holder):
                    for xsi, concrete, _ in t.choices:
                        if not isinstance(concrete, Complex) or concrete.base is not t.base or xsi != concrete.name:
                            fail('%s: choice %s of %s' % (s.source, xsi, t.name))
                if isinstance(t, Simple):
                    if 'nofacet' in t.flags and t.facets:
                        fail('%s: %s has no known facet' % (s.source, t.name))
                    for f in t.facets:
                        if f.checked and t.readonly:
                            fail('%s: %s is read only but checks %s' % (s.source, t.name, f.kind))
        self.check_includes()

    def check_includes(self):
        # Class headers include the headers of their bases and members; apart from a class
        # that holds a list of itself, that graph must have no cycle.
        state = {}

        def visit(t, path):
            if state.get(t) == 'done':
                return
            if state.get(t) == 'open':
                fail('include cycle: ' + ' -> '.join(x.cpp for x in path + [t]))
            state[t] = 'open'
            for d in header_deps(t):
                visit(d, path + [t])
            state[t] = 'done'

        for s in self.order:
            for t in s.order:
                visit(t, [])


def header_deps(t):
    deps = []
    if isinstance(t, Simple) and isinstance(t.base, Simple):
        deps.append(t.base)
    if isinstance(t, Complex):
        if t.base is not None:
            deps.append(t.base)
        for m in t.members:
            if isinstance(m.type, Type) and m.type is not t:
                deps.append(m.type)
    if isinstance(t, Holder):
        deps.append(t.base)
    out = []
    for d in deps:
        if d not in out:
            out.append(d)
    return out


def builtin_of(t):
    while isinstance(t, Simple):
        t = t.base
    return t


def all_members(t):
    chain = []
    while t is not None:
        chain.insert(0, t)
        t = t.base
    return [m for c in chain for m in c.members]


def member_cpp(m):
    inner = 'xml::SchemaBuiltIn_t<xml::stringConverter_t>' if m.item == XSI_TYPE else (
        'xml::Wildcards_t' if m.type is None else m.type.cpp)
    if m.type is None:
        return inner
    if m.optional:
        return 'xml::Optional_t<%s>' % inner
    if m.repeated:
        return 'xml::Vector_t<%s>' % inner
    return inner


def wstr(text):
    return 'L"%s"' % text.replace('\\', '\\\\').replace('"', '\\"')


def cstr(text):
    return '"%s"' % text.replace('\\', '\\\\').replace('"', '\\"')


def banner(schema):
    return '// Generated by %s from %s. Do not edit.' % (GENERATOR, schema.source)


# ---- C++ headers

def simple_header(t):
    s = t.schema
    base = t.base.cpp
    out = [banner(s), '#pragma once', '']
    out.append('#include "%s"' % (t.base.header if isinstance(t.base, Simple) else 'XML/XML_SchemaBuiltIn.h'))
    out += ['', 'namespace %s {' % s.prefix, '']
    checked = [f for f in t.facets if f.checked]
    out.append('class %s : public %s {' % (t.name, base))
    out.append(' public:')
    if t.readonly:
        out.append('  %s(const xml::Node_t* node, const xml::IStream_t& stream) : %s(node, stream) {}' % (t.name, base))
    elif not checked and not positive(t):
        out.append('  using %s::%s;' % (base, re.sub(r'<.*>', '', base).split('::')[-1]))
        out.append('  explicit %s(const %s& value) : %s(value) {}' % (t.name, base, base))
    else:
        out.append('  // Reads the value as it stands: the schema has checked it.')
        out.append('  %s(const xml::Node_t* node, const xml::IStream_t& stream) : %s(node, stream) {}' % (t.name, base))
        out.append('  // Raises glo::OutOfRange_t for a value the schema refuses.')
        out.append('  explicit %s(const %s& value);' % (t.name, base))
    out += ['};', '', '}  // namespace %s' % s.prefix]
    return '\n'.join(out) + '\n'


def positive(t):
    return builtin_of(t).word == 'positiveInteger' and not t.readonly and any(f.checked for f in t.facets)


def complex_header(t):
    s = t.schema
    out = [banner(s), '#pragma once', '']
    includes = ['XML/XML_Binding.h', 'XML/XML_SchemaBuiltIn.h']
    if t.root:
        includes += ['XML/XML_Wildcard.h', 'TCX/%s/%s_Namespace.h' % (s.folder, s.folder)]
    elif any(m.type is None for m in t.members):
        includes.append('XML/XML_Wildcard.h')
    includes += [d.header for d in header_deps(t)]
    for inc in dict.fromkeys(includes):
        out.append('#include "%s"' % inc)
    out += ['', '#include <string>', '', 'namespace %s {' % s.prefix, '']
    base = t.base.cpp if t.base else ('xml::Wildcard_t' if t.root else 'xml::Element_t')
    members = all_members(t)
    own = t.members
    out.append('class %s : public %s {' % (t.name, base))
    out.append(' public:')
    out.append('  %s(const xml::Node_t* node, const xml::IStream_t& stream);' % t.name)
    params = value_params(t)
    if not t.readonly:
        if params:
            explicit = 'explicit ' if len(params) == 1 else ''
            out.append('  %s%s(%s);' % (explicit, t.name, ', '.join(params)))
        else:
            out.append('  %s();' % t.name)
    if t.root:
        out.append('  xml::XercesString_t LocalName() const override;')
    out.append('  void AttachChildNodes(xml::DomElement_t& element) const override;')
    if t.abstract:
        out.append('  virtual %s* Clone() const = 0;' % t.cpp)
    elif family_root(t) is not None:
        out.append('  %s* Clone() const override;' % family_root(t).cpp)
    for m in own:
        if 'adder' in m.flags:
            out.append('  // Appends a copy of the item to %s.' % m.name)
            out.append('  void %s(const %s& item);' % (m.flags['adder'], m.type.cpp))
    if own:
        out.append('')
    for m in own:
        out.append('  %s %s;' % (member_cpp(m), m.name))
    out += ['};', '', '}  // namespace %s' % s.prefix]
    return '\n'.join(out) + '\n'


def family_root(t):
    if isinstance(t, Complex) and t.base is not None:
        return t.base
    return None


def value_params(t):
    """The value constructor's parameters: base members first; a concrete type of a family sets
    the xsi:type itself, and a fixed member is set by the constructor."""
    params = []
    for m in all_members(t):
        if m.item == XSI_TYPE and not t.abstract:
            continue
        if 'fixed' in m.flags:
            continue
        params.append('const %s& %s' % (member_cpp(m), m.name))
    if t.root:
        params += ['const xml::OptXercesString_t& schemaLocation', 'const xml::OptXercesString_t& prefix']
    return params


def holder_header(t):
    s = t.schema
    out = [banner(s), '#pragma once', '', '#include "XML/XML_Binding.h"', '#include "%s"' % t.base.header, '',
           'namespace %s {' % s.prefix, '']
    for _, c, _ in t.choices:
        out.append('class %s;' % c.name)
    out += ['', '// One %s, chosen by the xsi:type of its element.' % t.base.cpp,
            'class %s : public xml::Holder_t<%s> {' % (t.name, t.base.cpp), ' public:',
            '  %s(const xml::Node_t* node, const xml::IStream_t& stream);' % t.name,
            '  // Holds a clone of the object; the caller keeps the object.',
            '  explicit %s(const %s* object);' % (t.name, t.base.cpp)]
    for xsi, c, _ in t.choices:
        out.append('  bool Is%s() const;' % xsi)
        out.append('  const %s& %s() const;' % (c.cpp, xsi))
    out += ['};', '', '}  // namespace %s' % s.prefix]
    return '\n'.join(out) + '\n'


def namespace_header(s):
    out = [banner(s), '#pragma once', '', '#include "GLO/GLO_Constants.h"', '#include "XML/XML_Parser.h"', '',
           '#include <string>', '#include <utility>', '', 'namespace %s {' % s.prefix, '',
           '// The namespace of the schema: the maker\'s schema host and %s.' % s.ns_path,
           'inline const xml::XercesString_t gXmlNamespace =',
           '    xml::WideToXerces(std::wstring(xml::gcSchemaAddress) + %s);' % wstr(s.ns_path),
           '// The schema among the program\'s resources (resource folder, resource name).',
           'inline constexpr std::pair<const wchar_t*, const wchar_t*> gcSchemaResource{L"tcx", %s};' % wstr(s.resource),
           '// A registry of the one schema: its namespace, the schema resource given (the pointers are',
           '// kept, not copied) and a factory per root element (%s).' % ', '.join(e for _, e in s.roots),
           'xml::NamespaceTable_t Namespaces(const std::pair<const wchar_t*, const wchar_t*>& schema);', '',
           '}  // namespace %s' % s.prefix]
    return '\n'.join(out) + '\n'


def all_header(s):
    out = [banner(s), '#pragma once', '', '#include "TCX/%s/%s_Namespace.h"' % (s.folder, s.folder)]
    out += ['#include "%s"' % t.header for t in s.order]
    return '\n'.join(out) + '\n'


# ---- C++ sources

def simple_source(t):
    checked = [f for f in t.facets if f.checked]
    if t.readonly or (not checked and not positive(t)):
        return []
    base = t.base.cpp
    conv = builtin_of(t).converter
    out = ['%s::%s(const %s& value) : %s(value) {' % (t.name, t.name, base, base)]
    if positive(t):
        out += ['  uint32_t number = Value();', '  xml::positiveIntegerConverter_t::CheckData(number);']
    bound = 'xml::SchemaBuiltIn_t<%s>(%s).Value()'
    enums = [f for f in checked if f.kind == 'enumeration']
    done_enum = False
    for f in checked:
        fail_stmt = 'throw glo::OutOfRange_t(%s, %d);' % (cstr(f.file), f.line)
        if f.kind == 'enumeration':
            if done_enum:
                continue
            done_enum = True
            if len({(e.file, e.line) for e in enums}) != 1:
                fail('%s: the literals of %s fail at different places' % (t.schema.source, t.name))
            out.append('  {')
            out.append('    static const wchar_t* const kLiterals[] = {%s};' % ', '.join(wstr(e.value) for e in enums))
            out.append('    bool listed = false;')
            out.append('    for (const wchar_t* literal : kLiterals) {')
            out.append('      const xml::SchemaBuiltIn_t<%s> item(literal);' % conv)
            out.append('      if (!LessThan(item) && !item.LessThan(*this)) {')
            out.append('        listed = true;')
            out.append('        break;')
            out.append('      }')
            out.append('    }')
            out.append('    if (!listed) %s' % fail_stmt)
            out.append('  }')
        elif f.kind == 'length':
            out.append('  if (Value().size() != %s) %s' % (int(f.value), fail_stmt))
        elif f.kind == 'minLength':
            out.append('  if (Value().size() < %s) %s' % (int(f.value), fail_stmt))
        elif f.kind == 'maxLength':
            out.append('  if (Value().size() > %s) %s' % (int(f.value), fail_stmt))
        elif f.kind == 'pattern':
            out.append('  if (!xml::MatchesPattern(Value(), LR"(%s)")) %s' % (f.value, fail_stmt))
        else:
            b = bound % (conv, wstr(f.value))
            test = {'minInclusive': 'Value() < %s', 'maxInclusive': 'Value() > %s',
                    'minExclusive': '!(Value() > %s)', 'maxExclusive': '!(Value() < %s)'}[f.kind] % b
            out.append('  if (%s) %s' % (test, fail_stmt))
    out.append('}')
    return out


def complex_source(t):
    s = t.schema
    out = []
    own = t.members
    inits = []
    if t.base is not None:
        inits.append('%s(node, stream)' % t.base.cpp)
    elif t.root:
        inits.append('xml::Wildcard_t(node)')
    for m in own:
        if m.type is None:
            inits.append('%s(node, stream)' % m.name)
        elif m.node == 'attribute':
            inits.append('%s(xml::FindAttributeByName(node, %s), stream)' % (m.name, wstr(m.item)))
        elif m.repeated:
            inits.append('%s(xml::FindElementsByName(node, %s), stream)' % (m.name, wstr(m.item)))
        else:
            inits.append('%s(xml::FindElementByName(node, %s), stream)' % (m.name, wstr(m.item)))
    used = bool(inits)
    sig = '%s::%s(const xml::Node_t*%s, const xml::IStream_t&%s)' % (
        t.name, t.name, ' node' if used else '', ' stream' if used else '')
    out.append(sig + (' : ' + ', '.join(inits) if inits else '') + ' {}')
    out.append('')
    if not t.readonly:
        params = value_params(t)
        inits = []
        if t.base is not None:
            args = []
            for m in all_members(t.base):
                if m.item == XSI_TYPE:
                    args.append('xml::SchemaBuiltIn_t<xml::stringConverter_t>(%s)' % wstr(t.name))
                elif 'fixed' in m.flags:
                    args.append(fixed_value(m))
                else:
                    args.append(m.name)
            inits.append('%s(%s)' % (t.base.cpp, ', '.join(args)))
        elif t.root:
            inits.append('xml::Wildcard_t(xml::OptXercesString_t(%s::gXmlNamespace), schemaLocation, prefix)' % s.prefix)
        for m in own:
            if 'fixed' in m.flags:
                inits.append('%s(%s)' % (m.name, fixed_value(m)))
            else:
                inits.append('%s(%s)' % (m.name, m.name))
        out.append('%s::%s(%s)%s {}' % (t.name, t.name, ', '.join(params), ' : ' + ', '.join(inits) if inits else ''))
        out.append('')
    if t.root:
        out.append('xml::XercesString_t %s::LocalName() const { return u"%s"; }' % (t.name, t.element))
        out.append('')
    writes = []
    if t.base is not None:
        writes.append('  %s::AttachChildNodes(element);' % t.base.cpp)
    for m in own:
        if m.type is None:
            writes.append('  %s.MakeWildcardNodes(element);' % m.name)
        elif m.node == 'attribute':
            if m.optional:
                writes.append('  xml::AttachOptionalAttribute(element, %s, %s);' % (wstr(m.item), m.name))
            else:
                writes.append('  %s.MakeAttributeNode(element, %s);' % (m.name, wstr(m.item)))
        elif m.optional:
            writes.append('  xml::AttachOptional(element, %s, %s);' % (wstr(m.item), m.name))
        elif m.repeated:
            writes.append('  xml::AttachEach(element, %s, %s);' % (wstr(m.item), m.name))
        else:
            writes.append('  %s.AttachNodeTree(element, %s);' % (m.name, wstr(m.item)))
    out.append('void %s::AttachChildNodes(xml::DomElement_t&%s) const {' % (t.name, ' element' if writes else ''))
    out += writes
    out.append('}')
    if not t.abstract and family_root(t) is not None:
        args = [m.name for m in all_members(t) if m.item != XSI_TYPE and 'fixed' not in m.flags]
        out.append('')
        out.append('%s* %s::Clone() const { return new %s(%s); }' % (family_root(t).cpp, t.name, t.cpp, ', '.join(args)))
    for m in own:
        if 'adder' in m.flags:
            out.append('')
            out.append('void %s::%s(const %s& item) { %s.push_back(item); }' % (t.name, m.flags['adder'], m.type.cpp,
                                                                             m.name))
    return out


def fixed_value(m):
    if not isinstance(m.type, Simple) or m.type.readonly:
        fail('the fixed member %s needs a checked simple type' % m.item)
    base = m.type.base.cpp
    return '%s(%s(%s))' % (m.type.cpp, base, wstr(m.flags['fixed']))


def holder_source(t):
    out = ['%s::%s(const xml::Node_t* node, const xml::IStream_t& stream) {' % (t.name, t.name),
           '  const std::wstring type =',
           '      xml::SchemaBuiltIn_t<xml::stringConverter_t>(xml::FindAttributeByName(node, L"xsi:type"), stream).Value();']
    for i, (xsi, c, _) in enumerate(t.choices):
        out.append('  %sif (type == %s) {' % ('' if i == 0 else '} else ', wstr(xsi)))
        out.append('    Hold(new %s(node, stream));' % c.cpp)
    out.append('  } else {')
    out.append('    glo::Assert(false, %s, %d);' % (cstr(t.file), t.line))
    out.append('  }')
    out.append('}')
    out.append('')
    out.append('%s::%s(const %s* object) : xml::Holder_t<%s>(object) {}' % (t.name, t.name, t.base.cpp, t.base.cpp))
    for xsi, c, line in t.choices:
        out.append('')
        out.append('bool %s::Is%s() const { return Holds<%s>(); }' % (t.name, xsi, c.cpp))
        out.append('const %s& %s::%s() const { return As<%s>(%s, %d); }' % (c.cpp, t.name, xsi, c.cpp, cstr(t.file), line))
    return out


def early_rules(s):
    # (parent element, element, class) of each early member: the parent's element name must
    # hold the owner class wherever it stands in the schema, so that an element of that name
    # and namespace, met below elements of the namespace only, is always read as the owner.
    rules = []
    for t in s.order:
        if not isinstance(t, Complex):
            continue
        for m in t.members:
            if 'early' not in m.flags:
                continue
            if m.node != 'element' or not m.repeated or not isinstance(m.type, Complex) or m.type.schema is not s:
                fail('%s: the early member %s of %s is no repeated element of a class of the schema' %
                     (s.source, m.item, t.name))
            names = {o.item for c in s.order if isinstance(c, Complex) for o in c.members if o.type is t}
            if len(names) != 1:
                fail('%s: the owner %s of the early member %s is held by no element or by several' %
                     (s.source, t.name, m.item))
            parent = names.pop()
            holders = {o.type for c in s.order if isinstance(c, Complex) for o in c.members
                       if o.item == parent and o.node == 'element'}
            if holders != {t} or parent in (r.element for r in s.root_types):
                fail('%s: the element %s holds other types than %s' % (s.source, parent, t.name))
            rules.append((parent, m.item, m.type))
    return rules


def namespace_source(s):
    out = ['xml::NamespaceTable_t Namespaces(const std::pair<const wchar_t*, const wchar_t*>& schema) {',
           '  xml::Classes_t classes;', '  classes.schemaLocation = schema;']
    for t in s.root_types:
        out.append('  classes.factories[u"%s"] = std::make_shared<xml::WildcardFactory_t<%s>>();' % (t.element, t.cpp))
    for parent, item, t in early_rules(s):
        out.append('  classes.early[{u"%s", u"%s"}] = std::make_shared<xml::EarlyBinding_t<%s>>();' % (parent, item, t.cpp))
    out += ['  xml::NamespaceTable_t table;', '  table[gXmlNamespace] = std::move(classes);', '  return table;', '}']
    return out


def sources(s):
    units = []
    for t in s.order:
        if isinstance(t, Simple):
            body = simple_source(t)
        elif isinstance(t, Complex):
            body = complex_source(t)
        else:
            body = holder_source(t)
        if body:
            units.append(body)
    units.insert(0, namespace_source(s))
    chunks = [units[i:i + CHUNK] for i in range(0, len(units), CHUNK)]
    files = {}
    for i, chunk in enumerate(chunks):
        out = [banner(s), '#include "TCX/%s/%s_All.h"' % (s.folder, s.folder), '',
               '#include "GLO/GLO_Assert.h"', '#include "GLO/GLO_Exception.h"', '#include "XML/XML_Dom.h"',
               '#include "XML/XML_Wildcard.h"', '', '#include <memory>', '#include <string>', '',
               'namespace %s {' % s.prefix, '']
        for unit in chunk:
            out += unit + ['']
        out.append('}  // namespace %s' % s.prefix)
        files['TCX/%s/%s_Bindings%d.cpp' % (s.folder, s.folder, i)] = '\n'.join(out) + '\n'
    return files


# ---- XML Schema files

def xsd_type(schema, t):
    if isinstance(t, Builtin):
        return t.xsd
    if isinstance(t, Holder):
        t = t.base
    if t.schema is not schema:
        fail('%s: %s comes from another schema' % (schema.source, t.cpp))
    return t.name


def xsd_member(schema, m, indent):
    if m.type is None:
        return ['%s<xsd:any namespace="##other" processContents="lax" minOccurs="0" maxOccurs="unbounded"/>' % indent]
    occurs = ''
    if m.occurs in ('0..1', '0..n'):
        occurs += ' minOccurs="0"'
    if m.repeated:
        occurs += ' maxOccurs="unbounded"'
    return ['%s<xsd:element name=%s type="%s"%s/>' % (indent, quoteattr(m.item), xsd_type(schema, m.type), occurs)]


def xsd_content(schema, t, indent):
    elements = [m for m in t.members if m.node == 'element']
    attributes = [m for m in t.members if m.node == 'attribute' and m.item != XSI_TYPE]
    out = []
    if elements:
        out.append('%s<xsd:sequence>' % indent)
        for m in elements:
            out += xsd_member(schema, m, indent + '  ')
        out.append('%s</xsd:sequence>' % indent)
    for m in attributes:
        use = ' use="required"' if m.occurs == '1' else ''
        out.append('%s<xsd:attribute name=%s type="%s"%s/>' % (indent, quoteattr(m.item), xsd_type(schema, m.type), use))
    return out


def xsd(schema, host):
    ns = host + schema.ns_path
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!-- Generated by %s from %s. Do not edit. -->' % (GENERATOR, schema.source),
           '<xsd:schema xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns=%s targetNamespace=%s' % (
               quoteattr(ns), quoteattr(ns)),
           '            elementFormDefault="qualified">']
    for t in schema.root_types:
        out.append('  <xsd:element name=%s type="%s"/>' % (quoteattr(t.element), t.name))
    for t in schema.order:
        if isinstance(t, Simple):
            out.append('  <xsd:simpleType name="%s">' % t.name)
            base = 'xsd:token' if t.token and isinstance(t.base, Builtin) else xsd_type(schema, t.base)
            facets = t.facets
            if not facets:
                out.append('    <xsd:restriction base="%s"/>' % base)
            else:
                out.append('    <xsd:restriction base="%s">' % base)
                for f in facets:
                    out.append('      <xsd:%s value=%s/>' % (f.kind, quoteattr(f.value)))
                out.append('    </xsd:restriction>')
            out.append('  </xsd:simpleType>')
        elif isinstance(t, Complex):
            abstract = ' abstract="true"' if t.abstract else ''
            body = xsd_content(schema, t, '        ' if t.base else '    ')
            if t.base is None:
                if body:
                    out.append('  <xsd:complexType name="%s"%s>' % (t.name, abstract))
                    out += body
                    out.append('  </xsd:complexType>')
                else:
                    out.append('  <xsd:complexType name="%s"%s/>' % (t.name, abstract))
            else:
                out.append('  <xsd:complexType name="%s"%s>' % (t.name, abstract))
                out.append('    <xsd:complexContent>')
                if body:
                    out.append('      <xsd:extension base="%s">' % t.base.name)
                    out += body
                    out.append('      </xsd:extension>')
                else:
                    out.append('      <xsd:extension base="%s"/>' % t.base.name)
                out.append('    </xsd:complexContent>')
                out.append('  </xsd:complexType>')
    out.append('</xsd:schema>')
    return '\n'.join(out) + '\n'


def xsd_name(schema):
    return schema.resource.rsplit('/', 1)[-1]


# ---- Test cases

def sample_text(t):
    """A text that the type's reading accepts (and, where the description says enough, the
    schema too)."""
    if isinstance(t, Builtin):
        return t.sample
    for f in t.facets:
        if f.kind == 'enumeration':
            return f.value
        if f.kind == 'pattern' and 'accept' in f.flags:
            return f.flags['accept']
        if f.kind in ('length', 'minLength') and int(f.value) > 0:
            return 'x' * int(f.value)
        if f.kind == 'minInclusive':
            return f.value
    return sample_text(t.base)


def instance(t, name, indent=''):
    """A smallest element of complex type t: its required members with sample values."""
    attrs, children = [], []
    for m in all_members(t):
        if m.item == XSI_TYPE or m.occurs not in ('1', '1..n') or m.type is None:
            continue
        if m.node == 'attribute':
            attrs.append(' %s=%s' % (m.item, quoteattr(sample_text(m.type))))
        elif isinstance(m.type, Holder):
            xsi, concrete, _ = m.type.choices[-1]
            children.append(instance(concrete, m.item, ' xsi:type="%s"' % xsi))
        elif isinstance(m.type, Complex):
            children.append(instance(m.type, m.item))
        else:
            children.append('<%s>%s</%s>' % (m.item, escape(sample_text(m.type)), m.item))
    return '<%s%s%s>%s</%s>' % (name, indent, ''.join(attrs), ''.join(children), name)


def facet_values(t, f):
    """(accepted, refused) C++ value expressions at the facet's boundary."""
    b = builtin_of(t)
    real = 'double' if b.word == 'decimal' else 'float'
    if f.kind in ('length', 'minLength', 'maxLength'):
        n = int(f.value)
        s = lambda k: 'std::wstring(%d, L\'x\')' % k
        if f.kind == 'length':
            return [s(n)], [s(n - 1), s(n + 1)] if n > 0 else [s(n + 1)]
        if f.kind == 'minLength':
            return [s(n)], [s(n - 1)]
        return [s(n)], [s(n + 1)]
    if f.kind == 'enumeration':
        return None
    if f.kind == 'pattern':
        return ['std::wstring(%s)' % wstr(f.flags['accept'])], ['std::wstring(%s)' % wstr(f.flags['refuse'])]
    if b.number == 'real':
        v = '%s(%s)' % (real, f.value)
        up, down = 'std::nextafter(%s, %s(HUGE_VAL))' % (v, real), 'std::nextafter(%s, %s(-HUGE_VAL))' % (v, real)
        nan = 'std::numeric_limits<%s>::quiet_NaN()' % real
        return {'minInclusive': ([v], [down]), 'maxInclusive': ([v], [up]),
                'minExclusive': ([up], [v, nan]), 'maxExclusive': ([down], [v, nan])}[f.kind]
    n = int(f.value)
    v = lambda k: '%s(%d)' % (b.number, k)
    return {'minInclusive': ([v(n)], [v(n - 1)]), 'maxInclusive': ([v(n)], [v(n + 1)]),
            'minExclusive': ([v(n + 1)], [v(n)]), 'maxExclusive': ([v(n - 1)], [v(n)])}[f.kind]


def build(t, value):
    """Builds t through its checking constructor from a built-in value."""
    inner = value
    chain = []
    x = t.base
    while isinstance(x, Simple):
        chain.insert(0, x)
        x = x.base
    expr = '%s(%s)' % (builtin_of(t).cpp, inner)
    for c in chain:
        expr = '%s(%s)' % (c.cpp, expr)
    return '%s(%s)' % (t.cpp, expr)


def cases(model):
    out = ['// Generated by %s from %s. Do not edit.' % (GENERATOR, ', '.join(s.source for s in model.order)),
           '// The cases that follow from the schema descriptions: every checked facet at its boundary',
           '// and every choice holder with each of its types and an unknown one.',
           '#pragma once', '']
    for s in model.order:
        out.append('#include "TCX/%s/%s_All.h"' % (s.folder, s.folder))
    out += ['', '#include <cmath>', '#include <cstdint>', '#include <functional>', '#include <limits>',
            '#include <string>', '#include <vector>', '', 'namespace tcxcases {', '',
            'struct FacetCase_t {',
            '  std::string name;',
            '  std::vector<std::function<void()>> accepted;',
            '  std::vector<std::function<void()>> refused;',
            '  std::string file;',
            '  unsigned line;',
            '};', '',
            'struct HolderCase_t {',
            '  std::string name;',
            '  xml::XercesString_t ns;',
            '  // The element to read, without its namespace declarations.',
            '  std::string element;',
            '  std::string file;',
            '  // The line of an unknown xsi:type (held is npos), else the lines of the accessors.',
            '  unsigned readLine;',
            '  size_t held;',
            '  std::vector<unsigned> accessorLines;',
            '  // Reads the holder and gives its tests, in the order of its types.',
            '  std::function<std::vector<bool>(const xml::Node_t*, const xml::IStream_t&)> tests;',
            '  // Reads the holder and calls its accessor i.',
            '  std::function<void(const xml::Node_t*, const xml::IStream_t&, size_t)> access;',
            '};', '',
            'inline std::vector<FacetCase_t> FacetCases() {', '  std::vector<FacetCase_t> cases;']
    for s in model.order:
        for t in s.order:
            if not isinstance(t, Simple) or t.readonly:
                continue
            checked = [f for f in t.facets if f.checked]
            if positive(t):
                out.append('  cases.push_back({"%s positive", {[] { %s; }}, {[] { %s; }}, "../XML/XML_TypeConverters", 694});' % (
                    t.cpp, build(t, 'uint32_t(%d)' % int(sample_text(t))), build(t, 'uint32_t(0)')))
            enums = [f for f in checked if f.kind == 'enumeration']
            if enums:
                acc = ', '.join('[] { %s; }' % build(t, 'std::wstring(%s)' % wstr(e.value)) for e in enums)
                first = enums[0].value
                refusals = [first.lower() if first.lower() != first else first.upper(), enums[-1].value + ' ', '']
                ref = ', '.join('[] { %s; }' % build(t, 'std::wstring(%s)' % wstr(r)) for r in refusals)
                out.append('  cases.push_back({"%s enumeration", {%s}, {%s}, %s, %d});' % (
                    t.cpp, acc, ref, cstr(enums[0].file), enums[0].line))
            for f in checked:
                if f.kind == 'enumeration':
                    continue
                accepted, refused = facet_values(t, f)
                acc = ', '.join('[] { %s; }' % build(t, a) for a in accepted)
                ref = ', '.join('[] { %s; }' % build(t, r) for r in refused)
                out.append('  cases.push_back({%s, {%s}, {%s}, %s, %d});' % (
                    cstr('%s %s %s' % (t.cpp, f.kind, f.value)), acc, ref, cstr(f.file), f.line))
    out += ['  return cases;', '}', '', 'inline std::vector<HolderCase_t> HolderCases() {',
            '  std::vector<HolderCase_t> cases;']
    for s in model.order:
        for t in s.order:
            if not isinstance(t, Holder):
                continue
            lines = ', '.join(str(line) for _, _, line in t.choices)
            tests = '[](const xml::Node_t* n, const xml::IStream_t& s) { const %s h(n, s); return std::vector<bool>{%s}; }' % (
                t.cpp, ', '.join('h.Is%s()' % xsi for xsi, _, _ in t.choices))
            calls = ' '.join('if (i == %d) (void)h.%s();' % (i, xsi) for i, (xsi, _, _) in enumerate(t.choices))
            access = '[](const xml::Node_t* n, const xml::IStream_t& s, size_t i) { const %s h(n, s); %s }' % (
                t.cpp, calls)
            rows = [('unknown', instance(t.base, 'Holder', ' xsi:type="Unknown_t"'), 'std::string::npos')]
            for i, (xsi, c, _) in enumerate(t.choices):
                rows.append((xsi, instance(c, 'Holder', ' xsi:type="%s"' % xsi), str(i)))
            for label, element, held in rows:
                out.append('  cases.push_back({"%s %s", %s::gXmlNamespace, %s, %s, %d, %s, {%s},' % (
                    t.cpp, label, s.prefix, cstr(element), cstr(t.file), t.line, held, lines))
                out.append('                   %s,' % tests)
                out.append('                   %s});' % access)
    out += ['  return cases;', '}', '', '}  // namespace tcxcases']
    return '\n'.join(out) + '\n'


# ---- The list of schemas

def schemas_header(model):
    out = ['// Generated by %s. Do not edit.' % GENERATOR,
           '// The schemas bound here. Which of them a kind of document registers is the document',
           '// layer\'s choice; it merges their entries into one registry.',
           '#pragma once', '', '#include "XML/XML_Parser.h"', '', '#include <string>', '#include <vector>', '',
           'namespace tcx {', '',
           '// The prefixes of the schemas (%s).' % ', '.join(s.prefix for s in model.order),
           'const std::vector<std::string>& SchemaPrefixes();',
           '// The registry entry of the schema with that prefix and its own schema resource (empty for',
           '// an unknown prefix).',
           'xml::NamespaceTable_t Namespaces(const std::string& prefix);', '', '}  // namespace tcx']
    return '\n'.join(out) + '\n'


def schemas_source(model):
    out = ['// Generated by %s. Do not edit.' % GENERATOR, '#include "TCX/TCX_Schemas.h"', '']
    out += ['#include "TCX/%s/%s_Namespace.h"' % (s.folder, s.folder) for s in model.order]
    out += ['', 'namespace tcx {', '', 'const std::vector<std::string>& SchemaPrefixes() {',
            '  static const std::vector<std::string> prefixes = {%s};' % ', '.join(cstr(s.prefix) for s in model.order),
            '  return prefixes;', '}', '', 'xml::NamespaceTable_t Namespaces(const std::string& prefix) {']
    for s in model.order:
        out.append('  if (prefix == %s) return %s::Namespaces(%s::gcSchemaResource);' % (cstr(s.prefix), s.prefix, s.prefix))
    out += ['  return {};', '}', '', '}  // namespace tcx']
    return '\n'.join(out) + '\n'


# ---- Output

def code_files(model):
    files = {}
    for s in model.order:
        files['TCX/%s/%s_Namespace.h' % (s.folder, s.folder)] = namespace_header(s)
        files['TCX/%s/%s_All.h' % (s.folder, s.folder)] = all_header(s)
        for t in s.order:
            if isinstance(t, Simple):
                files[t.header] = simple_header(t)
            elif isinstance(t, Complex):
                files[t.header] = complex_header(t)
            else:
                files[t.header] = holder_header(t)
        files.update(sources(s))
    files['TCX/TCX_GeneratedCases.h'] = cases(model)
    files['TCX/TCX_Schemas.h'] = schemas_header(model)
    files['TCX/TCX_Schemas.cpp'] = schemas_source(model)
    return files


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + '.tmp', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(path + '.tmp', path)


def main(argv):
    args = argv[1:]
    opts = {}
    while args and args[0].startswith('--'):
        if len(args) < 2:
            sys.exit(__doc__)
        opts[args[0]] = args[1]
        args = args[2:]
    if not args:
        sys.exit(__doc__)
    model = Model([Schema(path) for path in args])
    if '--list' in opts:
        if opts['--list'] == 'code':
            print(';'.join(sorted(code_files(model).keys())))
        elif opts['--list'] == 'xsd':
            print(';'.join(xsd_name(s) for s in model.order))
        else:
            sys.exit(__doc__)
        return
    if not {'--host', '--out', '--xsd'} <= opts.keys():
        sys.exit(__doc__)
    for name, text in code_files(model).items():
        write(os.path.join(opts['--out'], name), text)
    for s in model.order:
        write(os.path.join(opts['--xsd'], xsd_name(s)), xsd(s, opts['--host']))


if __name__ == '__main__':
    main(sys.argv)

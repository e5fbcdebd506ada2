"""The model of the TCX schema descriptions that generate.py reads: the rows of each CSV file
checked and gathered into schemas, simple, complex and holder types, their facets and members,
with every type reference resolved (see generate.py for the columns and the kinds of row)."""
import csv
import os
import re
import sys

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

"""Reads the description of the IPC boundary: the *.ipc files of core/IPC/areas/.

The syntax is line by line; `#` starts a comment, which goes with the line into the generated
code. docs/adding-a-module.md ("A new IPC call", "A new record") walks through it.

    area Device                              the file's area of the service (one per file)
    served-by DeviceCallsAdapter service/pellamService/devices/DeviceCallsAdapter.h
                                             the component that serves the area's calls

    call getDevices -> [ClientDevice]        a synchronous call and its result
    call setFriendlyName:(string name) forDevice:(u32 device) -> bool
    oneway getDeviceInfoFromServer:(u32 unitID)
                                             a call without reply
    callback deviceConnected:(ClientDevice device)
                                             a one-way call of the service to the user interface
    call enoughSpaceCheck:(UpdateGroup updateGroup) device:(ClientDevice device) -> bool  unserved
                                             a call no component serves yet: the client gets the
                                             "not served" error, the service logs it once
    call getSizeOfFiles:(strings paths) ... -> i64  limit 4 MiB  background
                                             the most bytes of arguments a call (or one-way
                                             call) may carry, in KiB or MiB (DEFAULT_ARGUMENT_LIMIT
                                             when not given): a call over it is refused with
                                             "<selector> takes at most N bytes of arguments" and
                                             never decoded. A call marked background is decoded
                                             and served on the service's queue for calls, not on
                                             its main thread (its component serves it from any
                                             thread), and answered when it is done

    header core/device/DeviceRecords.h       a generated header of records (records-only
      include "core/device/StorageKinds.h"   files start with `records NAME`); what its
    cpp inline constexpr qint32 kA = 0;      C++ lines need; C++ standing as written
    record StorageSummary                    a record (`struct` for public fields)
      new unitID freeSpace                   a constructor of these fields
      cpp bool isFull() const;               a member as written (also private-cpp,
                                             mutable-cpp, mutable-private-cpp)
      unitID     u32                         a field: name type [= default] [set|private|
      freeSpace  u64 = 0  set                inherited], in wire order
    Further record lines: base CLASS, final, wire NAME, mutable CLASS, setters, protected,
    equality default|none, coding fields|custom, after-read FUNCTION, values STRUCT
    (ipcrecords.py generates them).

The selector is what goes on the wire: the parts before each "(", joined ("setFriendlyName:
forDevice:"). A result "u64 & error" is a count with an error beside it.

Types (the same in calls and in records):
    bool i8 i32 u8 u16 u32 i64 u64 float double      numbers
    string data date array dict strings               QString QByteArray QDateTime QVariantList
                                                      QVariantMap QStringList (no "object", any
                                                      value: a field and a call name what they hold;
                                                      "array" and "dict", untyped values, in a call
                                                      only: a field names its record or value)
    json-array  json-array?                           QJsonArray (std::optional<QJsonArray>): JSON
                                                      carried unchanged, written as an array of its
                                                      values (the same bytes as "array" of them)
    url  url?  url-text  url-text?                    QUrl written as a URL object (empty: nil),
                                                      std::optional<QUrl> the same; either as text
    error?                                            std::optional<Error>
    string? strings? date? array? i64? bool?          absent values written as nil (bool? and
                                                      i64? as number objects)
    u64-as-i64                                        quint64 written as a signed 64-bit value
    Record  Record?  [Record]  [Record]?              a record, or nothing, a list, a list or
                                                      nothing
    Record*  [Record*]                                a record held by a shared pointer (null:
                                                      nil), a list of them; each written as Record
    [u32] [u64]                                       lists of numbers, written as number objects
    u64# double# ...                                  one number written as a number object
    [url]  {url}                                      QList<QUrl> (QSet<QUrl>), each a URL object
    {Key: Value}  {Key: Value}?                       a dictionary (QMap) of values of these types,
                                                      a dictionary or nothing (nil)
    map as QHash<K, V>   list as QList<V>             a dictionary or list of any C++ type whose
                                                      keys and values the coder writes (encodeValue)
    value as CppType                                  a C++ type that writes and reads itself
                                                      (encodeWithCoder, static decode(Decoder&)), as
                                                      a field whose wire form a record cannot give
    any type "as CppType"                             held as another C++ type (an enum, an alias,
                                                      a narrower number) with the same wire form
"""

import os
import re
from dataclasses import dataclass, field


class SchemaError(Exception):
    pass


# The arguments a call carries at most unless its line says otherwise: numbers, names and a
# request record with its files and texts take some kilobytes; the lists a user picks (music,
# paths) say their own limit.
DEFAULT_ARGUMENT_LIMIT = 1024 * 1024
LIMIT_MARK = re.compile(r"(?:^|\s)limit\s+(\d+)\s*(KiB|MiB)(?=\s|$)")


# kind: (C++ type, coder call, empty value or None for "{}", passed by value)
SCALARS = {
    "bool": ("bool", "Bool", "false"),
    "i8": ("qint8", "Int8", "0"),
    "i32": ("qint32", "Int", "0"),
    "u8": ("quint8", "UInt8", "0"),
    "u16": ("quint16", "UInt16", "0"),
    "u32": ("quint32", "UInt32", "0"),
    "i64": ("qint64", "Int64", "0"),
    "u64": ("quint64", "Uint64", "0"),
    "float": ("float", "Float", "0.0f"),
    "double": ("double", "Double", "0.0"),
}
OBJECTS = {
    "string": ("QString", "String"),
    "string?": ("std::optional<QString>", "OptionalString"),
    "strings": ("QStringList", "StringArray"),
    "strings?": ("std::optional<QStringList>", "OptionalStringArray"),
    "data": ("QByteArray", "Data"),
    "date": ("QDateTime", "Date"),
    "date?": ("std::optional<QDateTime>", "OptionalDate"),
    "url": ("QUrl", "URL"),
    "url?": ("std::optional<QUrl>", "URLObject"),
    "url-text?": ("std::optional<QUrl>", "URLString"),
    "url-text": ("QUrl", "URLText"),
    "error?": ("std::optional<Error>", "Error"),
    "array": ("QVariantList", "Array"),
    "array?": ("std::optional<QVariantList>", "OptionalArray"),
    "dict": ("QVariantMap", "Dictionary"),
    "json-array": ("QJsonArray", "JsonArray"),
    "json-array?": ("std::optional<QJsonArray>", "OptionalJsonArray"),
    "bool?": ("std::optional<bool>", "OptionalBoolNumber"),
    "i64?": ("std::optional<qint64>", "OptionalIntegerNumber"),
    "u64-as-i64": ("quint64", "UnsignedAsSigned"),
    "[url]": ("QList<QUrl>", "URLList"),
    "{url}": ("QSet<QUrl>", "URLSet"),
}
NUMBER_LISTS = {"[u32]": "quint32", "[u64]": "quint64", "[i64]": "qint64", "[i32]": "qint32"}
IDENT = re.compile(r"^[A-Za-z_][A-Za-z_0-9]*$")


@dataclass
class Type:
    text: str  # as written, without "as"
    cpp: str  # the C++ type of a value
    code: str  # the coder's code<...> call
    scalar: bool = False
    empty_value: str = "{}"
    record: str = ""  # the record class for record kinds
    records: tuple = ()  # every record class the type names
    template: str = ""  # template argument of the code call

    @property
    def param(self):
        return self.cpp if self.scalar else f"const {self.cpp}&"

    def code_call(self, coder, value):
        if self.template:
            return f"{coder}.template code{self.code}<{self.template}>({value});"
        return f"{coder}.code{self.code}({value});"


def parse_type(text, where=""):
    text = text.strip()
    cpp_override = None
    m = re.match(r"^(.*?)\s+as\s+(.+)$", text)
    if m:
        text, cpp_override = m.group(1).strip(), m.group(2).strip()
    if text in ("map", "list", "value"):
        if not cpp_override:
            raise SchemaError(f"{where}'{text}' names its C++ type: '{text} as {'QMap<...>' if text == 'map' else 'CppType'}'")
        return Type(text, cpp_override, {"map": "Map", "list": "List", "value": "Value"}[text])
    t = _parse_kind(text, where)
    if cpp_override:
        if t.scalar and t.code != "Number":
            # Held as another C++ type: converted to the wire's type and back.
            t.template = t.cpp
            t.code = "Converted"
        t.cpp = cpp_override
    return t


def _parse_kind(text, where):
    if re.fullmatch(r"\[?object\*?\]?\??", text):
        raise SchemaError(f"{where}'object' (any value) is no type: name the record or value it holds, so that "
                          "the two ends that disagree on it do not compile")
    if text.endswith("#") and text[:-1] in SCALARS:
        cpp, _, empty = SCALARS[text[:-1]]
        return Type(text, cpp, "Number", scalar=True, empty_value=empty)
    if text in SCALARS:
        cpp, code, empty = SCALARS[text]
        return Type(text, cpp, code, scalar=True, empty_value=empty)
    if text in OBJECTS:
        cpp, code = OBJECTS[text]
        return Type(text, cpp, code)
    if text in NUMBER_LISTS:
        cpp = NUMBER_LISTS[text]
        return Type(text, f"QList<{cpp}>", "NumberList")
    if text.startswith("{") and text.endswith("}?"):
        # A dictionary or nothing: nil on the wire when absent.
        inner = _parse_kind(text[:-1], where)
        return Type(text, f"std::optional<{inner.cpp}>", "OptionalMap", records=inner.records)
    if text.startswith("{") and text.endswith("}"):
        inner = text[1:-1]
        depth = 0
        for i, ch in enumerate(inner):
            if ch in "{[<":
                depth += 1
            elif ch in "}]>":
                depth -= 1
            elif ch == ":" and depth == 0:
                key = _parse_kind(inner[:i].strip(), where)
                value = _parse_kind(inner[i + 1:].strip(), where)
                return Type(text, f"QMap<{key.cpp}, {value.cpp}>", "Map", records=key.records + value.records)
        raise SchemaError(f"{where}{text!r}: a dictionary is {{Key: Value}}")
    m = re.match(r"^\[([A-Za-z_][A-Za-z_0-9]*)\*\]$", text)
    if m:
        cls = m.group(1)
        return Type(text, f"QList<std::shared_ptr<{cls}>>", "PointerList", record=cls, records=(cls,), template=cls)
    m = re.match(r"^([A-Za-z_][A-Za-z_0-9]*)\*$", text)
    if m:
        cls = m.group(1)
        return Type(text, f"std::shared_ptr<{cls}>", "OptionalPointer", record=cls, records=(cls,), template=cls)
    m = re.match(r"^\[([A-Za-z_][A-Za-z_0-9]*)\](\??)$", text)
    if m:
        cls = m.group(1)
        if m.group(2):
            return Type(text, f"std::optional<QList<{cls}>>", "OptionalRecordArray", record=cls, records=(cls,),
                        template=cls)
        return Type(text, f"QList<{cls}>", "RecordArray", record=cls, records=(cls,))
    m = re.match(r"^([A-Za-z_][A-Za-z_0-9]*)(\??)$", text)
    if m:
        cls = m.group(1)
        if m.group(2):
            return Type(text, f"std::optional<{cls}>", "OptionalRecord", record=cls, records=(cls,))
        return Type(text, cls, "Record", record=cls, records=(cls,))
    raise SchemaError(f"{where}unknown type {text!r}")


@dataclass
class Arg:
    name: str
    type: Type


@dataclass
class Call:
    area: str
    keyword: str  # call, oneway, callback
    selector: str
    args: list
    result: Type = None  # None: void
    out_error: bool = False  # "-> T & error"
    served: bool = True
    comment: str = ""
    where: str = ""
    argument_limit: int = DEFAULT_ARGUMENT_LIMIT
    background: bool = False

    @property
    def method(self):
        return self.selector.split(":")[0]

    @property
    def is_callback(self):
        return self.keyword == "callback"

    @property
    def oneway(self):
        return self.keyword in ("oneway", "callback")

    @property
    def is_void(self):
        return self.result is None

    def ret_type(self):
        return "void" if self.is_void else self.result.cpp

    def empty(self):
        return self.result.empty_value if self.result else ""

    def records(self):
        out = []
        for a in self.args:
            out += a.type.records
        if self.result:
            out += self.result.records
        return out


@dataclass
class Area:
    name: str
    path: str
    comment: list = field(default_factory=list)
    served_by: tuple = None  # (class, header)
    calls: list = field(default_factory=list)
    callbacks: list = field(default_factory=list)
    records_only: bool = False
    headers: list = field(default_factory=list)
    relays: list = field(default_factory=list)


@dataclass
class RelayArg:
    """An argument a relay row converts: the service's C++ type of it and the function that gives
    its wire form (none: the service's value converts by itself)."""
    name: str
    cpp: str
    via: str = ""


@dataclass
class RelayRow:
    method: str  # the service-side interface's method
    selector: str  # the callback it sends
    converted: list  # RelayArg
    where: str = ""
    callback: "Call" = None  # found by check()


@dataclass
class Relay:
    """A component's delegate interface implemented by sending callbacks: one row per method."""
    name: str
    base: str
    base_header: str
    comment: list = field(default_factory=list)
    includes: list = field(default_factory=list)  # what the conversion functions need
    rows: list = field(default_factory=list)
    where: str = ""
    weak: bool = False  # holds the target weakly: nothing is sent once it is gone


SIGNATURE_PART = re.compile(r"\s*([A-Za-z_][A-Za-z_0-9]*):\(([^()]*)\)")


def parse_signature(text, where):
    """'a:(u32 x) b:(string y)' or 'name' -> (selector, [Arg], rest of the line)."""
    text = text.strip()
    m = re.match(r"^([A-Za-z_][A-Za-z_0-9]*)(?=\s|$|-)", text)
    if m and not text[m.end():].lstrip().startswith(":"):
        # A bare name, unless the name is followed by ":(".
        if not re.match(r"^[A-Za-z_][A-Za-z_0-9]*:\(", text):
            return m.group(1), [], text[m.end():]
    selector = ""
    args = []
    pos = 0
    while True:
        m = SIGNATURE_PART.match(text, pos)
        if not m:
            break
        inner = m.group(2).strip()
        pieces = inner.rsplit(None, 1)
        if len(pieces) != 2 or not IDENT.match(pieces[1]):
            raise SchemaError(f"{where}{m.group(1)}:({inner}) is not 'type name'")
        args.append(Arg(pieces[1], parse_type(pieces[0], where)))
        selector += m.group(1) + ":"
        pos = m.end()
    if not selector:
        raise SchemaError(f"{where}cannot read the signature {text!r}")
    rest = text[pos:]
    # A keyword without argument, such as the out-error of "... error: -> u64 & error".
    while True:
        m = re.match(r"\s*([A-Za-z_][A-Za-z_0-9]*):(?!\()", rest)
        if not m:
            break
        selector += m.group(1) + ":"
        rest = rest[m.end():]
    return selector, args, rest


def split_comment(line):
    """The line without its comment, and the comment's text."""
    if "#" not in line:
        return line.rstrip(), ""
    code, comment = line.split("#", 1)
    return code.rstrip(), comment.strip()


@dataclass
class Field:
    name: str
    type: Type
    default: str = ""
    setter: bool = False
    comment: list = field(default_factory=list)
    where: str = ""
    private: bool = False  # no getter: the record's own C++ lines reach it
    inherited: bool = False  # a member of the record's base class, which has its getter


@dataclass
class Cpp:
    """C++ written as it stands: a member of a record, or a declaration of a header."""
    lines: list
    comment: list = field(default_factory=list)
    place: str = "public"  # public, private, mutable; for headers: before (the default) or after the records


@dataclass
class Record:
    name: str
    header: "Header"
    style: str  # "class": fields behind getters; "struct": public fields
    comment: list = field(default_factory=list)
    base: str = ""
    final: bool = False
    wire: str = ""
    mutable: str = ""
    mutable_comment: list = field(default_factory=list)
    setters: bool = False
    protected: bool = False  # members open to subclasses written by hand
    constructors: list = field(default_factory=list)  # ([field names], comment)
    equality: str = "default"  # default or none
    coding: str = "fields"  # fields, or custom (written by hand)
    after_read: str = ""  # a member function the reader calls on the record it read
    values: str = ""  # the fields held in one public struct of this name
    fields: list = field(default_factory=list)
    members: list = field(default_factory=list)  # Cpp
    order: list = field(default_factory=list)  # the fields and members as written
    where: str = ""

    @property
    def wire_name(self):
        return self.wire or self.name

    def member(self, f):
        """How the record's code names a field: its member, or a path into a member."""
        first, dot, rest = f.name.partition(".")
        if self.style == "struct":
            return f.name
        if self.values:
            return "mFields." + f.name
        return "m" + first[0].upper() + first[1:] + dot + rest


@dataclass
class Header:
    path: str
    file: str
    comment: list = field(default_factory=list)
    includes: list = field(default_factory=list)
    items: list = field(default_factory=list)  # Record or Cpp, in the order written

    @property
    def records(self):
        return [i for i in self.items if isinstance(i, Record)]


RECORD_KEYWORDS = ("base", "final", "wire", "mutable", "setters", "new", "equality", "coding", "cpp", "private-cpp",
                   "mutable-cpp", "mutable-private-cpp", "after-read", "values", "protected")


def _indent(line):
    return len(line) - len(line.lstrip(" "))


def parse_file(path, text=None):
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    area = None
    leading = []
    pending = []  # comment lines waiting for the statement they stand above
    header = None
    record = None
    relay = None
    lines = text.splitlines()
    number = 0

    def take_block(first, indent):
        """A cpp statement's lines: its own text and the lines indented deeper than it."""
        nonlocal number
        out = [first] if first else []
        while number < len(lines):
            nxt = lines[number]
            if nxt.strip() and _indent(nxt) <= indent:
                break
            if not nxt.strip():
                # A blank line ends the block unless the block goes on after it.
                ahead = number + 1
                while ahead < len(lines) and not lines[ahead].strip():
                    ahead += 1
                if ahead >= len(lines) or _indent(lines[ahead]) <= indent:
                    break
                out.append("")
                number += 1
                continue
            out.append(nxt[indent + 4:] if _indent(nxt) >= indent + 4 else nxt.strip())
            number += 1
        return out

    while number < len(lines):
        raw = lines[number]
        number += 1
        where = f"{path}:{number}: "
        indent = _indent(raw)
        code, comment = split_comment(raw)
        if not code.strip():
            if comment or raw.strip() == "#":
                pending.append(comment)
            elif pending and area is not None and record is None and header is None and \
                    not area.calls and not area.callbacks and area.served_by is None:
                area.comment += pending
                pending = []
            elif pending and area is None:
                leading += pending
                pending = []
            continue
        words = code.split()
        keyword = words[0]
        if indent == 0:
            record = None
            relay = None
        if keyword in ("area", "records") and indent == 0:
            if area is not None:
                raise SchemaError(f"{where}one area per file")
            if len(words) != 2 or not IDENT.match(words[1]):
                raise SchemaError(f"{where}{keyword} NAME")
            area = Area(words[1], path, leading + pending, records_only=keyword == "records")
            pending = []
            continue
        if area is None:
            raise SchemaError(f"{where}the file starts with 'area NAME' or 'records NAME'")
        if record is not None and indent > 0:
            _record_line(record, raw, code, comment, words, pending, where, take_block, indent)
            pending = []
            continue
        if relay is not None and indent > 0:
            if keyword == "include" and len(words) == 2:
                relay.includes.append(words[1])
            else:
                relay.rows.append(_relay_row(words, where))
            pending = []
            continue
        if header is not None and indent > 0:
            if keyword == "include" and len(words) == 2:
                header.includes.append(words[1])
            elif keyword == "cpp":
                block = take_block(raw.strip()[4:] if len(raw.strip()) > 3 else "", indent)
                header.items.append(Cpp(block, pending))
            else:
                raise SchemaError(f"{where}a header holds 'include' and 'cpp' lines")
            pending = []
            continue
        if indent > 0:
            raise SchemaError(f"{where}an indented line belongs to a header or a record")
        if keyword == "served-by":
            if len(words) != 3:
                raise SchemaError(f"{where}served-by CLASS HEADER")
            area.served_by = (words[1], words[2])
            pending = []
            continue
        if keyword == "relay":
            m = re.match(r"^relay\s+([A-Za-z_]\w*)\s*:\s*([A-Za-z_][\w:]*)\s+(\S+\.h)(\s+weak)?$", code.strip())
            if not m:
                raise SchemaError(f"{where}relay NAME : INTERFACE INTERFACE.h [weak]")
            relay = Relay(m.group(1), m.group(2), m.group(3), pending, where=where, weak=bool(m.group(4)))
            area.relays.append(relay)
            header = None
            pending = []
            continue
        if keyword == "header":
            if len(words) != 2 or not words[1].endswith(".h"):
                raise SchemaError(f"{where}header PATH.h")
            header = Header(words[1], path, pending)
            area.headers.append(header)
            pending = []
            continue
        if keyword in ("record", "struct"):
            if header is None:
                raise SchemaError(f"{where}a record stands in a header: 'header PATH.h' first")
            m = re.match(r"^(record|struct)\s+([A-Za-z_]\w*)\s*(?::\s*(.+))?$", code.strip())
            if not m:
                raise SchemaError(f"{where}record NAME [: BASE]")
            record = Record(m.group(2), header, "class" if keyword == "record" else "struct", pending,
                            base=(m.group(3) or "").strip(), where=where)
            header.items.append(record)
            pending = []
            continue
        if keyword == "cpp":
            if header is None:
                raise SchemaError(f"{where}cpp lines stand in a header")
            block = take_block(raw[4:] if len(raw) > 3 else "", 0)
            header.items.append(Cpp(block, pending, "after" if header.records else "before"))
            pending = []
            continue
        if keyword in ("call", "oneway", "callback"):
            if area.records_only:
                raise SchemaError(f"{where}a file of records holds no calls")
            _call_line(area, keyword, code, comment, where)
            pending = []
            continue
        raise SchemaError(f"{where}unknown statement {keyword!r}")
    if area is None:
        raise SchemaError(f"{path}: no area")
    return area


def _record_line(record, raw, code, comment, words, pending, where, take_block, indent):
    keyword = words[0]
    if keyword in ("cpp", "private-cpp", "mutable-cpp", "mutable-private-cpp"):
        first = raw.strip()[len(keyword):].strip()
        block = take_block(first, indent)
        place = {"cpp": "public", "private-cpp": "private", "mutable-cpp": "mutable",
                 "mutable-private-cpp": "mutable-private"}[keyword]
        record.members.append(Cpp(block, list(pending), place))
        record.order.append(record.members[-1])
        return
    if keyword == "base":
        record.base = code.strip()[len("base"):].strip()
    elif keyword == "final" and len(words) == 1:
        record.final = True
    elif keyword == "wire" and len(words) == 2:
        record.wire = words[1]
    elif keyword == "mutable" and len(words) == 2:
        record.mutable = words[1]
        record.mutable_comment = list(pending) + ([comment] if comment else [])
    elif keyword == "setters" and len(words) == 1:
        record.setters = True
    elif keyword == "protected" and len(words) == 1:
        record.protected = True
    elif keyword == "new":
        record.constructors.append((words[1:], list(pending) + ([comment] if comment else [])))
    elif keyword == "equality" and len(words) == 2 and words[1] in ("default", "none"):
        record.equality = words[1]
    elif keyword == "coding" and len(words) == 2 and words[1] in ("fields", "custom"):
        record.coding = words[1]
    elif keyword == "after-read" and len(words) == 2 and IDENT.match(words[1]):
        record.after_read = words[1]
    elif keyword == "values" and len(words) == 2 and IDENT.match(words[1]):
        record.values = words[1]
    elif keyword in RECORD_KEYWORDS:
        raise SchemaError(f"{where}cannot read {code.strip()!r}")
    else:
        _field_line(record, code, comment, pending, where)


def _field_line(record, code, comment, pending, where):
    words = code.split()
    marks = []
    while len(words) > 2 and words[-1] in ("set", "private", "inherited"):
        marks.insert(0, words.pop())
    m = re.match(r"^\s*([A-Za-z_][\w.]*)\s+(.+?)(?:\s*=\s*(.+?))?$", " ".join(words))
    if not m:
        raise SchemaError(f"{where}a field is 'name type [= default] [set] [private]'")
    if "." in m.group(1) and (m.group(3) or marks):
        raise SchemaError(f"{where}a field inside a member ({m.group(1)}) has no default and no marks")
    t = parse_type(m.group(2), where)
    if re.search(r"(?<![\w-])(array\??|dict)(?![\w-])", t.text):
        raise SchemaError(f"{where}the field {m.group(1)} names what it holds: '{t.text}' (untyped values) stands "
                          "only in a call, so that the two ends that disagree on a field do not compile")
    f = Field(m.group(1), t, (m.group(3) or "").strip(), "set" in marks, list(pending) + ([comment] if comment else []),
              where, "private" in marks, "inherited" in marks)
    if any(x.name == f.name for x in record.fields):
        raise SchemaError(f"{where}the field {f.name} is there twice")
    record.fields.append(f)
    record.order.append(f)


def _call_line(area, keyword, code, comment, where):
    selector, args, rest = parse_signature(code.strip()[len(keyword):], where)
    limit = None
    m = LIMIT_MARK.search(rest)
    if m:
        limit = int(m.group(1)) * (1024 if m.group(2) == "KiB" else 1024 * 1024)
        rest = rest[:m.start()] + " " + rest[m.end():]
        if LIMIT_MARK.search(rest):
            raise SchemaError(f"{where}{selector}: one 'limit' only")
        if limit <= 0:
            raise SchemaError(f"{where}{selector}: a limit of no bytes")
    result = None
    out_error = False
    rest = rest.strip()
    if rest.startswith("->"):
        if keyword != "call":
            raise SchemaError(f"{where}only a synchronous call has a result")
        words = rest[2:].split()
        marks = []
        # Marks follow the type: lower-case words that are no type and no part of one.
        while (len(words) > 1 and re.fullmatch(r"[a-z-]+", words[-1]) and words[-1] not in SCALARS and
               words[-1] not in OBJECTS and words[-2] not in ("as", "&")):
            marks.insert(0, words.pop())
        result_text, flag = " ".join(words), " ".join(marks)
        m = re.match(r"^(.*?)\s*&\s*error$", result_text)
        if m:
            result_text, out_error = m.group(1), True
            if not selector.endswith("error:"):
                raise SchemaError(f"{where}a result '& error' needs the keyword 'error:' last")
        result = parse_type(result_text, where)
        rest = flag or ""
    flags = rest.split()
    for flag in flags:
        if flag not in ("unserved", "background"):
            raise SchemaError(f"{where}unknown mark {flag!r} (only 'unserved', 'background' and 'limit N KiB|MiB')")
    if keyword == "callback" and (flags or limit is not None):
        raise SchemaError(f"{where}a callback is never unserved, limited or served in the background")
    if "background" in flags and "unserved" in flags:
        raise SchemaError(f"{where}{selector}: a call not served is not served in the background either")
    call = Call(area.name, keyword, selector, args, result, out_error, "unserved" not in flags, comment, where,
                limit if limit is not None else DEFAULT_ARGUMENT_LIMIT, "background" in flags)
    expected = selector.count(":") - (1 if out_error else 0)
    if expected != len(args):
        raise SchemaError(f"{where}{selector}: {len(args)} arguments for {expected} keywords")
    (area.callbacks if call.is_callback else area.calls).append(call)


def _relay_row(words, where):
    """'method selector [argument from CppType [via function]]...'"""
    if len(words) < 2 or not IDENT.match(words[0]) or not re.fullmatch(r"(\w+:)+|\w+", words[1]):
        raise SchemaError(f"{where}a relay row is 'method callback-selector [argument from Type [via function]]...'")
    row = RelayRow(words[0], words[1], [], where)
    rest = words[2:]
    while rest:
        if len(rest) < 3 or rest[1] != "from":
            raise SchemaError(f"{where}a converted argument is 'argument from Type [via function]'")
        arg = RelayArg(rest[0], rest[2])
        rest = rest[3:]
        if rest[:1] == ["via"]:
            if len(rest) < 2 or not re.fullmatch(r"[A-Za-z_][\w:]*", rest[1]):
                raise SchemaError(f"{where}'via' names a function")
            arg.via = rest[1]
            rest = rest[2:]
        row.converted.append(arg)
    return row


def load(paths):
    areas = [parse_file(p) for p in sorted(paths)]
    check(areas)
    return areas


def check(areas):
    names = set()
    for a in areas:
        if a.name in names:
            raise SchemaError(f"{a.path}: the area {a.name} is described twice")
        names.add(a.name)
        if any(c.served for c in a.calls) and not a.served_by and a.name != "Session":
            raise SchemaError(f"{a.path}: served calls but no 'served-by'")
    for side in ("calls", "callbacks"):
        seen = {}
        sigs = {}
        for a in areas:
            for c in getattr(a, side):
                if c.selector in seen:
                    raise SchemaError(f"{c.where}{c.selector} is also in {seen[c.selector]}")
                seen[c.selector] = a.name
                sig = (c.method, tuple(x.type.param for x in c.args))
                if sig in sigs:
                    raise SchemaError(f"{c.where}{c.selector} and {sigs[sig]} give the same C++ method")
                sigs[sig] = c.selector
    callbacks = {c.selector: c for a in areas for c in a.callbacks}
    relays = set()
    for a in areas:
        for r in a.relays:
            if r.name in relays:
                raise SchemaError(f"{r.where}the relay {r.name} is described twice")
            relays.add(r.name)
            for row in r.rows:
                row.callback = callbacks.get(row.selector)
                if row.callback is None:
                    raise SchemaError(f"{row.where}{row.selector} is no callback")
                names = [x.name for x in row.callback.args]
                for arg in row.converted:
                    if arg.name not in names:
                        raise SchemaError(f"{row.where}{row.selector} has no argument {arg.name}")
    for side in ("calls", "callbacks"):
        methods = {}
        for a in areas:
            for c in getattr(a, side):
                if methods.setdefault(c.method, a.name) != a.name:
                    raise SchemaError(f"{c.where}{c.method} is in the areas {methods[c.method]} and {a.name}")


def area_files(folder):
    return [os.path.join(folder, f) for f in sorted(os.listdir(folder)) if f.endswith(".ipc")]

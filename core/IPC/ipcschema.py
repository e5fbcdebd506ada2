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

The selector is what goes on the wire: the parts before each "(", joined ("setFriendlyName:
forDevice:"). A result "u64 & error" is a count with an error beside it.

Types (the same in calls and in records):
    bool i8 i32 u8 u16 u32 i64 u64 float double      numbers
    string data date object array dict strings        QString QByteArray QDateTime QVariant
                                                      QVariantList QVariantMap QStringList
    url url-text                                      std::optional<QUrl>, written as a URL
                                                      object, or as its text
    error?                                            std::optional<Error>
    string? strings? date? array? i64? bool?          absent values written as nil (bool? and
                                                      i64? as number objects)
    u64-as-i64                                        quint64 written as a signed 64-bit value
    Record  Record?  [Record]  [Record]?              a record, or nothing, a list, a list or
                                                      nothing
    [u32] [u64]                                       lists of numbers, written as number objects
    {Key: Value}                                      a dictionary (QMap) of values of these types
    any type "as CppType"                             held as another C++ type (an enum, an alias,
                                                      a narrower number) with the same wire form
"""

import os
import re
from dataclasses import dataclass, field


class SchemaError(Exception):
    pass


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
    "url": ("std::optional<QUrl>", "URLObject"),
    "url-text": ("std::optional<QUrl>", "URLString"),
    "error?": ("std::optional<Error>", "Error"),
    "object": ("QVariant", "Object"),
    "array": ("QVariantList", "Array"),
    "array?": ("std::optional<QVariantList>", "OptionalArray"),
    "dict": ("QVariantMap", "Dictionary"),
    "bool?": ("std::optional<bool>", "OptionalBoolNumber"),
    "i64?": ("std::optional<qint64>", "OptionalIntegerNumber"),
    "u64-as-i64": ("quint64", "UnsignedAsSigned"),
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
        targs = f"<{self.template}>" if self.template else ""
        return f"{coder}.code{self.code}{targs}({value});"


def parse_type(text, where=""):
    text = text.strip()
    cpp_override = None
    m = re.match(r"^(.*?)\s+as\s+(.+)$", text)
    if m:
        text, cpp_override = m.group(1).strip(), m.group(2).strip()
    t = _parse_kind(text, where)
    if cpp_override:
        if t.scalar and t.code in ("Uint64",):
            t.code = "UnsignedInteger"
        elif t.scalar and t.code in ("Int64",):
            t.code = "Integer"
        t.cpp = cpp_override
    return t


def _parse_kind(text, where):
    if text in SCALARS:
        cpp, code, empty = SCALARS[text]
        return Type(text, cpp, code, scalar=True, empty_value=empty)
    if text in OBJECTS:
        cpp, code = OBJECTS[text]
        return Type(text, cpp, code)
    if text in NUMBER_LISTS:
        cpp = NUMBER_LISTS[text]
        return Type(text, f"QList<{cpp}>", "NumberList")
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


def parse_file(path, text=None):
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    area = None
    leading = []
    for number, raw in enumerate(text.splitlines(), 1):
        where = f"{path}:{number}: "
        code, comment = split_comment(raw)
        if not code.strip():
            if comment and area is not None and not area.calls and not area.callbacks and area.served_by is None:
                area.comment.append(comment)
            elif comment and area is None:
                leading.append(comment)
            continue
        words = code.split()
        keyword = words[0]
        if keyword == "area":
            if area is not None:
                raise SchemaError(f"{where}one area per file")
            if len(words) != 2 or not IDENT.match(words[1]):
                raise SchemaError(f"{where}area NAME")
            area = Area(words[1], path, leading)
            continue
        if area is None:
            raise SchemaError(f"{where}the file starts with 'area NAME'")
        if keyword == "served-by":
            if len(words) != 3:
                raise SchemaError(f"{where}served-by CLASS HEADER")
            area.served_by = (words[1], words[2])
            continue
        if keyword in ("call", "oneway", "callback"):
            selector, args, rest = parse_signature(code.strip()[len(keyword):], where)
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
                if flag != "unserved":
                    raise SchemaError(f"{where}unknown mark {flag!r} (only 'unserved')")
            if keyword == "callback" and flags:
                raise SchemaError(f"{where}a callback is never unserved")
            call = Call(area.name, keyword, selector, args, result, out_error, "unserved" not in flags, comment,
                        where)
            expected = selector.count(":") - (1 if out_error else 0)
            if expected != len(args):
                raise SchemaError(f"{where}{selector}: {len(args)} arguments for {expected} keywords")
            (area.callbacks if call.is_callback else area.calls).append(call)
            continue
        raise SchemaError(f"{where}unknown statement {keyword!r}")
    if area is None:
        raise SchemaError(f"{path}: no area")
    return area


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
    methods = {}
    for a in areas:
        for c in a.calls:
            if methods.setdefault(c.method, a.name) != a.name:
                raise SchemaError(f"{c.where}{c.method} is in the areas {methods[c.method]} and {a.name}")


def area_files(folder):
    return [os.path.join(folder, f) for f in sorted(os.listdir(folder)) if f.endswith(".ipc")]

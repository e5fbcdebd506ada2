#!/usr/bin/env python3
"""Generates both ends of the IPC protocols from ipc_calls.csv.

Each row of the data file describes one call: the protocol it belongs to, the area of the
service that serves it, its selector, whether it is synchronous or one-way, its arguments
("kind name", separated by ';') and its result kind. Protocols whose names contain "Client" or
"Listener" are callbacks from the service to the user-interface program (they have no area); all
others are calls of the service.

Output (two files):
  IPCProtocols.h   per area of the service the interface its server implements (ipc::<Area>Calls,
                   whose bodies answer a call the build does not serve with the empty value), the
                   areas' owners (ipc::ServiceAreas), the callbacks' protocol, the senders that
                   code a call into a frame payload and the dispatchers that decode a payload and
                   call the object that serves it
  IPCProtocols.cpp their implementations

Adding a call is one row here and one method in the class that serves its area.

Kinds: u32 i32 u64 i64 bool double string strings object array dict error, and for records
R:Class (a record that is there), O:Class (a record or nothing), L:Class (an array of records).
The result kind "u64&error" is a 64-bit count with an error out-parameter.
"""

import csv
import sys
from dataclasses import dataclass, field

SCALARS = {
    "u32": ("quint32", "encodeUInt32", "decodeUInt32", "0"),
    "i32": ("qint32", "encodeInt", "decodeInt", "0"),
    "u64": ("quint64", "encodeUint64", "decodeUint64", "0"),
    "i64": ("qint64", "encodeInt64", "decodeInt64", "0"),
    "bool": ("bool", "encodeBool", "decodeBool", "false"),
    "double": ("double", "encodeDouble", "decodeDouble", "0.0"),
}
OBJECTS = {
    "string": ("QString", "encodeString", "decodeString"),
    "strings": ("QStringList", "encodeStringArray", "decodeStringArray"),
    "object": ("QVariant", "encodeObject", "decodeObject"),
    "array": ("QVariantList", "encodeArray", "decodeArray"),
    "dict": ("QVariantMap", "encodeDictionary", "decodeDictionary"),
    "error": ("std::optional<Error>", "encodeError", "decodeError"),
}


@dataclass
class Kind:
    text: str

    def __post_init__(self):
        k = self.text
        if k in SCALARS or k in OBJECTS or k in ("void", "u64&error"):
            return
        if k[:2] in ("R:", "O:", "L:") and k[2:].isidentifier():
            return
        raise SystemExit(f"unknown kind {k!r}")

    @property
    def is_void(self):
        return self.text == "void"

    @property
    def out_error(self):
        return self.text == "u64&error"

    def value_type(self):
        k = self.text
        if k == "u64&error":
            return "quint64"
        if k in SCALARS:
            return SCALARS[k][0]
        if k in OBJECTS:
            return OBJECTS[k][0]
        cls = k[2:]
        return {"R": cls, "O": f"std::optional<{cls}>", "L": f"QList<{cls}>"}[k[0]]

    def param_type(self):
        if self.text in SCALARS:
            return self.value_type()
        return f"const {self.value_type()}&"

    def empty(self):
        if self.text in SCALARS:
            return SCALARS[self.text][3]
        if self.text == "u64&error":
            return "0"
        return "{}"

    def encode(self, coder, value):
        k = self.text
        if k in SCALARS:
            return f"{coder}.{SCALARS[k][1]}({value});"
        if k in OBJECTS:
            return f"{coder}.{OBJECTS[k][1]}({value});"
        cls = k[2:]
        if k[0] == "R":
            return f"{coder}.encodeRecord({value});"
        if k[0] == "O":
            return f"{coder}.encodeOptionalRecord({value});"
        return f"{coder}.encodeRecordArray<{cls}>({value});"

    def decode(self, decoder):
        k = "u64" if self.text == "u64&error" else self.text
        if k in SCALARS:
            return f"{decoder}.{SCALARS[k][2]}()"
        if k in OBJECTS:
            return f"{decoder}.{OBJECTS[k][2]}()"
        cls = k[2:]
        fn = {"R": "decodeRecord", "O": "decodeOptionalRecord", "L": "decodeRecordArray"}[k[0]]
        return f"{decoder}.{fn}<{cls}>()"


@dataclass
class Call:
    protocol: str
    area: str
    selector: str
    oneway: bool
    args: list = field(default_factory=list)  # (Kind, name)
    result: Kind = None
    note: str = ""

    @property
    def method(self):
        return self.selector.split(":")[0]

    @property
    def is_callback(self):
        return "Client" in self.protocol or "Listener" in self.protocol

    def params(self):
        ps = [f"{k.param_type()} {n}" for k, n in self.args]
        if self.result.out_error:
            ps.append("std::optional<Error>* error")
        return ", ".join(ps)

    def unnamed_params(self):
        """The parameters with their names as comments (for bodies that do not use them)."""
        ps = [f"{k.param_type()} /*{n}*/" for k, n in self.args]
        if self.result.out_error:
            ps.append("std::optional<Error>* /*error*/")
        return ", ".join(ps)

    def ret_type(self):
        return "void" if self.result.is_void else self.result.value_type()


def load(path):
    calls = []
    seen = set()
    with open(path, newline="") as f:
        for row in csv.DictReader(f):
            args = []
            for part in filter(None, (p.strip() for p in row["arguments"].split(";"))):
                kind, name = part.split()
                args.append((Kind(kind), name))
            call = Call(row["protocol"], row["area"], row["selector"], row["mode"] == "oneway", args,
                        Kind(row["result"]), row.get("note", ""))
            if call.is_callback == bool(call.area):
                raise SystemExit(f"{call.selector}: a call of the service has an area, a callback has none")
            if call.area and not call.area.isidentifier():
                raise SystemExit(f"{call.selector}: area {call.area!r} is not a name")
            if row["mode"] not in ("sync", "oneway"):
                raise SystemExit(f"{call.selector}: mode must be sync or oneway")
            if call.oneway and not call.result.is_void:
                raise SystemExit(f"{call.selector}: a one-way call has no result")
            if call.selector.count(":") != len(args) + (1 if call.result.out_error else 0):
                raise SystemExit(f"{call.selector}: {len(args)} arguments for {call.selector.count(':')} keywords")
            key = (call.is_callback, call.selector)
            if key in seen:
                raise SystemExit(f"{call.selector} is listed twice")
            seen.add(key)
            calls.append(call)
    # Two methods of one class may share a name only when their parameter types differ.
    for side in (True, False):
        sigs = {}
        for c in calls:
            if c.is_callback != side:
                continue
            sig = (c.method, tuple(k.param_type() for k, _ in c.args))
            if sig in sigs:
                raise SystemExit(f"{c.selector} and {sigs[sig]} give the same C++ method")
            sigs[sig] = c.selector
    # The client sees every area through one class: a method name belongs to one area only.
    areas = {}
    for c in calls:
        if c.is_callback:
            continue
        if areas.setdefault(c.method, c.area) != c.area:
            raise SystemExit(f"{c.method} is in the areas {areas[c.method]} and {c.area}")
    return calls


def areas_of(calls):
    """The areas of the service's calls, in the order of the data file, with their calls."""
    out = {}
    for c in calls:
        if not c.is_callback:
            out.setdefault(c.area, []).append(c)
    return out


def area_class(area):
    return f"{area}Calls"


def area_member(area):
    return area[0].lower() + area[1:]


def comment_for(call):
    mode = "one-way" if call.oneway else "synchronous"
    note = f"; {call.note}" if call.note else ""
    return f"  // {call.selector} ({mode}{note})"


def protocol_methods(calls, body):
    """The virtual methods of a protocol class (bodies that do nothing), grouped under their protocols' names."""
    out = []
    proto = None
    for c in calls:
        if c.protocol != proto:
            proto = c.protocol
            out.append(f"\n  // {proto}")
        out.append(comment_for(c))
        out.append(f"  virtual {c.ret_type()} {c.method}({c.unnamed_params()}){body}")
    return out


def sender_class(name, base, calls, comment):
    out = [f"// {comment}", f"class {name} : public {base} {{", " public:",
           f"  explicit {name}(IPCChannel& channel) : mChannel(channel) {{}}"]
    for c in calls:
        out.append(f"  {c.ret_type()} {c.method}({c.params()}) override;")
    out += ["", " private:", "  IPCChannel& mChannel;", "};", ""]
    return out


def header(calls):
    server = [c for c in calls if not c.is_callback]
    client = [c for c in calls if c.is_callback]
    areas = areas_of(calls)
    out = [
        "// Generated by core/IPC/ipcgen.py from core/IPC/ipc_calls.csv. Do not edit.",
        "#pragma once",
        "",
        '#include "core/IPC/IPCChannel.h"',
        '#include "core/IPC/IPCRecords.h"',
        "",
        "#include <QByteArrayView>",
        "#include <functional>",
        "#include <memory>",
        "",
        "namespace ipc {",
        "",
        "// Logs that the build does not serve a call (its area's server does not implement it).",
        "void notServed(const char* selector);",
    ]
    for area, area_calls in areas.items():
        cls = area_class(area)
        out += [
            "",
            f"// The calls of the service's {area} area. The object that serves the area overrides",
            "// what it serves; a call it leaves alone answers with the empty value.",
            f"class {cls} {{",
            " public:",
            f"  virtual ~{cls}() = default;",
        ]
        for c in area_calls:
            out.append(comment_for(c))
            out.append(f"  virtual {c.ret_type()} {c.method}({c.unnamed_params()});")
        out.append("};")
    out += [
        "",
        "// An object that serves an area and outlives the server: the pointer does not own it.",
        "template <class Area>",
        "std::shared_ptr<Area> borrowed(Area& object) {",
        "  return std::shared_ptr<Area>(std::shared_ptr<void>(), &object);",
        "}",
        "",
        "// The objects that serve the areas; an area left empty answers every call with the empty value.",
        "struct ServiceAreas {",
    ]
    for area in areas:
        out.append(f"  std::shared_ptr<{area_class(area)}> {area_member(area)};")
    out += [
        "};",
        "",
        "}  // namespace ipc",
        "",
        "// Every call of the service, as the user-interface program sees it: all areas in one.",
        "class IPCServiceProtocol",
        "    : " + ",\n      ".join(f"public ipc::{area_class(a)}" for a in areas) + " {};",
        "",
        "// Every callback of the service to the user-interface program, with the listener protocols of",
        "// the account, regional-map, marine and consent services. Every callback is one-way; a",
        "// listener overrides the ones it wants (the others do nothing).",
        "class IPCClientProtocol {",
        " public:",
        "  virtual ~IPCClientProtocol() = default;",
    ]
    out += protocol_methods(client, " {}")
    out += [
        "};",
        "",
        "namespace ipc {",
        "",
        "struct SelectorInfo {",
        "  const char* selector;",
        "  const char* protocol;",
        "  bool oneWay;",
        "};",
        "// The calls of the service and the callbacks, in the order of the data file.",
        f"inline constexpr int kServiceCallCount = {len(server)};",
        f"inline constexpr int kClientCallbackCount = {len(client)};",
        "const SelectorInfo* serviceSelectors();",
        "const SelectorInfo* clientSelectors();",
        "const SelectorInfo* findServiceSelector(QByteArrayView selector);",
        "const SelectorInfo* findClientSelector(QByteArrayView selector);",
        "",
        "// Decodes the arguments of one call of the service from `arguments` and runs it on the area",
        "// of `areas` that serves it; the result, if any, is written to `reply`. False (with the",
        "// decoder's error set) when the selector is unknown or the arguments do not decode; the call",
        "// is not made then.",
        "bool dispatchServiceCall(const ServiceAreas& areas, QByteArrayView selector, Decoder& arguments, Coder& reply);",
        "// The same for a callback.",
        "bool dispatchClientCallback(IPCClientProtocol& target, QByteArrayView selector, Decoder& arguments);",
        "",
        "}  // namespace ipc",
        "",
    ]
    out += sender_class("IPCServiceProtocolSender", "IPCServiceProtocol", server,
                        "Sends every call of the service over a channel; a failed synchronous call gives the empty value.")
    out += sender_class("IPCClientProtocolSender", "IPCClientProtocol", client,
                        "Sends every callback over a channel, one-way.")
    out += [
        "// Hands every callback, as a call on some other IPCClientProtocol, to relay(): the service's",
        "// client proxy relays to the connected client, the client end to each of its listeners.",
        "class IPCClientProtocolRelay : public IPCClientProtocol {",
        " public:",
    ]
    for c in client:
        out.append(f"  void {c.method}({c.params()}) override;")
    out += [
        "",
        " protected:",
        "  virtual void relay(const char* selector, const std::function<void(IPCClientProtocol&)>& call) = 0;",
        "};",
        "",
    ]
    return "\n".join(out)


def selector_table(name, calls):
    out = [f"const SelectorInfo k{name}[] = {{"]
    for c in calls:
        out.append(f'    {{"{c.selector}", "{c.protocol}", {"true" if c.oneway else "false"}}},')
    out.append("};")
    return out


def dispatcher(fn, target_class, calls, with_reply, by_area=False):
    """by_area: the target is the ServiceAreas and each call goes to the area that serves it."""
    target = f"const {target_class}&" if by_area else f"{target_class}&"
    params = f"{target} target, QByteArrayView selector, Decoder& arguments"
    if with_reply:
        params += ", Coder& reply"
    out = [
        f"bool {fn}({params}) {{",
        f"  using Handler = bool (*)({target}, Decoder&{', Coder&' if with_reply else ''});",
        "  static const QHash<QByteArray, Handler> handlers = [] {",
        "    QHash<QByteArray, Handler> h;",
    ]
    for c in calls:
        out.append(f'    h.insert(QByteArrayLiteral("{c.selector}"),')
        reply_param = ""
        if with_reply:
            reply_param = ", Coder&" if c.result.is_void else ", Coder& r"
        if by_area:
            out.append(f"             []({target} areas, Decoder& d{reply_param}) {{")
        else:
            out.append(f"             []({target} t, Decoder& d{reply_param}) {{")
        names = []
        for i, (k, _) in enumerate(c.args):
            out.append(f"               auto a{i} = {k.decode('d')};")
            names.append(f"a{i}")
        out.append("               if (d.finish()) return false;")
        if by_area:
            out.append(f"               {area_class(c.area)}& t = served(areas.{area_member(c.area)});")
        if c.result.out_error:
            names.append("&error")
            out.append("               std::optional<Error> error;")
        call = f"t.{c.method}({', '.join(names)})"
        if c.result.is_void or not with_reply:
            out.append(f"               {call};")
        elif c.result.out_error:
            out.append(f"               r.encodeUint64({call});")
            out.append("               r.encodeError(error);")
        else:
            out.append(f"               {c.result.encode('r', call)}")
        out.append("               return true;")
        out.append("             });")
    out += [
        "    return h;",
        "  }();",
        "  const auto handler = handlers.constFind(selector.toByteArray());",
        "  if (handler == handlers.cend()) {",
        '    arguments.fail(QStringLiteral("Unknown call %1").arg(QString::fromLatin1(selector)));',
        "    return false;",
        "  }",
        f"  return (*handler)(target, arguments{', reply' if with_reply else ''});",
        "}",
    ]
    return out


def sender_method(cls, c):
    out = [f"{c.ret_type()} {cls}::{c.method}({c.params()}) {{", "  Coder coder;"]
    for k, n in c.args:
        out.append(f"  {k.encode('coder', n)}")
    sel = f'QByteArrayLiteral("{c.selector}")'
    if c.oneway:
        out.append(f"  mChannel.sendOneWay({sel}, coder);")
        out.append("}")
        return out
    if c.result.is_void:
        out.append(f"  mChannel.call({sel}, coder);")
        out.append("}")
        return out
    out.append(f"  const auto reply = mChannel.call({sel}, coder);")
    out.append(f"  if (!reply) return {c.result.empty()};")
    out.append("  Decoder decoder(*reply);")
    out.append(f"  auto result = {c.result.decode('decoder')};")
    if c.result.out_error:
        out.append("  auto replyError = decoder.decodeError();")
    out.append(f"  if (!ipc::replyDecoded(decoder, {sel})) return {c.result.empty()};")
    if c.result.out_error:
        out.append("  if (error) *error = replyError;")
    out.append("  return result;")
    out.append("}")
    return out


def source(calls):
    server = [c for c in calls if not c.is_callback]
    client = [c for c in calls if c.is_callback]
    out = [
        "// Generated by core/IPC/ipcgen.py from core/IPC/ipc_calls.csv. Do not edit.",
        '#include "IPCProtocols.h"',
        "",
        '#include "platform/Log.h"',
        "",
        "#include <QHash>",
        "#include <QSet>",
        "#include <mutex>",
        "",
        "namespace ipc {",
        "",
        "void notServed(const char* selector) {",
        "  // Once per call: a client may ask again and again.",
        "  static std::mutex mutex;",
        "  static QSet<QByteArray> told;",
        "  {",
        "    std::lock_guard lock(mutex);",
        "    if (told.contains(selector)) return;",
        "    told.insert(selector);",
        "  }",
        "  DLOG_WARN(\"IPC: {} is not served by this build\", selector);",
        "}",
        "",
    ]
    for area, area_calls in areas_of(calls).items():
        for c in area_calls:
            out.append(f"{c.ret_type()} {area_class(area)}::{c.method}({c.unnamed_params()}) {{")
            out.append(f'  notServed("{c.selector}");')
            if not c.result.is_void:
                out.append(f"  return {c.result.empty()};")
            out.append("}")
    out += [
        "",
        "namespace {",
        "",
        "// The object that serves an area, or one that answers every call of it with the empty value.",
        "template <class Area>",
        "Area& served(const std::shared_ptr<Area>& area) {",
        "  static Area none;",
        "  return area ? *area : none;",
        "}",
        "",
    ]
    out += selector_table("ServiceSelectors", server)
    out += selector_table("ClientSelectors", client)
    out += [
        "",
        "const SelectorInfo* find(const SelectorInfo* table, int count, QByteArrayView selector) {",
        "  for (int i = 0; i < count; ++i)",
        "    if (selector == QByteArrayView(table[i].selector)) return &table[i];",
        "  return nullptr;",
        "}",
        "",
        "}  // namespace",
        "",
        "const SelectorInfo* serviceSelectors() { return kServiceSelectors; }",
        "const SelectorInfo* clientSelectors() { return kClientSelectors; }",
        "const SelectorInfo* findServiceSelector(QByteArrayView selector) {",
        "  return find(kServiceSelectors, kServiceCallCount, selector);",
        "}",
        "const SelectorInfo* findClientSelector(QByteArrayView selector) {",
        "  return find(kClientSelectors, kClientCallbackCount, selector);",
        "}",
        "",
    ]
    out += dispatcher("dispatchServiceCall", "ServiceAreas", server, True, by_area=True)
    out.append("")
    out += dispatcher("dispatchClientCallback", "IPCClientProtocol", client, False)
    out += ["", "}  // namespace ipc", ""]
    for c in server:
        out += sender_method("IPCServiceProtocolSender", c)
        out.append("")
    for c in client:
        out += sender_method("IPCClientProtocolSender", c)
        out.append("")
    for c in client:
        names = ", ".join(n for _, n in c.args)
        out.append(f"void IPCClientProtocolRelay::{c.method}({c.params()}) {{")
        out.append(f'  relay("{c.selector}", [&](IPCClientProtocol& target) {{ target.{c.method}({names}); }});')
        out.append("}")
        out.append("")
    return "\n".join(out)


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w") as f:
        f.write(text)


def main():
    if len(sys.argv) != 4:
        raise SystemExit("usage: ipcgen.py ipc_calls.csv OUT.h OUT.cpp")
    calls = load(sys.argv[1])
    write_if_changed(sys.argv[2], header(calls))
    write_if_changed(sys.argv[3], source(calls))


if __name__ == "__main__":
    main()

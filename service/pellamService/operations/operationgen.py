#!/usr/bin/env python3
"""Generates the service's central lists of operations from the declarations each family keeps in
its own folder (<Family>.operations; docs/adding-a-device-operation.md has the recipe).

    operationgen.py tokens DECLARATION OUT.h OUT.cpp
        the family's token table: one maker per declared token, in namespace operation_tokens
    operationgen.py service OUT_DIR AREA.ipc... -- DECLARATION...
        OUT_DIR/OperationQueueMethods.h/.cpp: the operation service's queue methods and the other
        methods the families declare on it; OUT_DIR/OperationCallsAdapter.h/.cpp: the component
        that serves the IPC area whose `served-by` names OperationCallsAdapter, one method per
        served call, each as the family that owns it declares it

A declaration is a list of lines; "#" starts a comment. At the top:

    include PATH                 a header the generated sources include (the family's
                                 operations and queue makers)
    header PATH                  a header the generated declarations need (their parameters' types)
    declare class NAME           or `declare struct NAME`: a type they only need declared

then one block per operation, its lines indented below it:

    operation CLASS
      token MAKER(PARAMS) = "IDENTIFIER" TYPE
          the token maker: IDENTIFIER with {EXPRESSION} parts (a parameter, or an expression that
          gives a QString), TYPE its operation-type bit (a constant of core/operation/OperationTypes.h
          or an expression)
      queue NAME(PARAMS) = EXPRESSION
          a queue method of the operation service; EXPRESSION gives its TokenResult
      method RESULT NAME(PARAMS) = EXPRESSION
          another method of the operation service
      call SELECTOR [unit EXPRESSION [full] | card EXPRESSION] = EXPRESSION
          the IPC call SELECTOR of the adapter's area: with `unit`, for the managed device of that
          unit id (the full record, also of a device detected but not added, with `full`), or with
          `card`, for the updatable SD card of that unique id; without either, EXPRESSION gives the
          call's result itself

A line indented below an entry continues its expression. In a queue or method EXPRESSION,
`service` is the OperationService; in a call EXPRESSION, `service` is the OperationService and
`record` (the DevicePtr found) or `card` (the card found); the parameters are those of the entry (of the call
in the IPC description). Every served call of the area has one `call` line; a name, a selector or
an identifier that two declarations claim is refused with the file and line of both.
"""

import os
import re
import sys
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "core", "IPC"))

GENERATOR = "service/pellamService/operations/operationgen.py"
INTEGERS = {"quint8", "quint16", "quint32", "quint64", "qint8", "qint16", "qint32", "qint64", "int", "uint",
            "unsigned", "long", "qsizetype", "size_t"}
IDENT = re.compile(r"^[A-Za-z_][A-Za-z_0-9]*$")


class DeclarationError(Exception):
    pass


@dataclass
class Entry:
    kind: str  # token, queue, method, call
    text: str  # the line after the keyword, continuations joined
    where: str
    operation: str


@dataclass
class Param:
    type: str
    name: str
    default: str = ""

    def declared(self):
        return f"{self.type} {self.name}" + (f" = {self.default}" if self.default else "")

    def defined(self):
        return f"{self.type} {self.name}"


@dataclass
class Function:
    result: str
    name: str
    params: list
    body: str
    entry: Entry

    def signature_key(self):
        return (self.name, tuple(p.type for p in self.params))


@dataclass
class Token:
    maker: str
    params: list
    identifier: str
    type: str
    entry: Entry

    def literal_prefix(self):
        return self.identifier.split("{", 1)[0]


@dataclass
class Call:
    selector: str
    unit: str = ""
    full: bool = False
    card: str = ""
    body: str = ""
    entry: Entry = None


@dataclass
class Declaration:
    path: str  # from the top of the tree
    stem: str
    includes: list = field(default_factory=list)
    headers: list = field(default_factory=list)
    declares: list = field(default_factory=list)
    comment: list = field(default_factory=list)
    operations: list = field(default_factory=list)  # (class, [Entry])
    tokens: list = field(default_factory=list)
    functions: list = field(default_factory=list)
    calls: list = field(default_factory=list)


def split_top(text, sep=","):
    """Splits `text` at `sep` outside (), <>, {}, [] and string literals."""
    out, depth, current, quote = [], 0, "", None
    for ch in text:
        if quote:
            current += ch
            if ch == quote:
                quote = None
            continue
        if ch in "\"'":
            quote = ch
        elif ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        if ch == sep and depth == 0:
            out.append(current)
            current = ""
        else:
            current += ch
    if current.strip():
        out.append(current)
    return [part.strip() for part in out]


def parse_params(text, where):
    params = []
    for part in split_top(text):
        default = ""
        pieces = split_top(part, "=")
        if len(pieces) == 2:
            part, default = pieces
        elif len(pieces) > 2:
            raise DeclarationError(f"{where}: cannot read the parameter {part!r}")
        m = re.match(r"^(.*?)([A-Za-z_][A-Za-z_0-9]*)$", part.strip())
        if not m or not m.group(1).strip():
            raise DeclarationError(f"{where}: a parameter is 'type name', not {part!r}")
        params.append(Param(m.group(1).strip(), m.group(2), default.strip()))
    return params


def parse_call_head(text, where):
    """'NAME(PARAMS) = BODY' -> (NAME, [Param], BODY); the parentheses may nest."""
    m = re.match(r"^([A-Za-z_][A-Za-z_0-9]*)\s*\(", text)
    if not m:
        raise DeclarationError(f"{where}: expected NAME(PARAMS) = ..., not {text!r}")
    depth, i = 0, m.end() - 1
    for i in range(m.end() - 1, len(text)):
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
            if depth == 0:
                break
    if depth != 0:
        raise DeclarationError(f"{where}: unbalanced parentheses in {text!r}")
    rest = text[i + 1:].strip()
    if not rest.startswith("="):
        raise DeclarationError(f"{where}: '= ...' is missing after {text[:i + 1]!r}")
    return m.group(1), parse_params(text[m.end():i], where), rest[1:].strip()


def read_declaration(path, root=ROOT):
    rel = os.path.relpath(os.path.abspath(path), root)
    stem = os.path.splitext(os.path.basename(path))[0]
    if not IDENT.match(stem) or not stem[0].isupper():
        raise DeclarationError(f"{rel}: a declaration is named after its family, as Backup.operations")
    decl = Declaration(rel, stem)
    entries = []  # (indent, Entry) of the operation's lines, continuations joined
    operation = None
    top_comment = True
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        where = f"{rel}:{number}"
        code = strip_comment_outside_strings(raw)
        if not code.strip():
            if top_comment and raw.strip().startswith("#"):
                decl.comment.append(raw.strip()[1:].strip())
            continue
        top_comment = False
        indent = len(code) - len(code.lstrip())
        words = code.split()
        if indent == 0:
            operation = None
            if words[0] in ("include", "header") and len(words) == 2:
                (decl.includes if words[0] == "include" else decl.headers).append(words[1])
            elif words[0] == "declare" and len(words) == 3 and words[1] in ("class", "struct"):
                decl.declares.append(f"{words[1]} {words[2]};")
            elif words[0] == "operation" and len(words) == 2 and IDENT.match(words[1]):
                operation = words[1]
                decl.operations.append((operation, []))
            else:
                raise DeclarationError(f"{where}: a top line is include, header, declare or operation, not {code.strip()!r}")
            continue
        if operation is None:
            raise DeclarationError(f"{where}: an indented line belongs to an operation")
        keyword = words[0]
        if entries and indent > entries[-1][0] and keyword not in ("token", "queue", "method", "call"):
            entries[-1][1].text += " " + code.strip()
            continue
        if keyword not in ("token", "queue", "method", "call"):
            raise DeclarationError(f"{where}: an operation's line is token, queue, method or call, not {keyword!r}")
        entry = Entry(keyword, code.strip()[len(keyword):].strip(), where, operation)
        entries.append((indent, entry))
        decl.operations[-1][1].append(entry)
    for _, entry in entries:
        read_entry(decl, entry)
    return decl


def strip_comment_outside_strings(raw):
    out, quote = "", False
    for ch in raw:
        if ch == '"':
            quote = not quote
        if ch == "#" and not quote:
            break
        out += ch
    return out.rstrip()


def read_entry(decl, entry):
    where = entry.where
    if entry.kind == "token":
        name, params, rest = parse_call_head(entry.text, where)
        m = re.match(r'^"([^"]*)"\s+(.+)$', rest)
        if not m:
            raise DeclarationError(f'{where}: a token is MAKER(PARAMS) = "IDENTIFIER" TYPE')
        decl.tokens.append(Token(name, params, m.group(1), m.group(2).strip(), entry))
    elif entry.kind == "queue":
        name, params, body = parse_call_head(entry.text, where)
        decl.functions.append(Function("TokenResult", name, params, body, entry))
    elif entry.kind == "method":
        m = re.match(r"^(.+?)\s+([A-Za-z_][A-Za-z_0-9]*\s*\(.*)$", entry.text)
        if not m:
            raise DeclarationError(f"{where}: a method is RESULT NAME(PARAMS) = EXPRESSION")
        name, params, body = parse_call_head(m.group(2), where)
        decl.functions.append(Function(m.group(1).strip(), name, params, body, entry))
    else:
        head, sep, body = entry.text.partition(" = ")
        if not sep:
            raise DeclarationError(f"{where}: a call is SELECTOR [unit EXPRESSION [full] | card EXPRESSION] = EXPRESSION")
        words = head.split(None, 1)
        call = Call(words[0], body=body.strip(), entry=entry)
        rest = words[1].strip() if len(words) > 1 else ""
        if rest.startswith("unit "):
            call.unit = rest[len("unit "):].strip()
            if call.unit.endswith(" full"):
                call.unit, call.full = call.unit[:-len(" full")].strip(), True
        elif rest.startswith("card "):
            call.card = rest[len("card "):].strip()
        elif rest:
            raise DeclarationError(f"{where}: after the selector comes `unit`, `card` or `=`, not {rest!r}")
        if not re.match(r"^([A-Za-z_][A-Za-z_0-9]*:)+$", call.selector):
            raise DeclarationError(f"{where}: {call.selector!r} is no selector (name: or name:part:)")
        decl.calls.append(call)


# ---- the family's token table ----

def token_header_name(decl):
    return os.path.join(os.path.dirname(decl.path), f"{decl.stem}Tokens.h")


def identifier_code(token):
    """The C++ expression of a token's identifier."""
    types = {p.name: p.type for p in token.params}
    parts = re.split(r"\{([^{}]*)\}", token.identifier)
    text, args = "", []
    for i, part in enumerate(parts):
        if i % 2 == 0:
            if "%" in part:
                raise DeclarationError(f"{token.entry.where}: an identifier holds no '%'")
            text += part
            continue
        expr = part.strip()
        if not expr:
            raise DeclarationError(f"{token.entry.where}: an empty {{}} in the identifier")
        plain = types.get(expr, "").replace("const", "").replace("&", "").strip()
        args.append(f"QString::number({expr})" if plain in INTEGERS else expr)
        text += f"%{len(args)}"
    literal = f'QStringLiteral("{text}")'
    if not args:
        return literal
    if len(args) > 9:
        raise DeclarationError(f"{token.entry.where}: an identifier has at most 9 parts")
    return f"{literal}.arg({', '.join(args)})"


def tokens_texts(decl):
    header = token_header_name(decl)
    family = decl.stem
    rows = [(t.entry.operation, t.identifier.replace("{", "<").replace("}", ">"), t.type) for t in decl.tokens]
    widths = [max([len(r[i]) for r in rows] + [len(h)]) for i, h in enumerate(("operation", "identifier", "type"))]
    table = [f"//   {'operation'.ljust(widths[0])}  {'identifier'.ljust(widths[1])}  type bit"]
    table += [f"//   {a.ljust(widths[0])}  {b.ljust(widths[1])}  {c}" for a, b, c in rows]
    h = [f"// Generated by {GENERATOR} from {decl.path}. Do not edit.", "#pragma once",
         f"// The tokens of the {family} family's operations, as {os.path.basename(decl.path)} declares them: each",
         "// maker builds one operation's identifier and gives it its type bit. The user interface and the",
         "// operation service find, compare and cancel operations by token and select them by type bit.", "//"]
    h += table
    h += ["", '#include "core/operation/OperationToken.h"', '#include "service/pellamService/operations/TokenParts.h"',
          "", "#include <QDateTime>", "#include <QString>", "", "namespace operation_tokens {", ""]
    for t in decl.tokens:
        h.append(f"OperationToken {t.maker}({', '.join(p.declared() for p in t.params)});")
    h += ["", "}  // namespace operation_tokens", ""]
    cpp = [f"// Generated by {GENERATOR} from {decl.path}. Do not edit.", f'#include "{header}"', "",
           '#include "core/operation/OperationTypes.h"', "", "namespace operation_tokens {", ""]
    for t in decl.tokens:
        cpp.append(f"OperationToken {t.maker}({', '.join(p.defined() for p in t.params)}) {{")
        cpp.append(f"  return OperationToken({identifier_code(t)}, {t.type});")
        cpp.append("}")
    cpp += ["", "}  // namespace operation_tokens", ""]
    return "\n".join(h), "\n".join(cpp)


# ---- the operation service's lists ----

def uses(word, text):
    return re.search(rf"\b{word}\b", text) is not None


def check_unique(decls):
    seen = {}
    prefixes = {}
    selectors = {}
    for d in decls:
        for t in d.tokens:
            key = ("token", t.maker)
            if key in seen:
                raise DeclarationError(f"{t.entry.where}: the token maker {t.maker} is also declared at {seen[key]}")
            seen[key] = t.entry.where
            prefix = t.literal_prefix()
            other = prefixes.get(prefix)
            if other and other[0] != t.entry.operation:
                raise DeclarationError(f"{t.entry.where}: the identifier {t.identifier!r} starts as those of "
                                       f"{other[0]} ({other[1]}): two operations' tokens could be equal")
            prefixes.setdefault(prefix, (t.entry.operation, t.entry.where))
        for fn in d.functions:
            key = ("function",) + fn.signature_key()
            if key in seen:
                raise DeclarationError(f"{fn.entry.where}: the operation service's {fn.name} is also declared at {seen[key]}")
            seen[key] = fn.entry.where
        for c in d.calls:
            if c.selector in selectors:
                raise DeclarationError(f"{c.entry.where}: the call {c.selector} is also declared at {selectors[c.selector]}")
            selectors[c.selector] = c.entry.where


def queue_methods_texts(decls, records):
    h = [f"// Generated by {GENERATOR} from the families' declarations (*.operations). Do not edit.",
         "#pragma once",
         "// The operation service's queue methods, and the other methods the families declare on it, each",
         "// as the family that owns its operation declares it. OperationService derives from this class.",
         "", '#include "service/pellamService/operations/QueueContext.h"']
    headers = sorted({x for d in decls for x in d.headers})
    h += [f'#include "{x}"' for x in headers]
    declares = sorted({x for d in decls for x in d.declares})
    if declares:
        h += [""] + declares
    h += ["", "class OperationQueueMethods : public QueueContext {", " public:"]
    cpp = [f"// Generated by {GENERATOR} from the families' declarations (*.operations). Do not edit.",
           '#include "service/pellamService/operations/service/OperationQueueMethods.h"', ""]
    cpp += [f'#include "{x}"' for x in records]
    cpp.append('#include "service/pellamService/operations/service/OperationService.h"')
    cpp += [f'#include "{x}"' for x in sorted({x for d in decls for x in d.includes})]
    cpp.append("")
    for d in decls:
        if not d.functions:
            continue
        h.append(f"  // ---- {d.stem} ({d.path}) ----")
        for fn in d.functions:
            h.append(f"  {fn.result} {fn.name}({', '.join(p.declared() for p in fn.params)});")
            cpp.append(f"// {fn.entry.operation} ({fn.entry.where})")
            result = "QueueContext::TokenResult" if fn.result == "TokenResult" else fn.result
            cpp.append(f"{result} OperationQueueMethods::{fn.name}({', '.join(p.defined() for p in fn.params)}) {{")
            if uses("service", fn.body):
                cpp.append("  OperationService& service = static_cast<OperationService&>(*this);")
            cpp.append(f"  {'' if fn.result == 'void' else 'return '}{fn.body};")
            cpp.append("}")
    h += ["", " protected:", "  OperationQueueMethods() = default;", "  ~OperationQueueMethods() override = default;",
          "};", ""]
    return "\n".join(h), "\n".join(cpp) + "\n"


def record_headers(area, areas):
    """The headers of the records the area's calls name: what the methods made from the
    declarations may use of their requests."""
    import ipcrecords  # noqa: E402 (core/IPC)

    records = ipcrecords.records_by_name(areas)
    return sorted({records[n].header.path for c in area.calls for n in c.records() if n in records})


def adapter_texts(decls, area, header_path, records):
    import ipcgen  # noqa: E402 (core/IPC)

    calls = {c.selector: c for d in decls for c in d.calls}
    served = [c for c in area.calls if c.served]
    by_selector = {c.selector: c for c in served}
    for selector, c in calls.items():
        if selector not in by_selector:
            raise DeclarationError(f"{c.entry.where}: the {area.name} area ({os.path.relpath(area.path, ROOT)}) serves "
                                   f"no call {selector}")
    missing = [c.selector for c in served if c.selector not in calls]
    if missing:
        raise DeclarationError(f"no declaration serves {', '.join(missing)} of the {area.name} area: declare each "
                               "`call` in the family that owns its operation")
    cls = area.served_by[0]
    h = [f"// Generated by {GENERATOR} from the families' declarations (*.operations). Do not edit.",
         "#pragma once",
         f"// The {area.name} area's calls of the user-interface program, each as the family that owns its",
         "// operation declares it: a start call finds the record it names and queues the operation",
         "// service's operation (OperationCallsSupport); a call for a unit no record holds gets no token.",
         "", '#include "core/IPC/IPCServiceProtocol.h"',
         '#include "service/pellamService/operations/service/OperationCallsSupport.h"', "",
         f"class {cls} : public ipc::{ipcgen.area_class(area.name)}, public OperationCallsSupport {{", " public:",
         "  using OperationCallsSupport::OperationCallsSupport;", ""]
    cpp = [f"// Generated by {GENERATOR} from the families' declarations (*.operations). Do not edit.",
           f'#include "{header_path}"', ""]
    cpp += [f'#include "{x}"' for x in records]
    cpp.append('#include "service/pellamService/operations/service/OperationService.h"')
    cpp += [f'#include "{x}"' for x in sorted({x for d in decls for x in d.includes})]
    cpp.append("")
    for ipc_call in served:
        c = calls[ipc_call.selector]
        h.append(f"  // {ipc_call.selector} ({c.entry.where})")
        h.append(f"  {ipc_call.ret_type()} {ipc_call.method}({ipcgen.params(ipc_call)}) override;")
        used = " ".join((c.unit, c.card, c.body))
        names = ", ".join(f"{a.type.param} {a.name}" if uses(a.name, used) else f"{a.type.param} /*{a.name}*/"
                          for a in ipc_call.args)
        if ipc_call.out_error:
            names += (", " if names else "") + ("Error* error" if uses("error", used) else "Error* /*error*/")
        cpp.append(f"{ipc_call.ret_type()} {cls}::{ipc_call.method}({names}) {{")
        cpp += call_body(ipc_call, c)
        cpp.append("}")
    h += ["};", ""]
    return "\n".join(h), "\n".join(cpp) + "\n"


def call_body(ipc_call, c):
    name = ipc_call.method
    is_token = ipc_call.ret_type() == "std::optional<OperationToken>"
    if c.unit or c.card:
        if not is_token:
            raise DeclarationError(f"{c.entry.where}: `unit` and `card` are for calls that answer a token")
        what = "record" if c.unit else "card"
        record_type = "const DevicePtr&" if c.unit else "const UpdatableSdCardRecordPtr&"
        service = "OperationService& service" if uses("service", c.body) else "OperationService&"
        record = f"{record_type} {what}" if uses(what, c.body) else record_type
        lam = f"[&]({service}, {record}) -> TokenResult {{ return {c.body}; }}"
        if c.unit:
            form = "Record::Full" if c.full else "Record::Managed"
            return [f'  return queueForDevice("{name}", {c.unit}, {form}, {lam});']
        return [f'  return queueForCard("{name}", {c.card}, {lam});']
    out = []
    if uses("service", c.body):
        out.append("  OperationService& service = *mService;")
    if is_token:
        out.append(f'  return tokenOf("{name}", {c.body});')
    elif ipc_call.is_void:
        out.append(f"  {c.body};")
    else:
        out.append(f"  return {c.body};")
    return out


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    args = sys.argv[1:]
    try:
        if len(args) == 4 and args[0] == "tokens":
            decl = read_declaration(args[1])
            h, cpp = tokens_texts(decl)
            write_if_changed(args[2], h)
            write_if_changed(args[3], cpp)
        elif len(args) >= 3 and args[0] == "service" and "--" in args:
            import ipcschema  # noqa: E402 (core/IPC)

            split = args.index("--")
            out_dir, ipc_files, decl_files = args[1], args[2:split], args[split + 1:]
            decls = sorted((read_declaration(p) for p in decl_files), key=lambda d: d.path)
            check_unique(decls)
            every_area = ipcschema.load(ipc_files)
            areas = [a for a in every_area if a.served_by and a.served_by[0] == "OperationCallsAdapter"]
            if len(areas) != 1:
                raise DeclarationError("one area of the IPC description is served by OperationCallsAdapter")
            header_path = areas[0].served_by[1]
            records = record_headers(areas[0], every_area)
            h, cpp = queue_methods_texts(decls, records)
            write_if_changed(os.path.join(out_dir, "OperationQueueMethods.h"), h)
            write_if_changed(os.path.join(out_dir, "OperationQueueMethods.cpp"), cpp)
            h, cpp = adapter_texts(decls, areas[0], header_path, records)
            write_if_changed(os.path.join(out_dir, os.path.basename(header_path)), h)
            write_if_changed(os.path.join(out_dir, os.path.basename(header_path)[:-2] + ".cpp"), cpp)
        else:
            raise SystemExit(__doc__)
    except DeclarationError as e:
        raise SystemExit(f"operationgen: {e}")


if __name__ == "__main__":
    main()

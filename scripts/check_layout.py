#!/usr/bin/env python3
"""Checks what the compiler cannot: the order of the FEC family's rooms, that the platform's own
headers stay in base/, and that no function grows past what a reader takes in at once.

Run by the build's "format-check" target, before anything is compiled. Prints one line per fault
and exits 1 when there is any."""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"

# Each room may include its own headers and those of lower rooms only; the built-ins at the
# family's root sit above every room. A public header at the root belongs to the room that
# implements it.
FEC_LEVELS = {
    "table": 0, "io": 0,
    "export": 1, "workbook": 1,
    "load": 2,
    "check": 3, "sql": 3, "renum": 3, "review": 3,
    "": 4,
}
FEC_ROOT_HEADERS = {
    "fec_state.h": "table", "fec_table.h": "table", "packed_vectors.h": "table",
    "fec_store.h": "load", "journal_types_editor.h": "load",
}

# A Windows port replaces base/ only: the POSIX and Linux interfaces are reached through it.
PLATFORM_HEADER = re.compile(
    r'#\s*include\s*<(unistd\.h|sys/[\w/]+\.h|signal\.h|csignal|spawn\.h|fcntl\.h|pthread\.h'
    r'|malloc\.h|dirent\.h|termios\.h|poll\.h|dlfcn\.h)>')

MAX_FUNCTION_LINES = 80


def fec_room(parts):
    """The room of a path inside fec/ ("sql", "table"…), "" for the built-ins at the root."""
    if len(parts) == 1:
        return FEC_ROOT_HEADERS.get(parts[0], "")
    return parts[0]


def check_fec_order(path, text, faults):
    rel = path.relative_to(SRC)
    room = fec_room(rel.parts[1:])
    if room not in FEC_LEVELS:
        faults.append(f"{rel}: salle inconnue de l'ordre de fec/")
        return
    for number, line in enumerate(text.splitlines(), 1):
        m = re.match(r'\s*#\s*include\s*"fec/([^"]+)"', line)
        if not m:
            continue
        target = fec_room(tuple(m.group(1).split("/")))
        if target not in FEC_LEVELS:
            faults.append(f"{rel}:{number}: fec/{m.group(1)} n'est dans aucune salle connue")
        elif target != room and FEC_LEVELS[target] >= FEC_LEVELS[room]:
            faults.append(f"{rel}:{number}: fec/{m.group(1)} ({target or 'racine'}) ne peut "
                          f"être inclus depuis {room or 'la racine'}")


def strip_code(text):
    """The text with comments, strings and character literals blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j + 1, n) - i))
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def opens_class(head):
    """Whether the text before a brace opens a class, struct, union or enum body rather than a
    function taking one as a parameter (`void f(struct stat& st) {`)."""
    if re.search(r"\b(class|struct|union)\s+\w+[^()]*$", head):
        return True
    return bool(re.search(r"\b(class|struct|union|enum)\b", head)) and not re.search(
        r"\)\s*[\w\s:&*<>,()]*$", head.split("=")[-1])


def long_functions(text):
    """(first line, line count) of each function body longer than the limit. A brace opened at
    namespace or class scope after a closing parenthesis (and its qualifiers) opens a body; braces
    inside a body belong to it."""
    code = strip_code(text)
    scopes = []  # "ns", "class", "body", "other"
    starts = []
    found = []
    line = 1
    last = 0
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        elif c == "{":
            head = code[last:i]
            if any(s == "body" for s in scopes):
                kind = "other"
            elif re.search(r"\bnamespace\b|\bextern\s*$", head):
                kind = "ns"
            elif opens_class(head):
                kind = "class"
            elif re.search(r"\)[\w\s&*:<>\-,()\[\]]*$", head) and not re.search(r"=\s*$", head):
                kind = "body"
            else:
                kind = "other"
            scopes.append(kind)
            starts.append(line)
            last = i + 1
        elif c == "}":
            if scopes:
                kind = scopes.pop()
                first = starts.pop()
                if kind == "body" and line - first + 1 > MAX_FUNCTION_LINES:
                    found.append((first, line - first + 1))
            last = i + 1
        elif c == ";":
            last = i + 1
    return found


def main():
    faults = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        text = path.read_text(encoding="utf-8")
        rel = path.relative_to(SRC)
        if rel.parts[0] == "fec":
            check_fec_order(path, text, faults)
        if rel.parts[0] != "base":
            for number, line in enumerate(text.splitlines(), 1):
                m = PLATFORM_HEADER.match(line.strip())
                if m:
                    faults.append(f"{rel}:{number}: <{m.group(1)}> hors de base/")
        for first, count in long_functions(text):
            faults.append(f"{rel}:{first}: fonction de {count} lignes (au plus "
                          f"{MAX_FUNCTION_LINES})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

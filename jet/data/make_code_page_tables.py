#!/usr/bin/env python3
"""Writes code_page_<N>.txt: the byte-to-Unicode tables of the Windows ANSI
code pages a Jet 3 database can be written in, as glibc's iconv converts them.

Run once on a glibc system (it calls the C library's iconv directly, not
Python's own codecs, whose tables differ): python3 make_code_page_tables.py
[OUTPUT_DIR]. The files are committed; the build only embeds them.

Once written, each table is read back and checked against iconv itself on
random byte strings, iconv's refusals handled the way the engine handles an
undefined sequence (jet/base/text.cpp): an undefined byte or pair becomes U+FFFD
and decoding goes on after its first byte, a lead byte cut off at the end
becomes U+FFFD, and a character iconv holds back to combine it with a
following mark (1255, 1258) is written out at the end of the text.

File format, hexadecimal, one block a line, '#' starts a comment line:
  SEQ: CP CP FIRST-LAST CP ...
                     the sequences from SEQ on, one a token: a token CP is the
                     character of one sequence, FIRST-LAST those of as many
                     sequences as the range holds; a line stays within one lead
                     byte, and a sequence that is not on a line is undefined
  BASE+MARK: CP      the character BASE, decoded from its byte, followed by the
                     combining MARK is composed into CP (1255 and 1258 only)
  =BASE+MARK: CP     the same for a BASE that is itself composed; a composed
                     character composes again only by these lines
Bytes 00..7F are ASCII in every table and are not listed.
"""

import ctypes
import ctypes.util
import errno
import os
import platform
import random
import sys

SINGLE_BYTE = {
    874: "Thai",
    1250: "Central European",
    1251: "Cyrillic",
    1252: "Western European",
    1253: "Greek",
    1254: "Turkish",
    1255: "Hebrew",
    1256: "Arabic",
    1257: "Baltic",
    1258: "Vietnamese",
}
DOUBLE_BYTE = {
    932: "Japanese, Shift_JIS",
    936: "Simplified Chinese, GBK",
    949: "Korean, Unified Hangul Code",
    950: "Traditional Chinese, Big5",
}
REPLACEMENT = "\ufffd"

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]
ICONV_FAILED = ctypes.c_size_t(-1).value


def iconv_refusal_offset(code_page, data):
    """Where iconv stops when it refuses data (None when it takes it all)."""
    cd = libc.iconv_open(b"UTF-16LE", f"CP{code_page}".encode())
    in_buf = ctypes.create_string_buffer(bytes(data), len(data) + 1)
    out_buf = ctypes.create_string_buffer(8 * len(data) + 16)
    in_ptr = ctypes.c_char_p(ctypes.addressof(in_buf))
    in_left = ctypes.c_size_t(len(data))
    out_ptr = ctypes.c_char_p(ctypes.addressof(out_buf))
    out_left = ctypes.c_size_t(len(out_buf))
    result = libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                        ctypes.byref(out_ptr), ctypes.byref(out_left))
    libc.iconv_close(cd)
    return None if result != ICONV_FAILED else len(data) - in_left.value


def iconv_decode(code_page, data):
    """data through iconv, with the engine's rules for bytes iconv refuses."""
    cd = libc.iconv_open(b"UTF-16LE", f"CP{code_page}".encode())
    if cd == ICONV_FAILED or cd is None:
        sys.exit(f"iconv does not know CP{code_page}")
    out_size = 8 * len(data) + 16
    in_buf = ctypes.create_string_buffer(bytes(data), len(data) + 1)
    out_buf = ctypes.create_string_buffer(out_size)
    out_ptr = ctypes.c_char_p(ctypes.addressof(out_buf))
    out_left = ctypes.c_size_t(out_size)
    text = ""

    def drain():
        nonlocal text, out_ptr, out_left
        libc.iconv(cd, None, None, ctypes.byref(out_ptr), ctypes.byref(out_left))
        produced = out_size - out_left.value
        text += out_buf.raw[:produced].decode("utf-16le", "surrogatepass")
        out_ptr = ctypes.c_char_p(ctypes.addressof(out_buf))
        out_left = ctypes.c_size_t(out_size)

    pos = 0
    while pos < len(data):
        in_ptr = ctypes.c_char_p(ctypes.addressof(in_buf) + pos)
        in_left = ctypes.c_size_t(len(data) - pos)
        result = libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                            ctypes.byref(out_ptr), ctypes.byref(out_left))
        error = ctypes.get_errno() if result == ICONV_FAILED else 0
        pos = len(data) - in_left.value
        drain()
        if error == 0:
            break
        if error not in (errno.EILSEQ, errno.EINVAL):
            sys.exit(f"iconv CP{code_page}: unexpected error {error}")
        text += REPLACEMENT
        pos += 1
    drain()
    libc.iconv_close(cd)
    return text


class Table:
    def __init__(self, code_page):
        self.code_page = code_page
        self.chars = {}         # bytes -> character
        self.leads = set()
        self.compositions = {}    # (base, mark) -> composed, base decoded from its byte
        self.recompositions = {}  # (base, mark) -> composed, base itself composed
        self.swallowed = []     # undefined pairs iconv refuses only after consuming them

    def decode(self, data):
        out = []
        composed = False  # whether out[-1] came from a composition
        i = 0
        while i < len(data):
            one = bytes(data[i:i + 1])
            two = bytes(data[i:i + 2])
            if one in self.chars:
                c, i = self.chars[one], i + 1
            elif data[i] in self.leads and len(two) == 2 and two in self.chars:
                c, i = self.chars[two], i + 2
            else:
                out.append(REPLACEMENT)
                composed = False
                i += 1
                continue
            table = self.recompositions if composed else self.compositions
            if out and out[-1] != REPLACEMENT and (out[-1], c) in table:
                out[-1] = table[(out[-1], c)]
                composed = True
            else:
                out.append(c)
                composed = False
        return "".join(out)


def measure(code_page):
    table = Table(code_page)
    for b in range(256):
        text = iconv_decode(code_page, [b])
        if text == REPLACEMENT:
            table.leads.add(b)  # refused alone: a lead byte or an undefined byte
        elif len(text) == 1:
            table.chars[bytes([b])] = text
        else:
            sys.exit(f"CP{code_page} {b:02X}: {len(text)} characters")
    for b in range(128):
        if table.chars.get(bytes([b])) != chr(b):
            sys.exit(f"CP{code_page} {b:02X} is not ASCII")
    if code_page in DOUBLE_BYTE:
        for lead in sorted(table.leads):
            for trail in range(256):
                text = iconv_decode(code_page, [lead, trail])
                if len(text) == 1 and text != REPLACEMENT:
                    table.chars[bytes([lead, trail])] = text
                elif iconv_refusal_offset(code_page, [lead, trail]) != 0:
                    table.swallowed.append(bytes([lead, trail]))
        table.leads = {s[0] for s in table.chars if len(s) == 2}
    else:
        table.leads = set()
        measure_compositions(table)
    return table


def measure_compositions(table):
    """Which characters iconv composes: every byte tried after every
    character, then after every composed character (which may compose again,
    with other marks, or not at all)."""
    marks = [seq for seq in table.chars if seq[0] >= 0x80]
    pending = []  # (bytes, composed character)

    def compose(seq, base, found):
        for mark in marks:
            text = iconv_decode(table.code_page, seq + mark)
            if text == base + table.chars[mark]:
                continue
            if len(text) != 1:
                sys.exit(f"CP{table.code_page} {(seq + mark).hex()}: {text!r}")
            found[(base, table.chars[mark])] = text
            pending.append((seq + mark, text))

    for seq, base in table.chars.items():
        compose(seq, base, table.compositions)
    seen = set()
    while pending:
        seq, base = pending.pop()
        if base not in seen:
            seen.add(base)
            compose(seq, base, table.recompositions)


def check(table, swallowed, rounds):
    """The table against iconv on random texts: half of them strings of
    defined characters, half of them random bytes (undefined ones, cut-off
    and invalid pairs). A pair iconv swallows is left out: there the table
    keeps to the rule that decoding goes on after the lead byte."""
    rng = random.Random(table.code_page)
    sequences = sorted(table.chars)
    interesting = sorted({s[0] for s in sequences if s[0] >= 0x80} |
                         {s[1] for s in sequences if len(s) == 2} |
                         set(range(0x80, 0x100)) | {0x00, 0x41, 0x5C, 0x7E})
    done = 0
    while done < rounds:
        length = rng.randrange(1, 12)
        if rng.random() < 0.5:
            data = b"".join(rng.choice(sequences) for _ in range(length))
        else:
            data = bytes(rng.choice(interesting) if rng.random() < 0.8 else rng.randrange(256)
                         for _ in range(length))
        compositions = sorted(table.compositions) + sorted(table.recompositions)
        if compositions and rng.random() < 0.5:
            base, mark = rng.choice(compositions)
            data = encode(table, base) + encode(table, mark) + data
        if any(pair in data for pair in swallowed):
            continue
        done += 1
        want = iconv_decode(table.code_page, data)
        got = table.decode(data)
        if want != got:
            sys.exit(f"CP{table.code_page} {data.hex()}: iconv {want!r}, table {got!r}")


def encode(table, c):
    for seq, d in table.chars.items():
        if d == c:
            return seq
    for (base, mark), d in list(table.compositions.items()) + list(table.recompositions.items()):
        if d == c:
            return encode(table, base) + encode(table, mark)
    raise KeyError(c)


def read(code_page, path):
    """The table as the engine reads it back from the file."""
    table = Table(code_page)
    for b in range(128):
        table.chars[bytes([b])] = chr(b)
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#"):
                continue
            key, _, rest = line.partition(":")
            if "+" in key:
                found = table.recompositions if key.startswith("=") else table.compositions
                base, mark = key.lstrip("=").split("+")
                found[(chr(int(base, 16)), chr(int(mark, 16)))] = chr(int(rest, 16))
                continue
            width = len(key) // 2
            seq = int(key, 16)
            for token in rest.split():
                first, _, last = token.partition("-")
                for cp in range(int(first, 16), int(last or first, 16) + 1):
                    table.chars[seq.to_bytes(width, "big")] = chr(cp)
                    if width == 2:
                        table.leads.add(seq >> 8)
                    seq += 1
    return table


def write(table, directory):
    name = SINGLE_BYTE.get(table.code_page) or DOUBLE_BYTE[table.code_page]
    lines = [
        f"# Windows code page {table.code_page} ({name}) to Unicode, as converted by",
        f"# GNU C Library {platform.libc_ver()[1]} iconv (CP{table.code_page}).",
        "# Generated by make_code_page_tables.py; do not edit.",
    ]
    for pair in table.swallowed:
        lines.append(f"# {pair.hex().upper()} is undefined: iconv refuses it only after consuming both bytes;")
        lines.append("# here, as for every undefined pair, decoding goes on after the lead byte.")
    entries = sorted((int.from_bytes(s, "big"), len(s), ord(c))
                     for s, c in table.chars.items() if s[0] >= 0x80)

    def follows(k):  # entries[k] is the sequence after entries[k - 1], same lead byte
        (seq, width, _), (before, before_width, _) = entries[k], entries[k - 1]
        return width == before_width and seq == before + 1 and (width == 1 or seq >> 8 == before >> 8)

    i = 0
    while i < len(entries):
        seq, width, _ = entries[i]
        tokens = []
        j = i
        while True:
            k = j
            while k + 1 < len(entries) and follows(k + 1) and entries[k + 1][2] == entries[k][2] + 1:
                k += 1
            first, last = entries[j][2], entries[k][2]
            if k == j:
                tokens.append(f"{first:04X}")
            elif k == j + 1:
                tokens.append(f"{first:04X} {last:04X}")
            else:
                tokens.append(f"{first:04X}-{last:04X}")
            j = k + 1
            if j == len(entries) or not follows(j):
                break
        lines.append(f"{seq:0{2 * width}X}: " + " ".join(tokens))
        i = j
    for (base, mark), composed in sorted(table.compositions.items()):
        lines.append(f"{ord(base):04X}+{ord(mark):04X}: {ord(composed):04X}")
    for (base, mark), composed in sorted(table.recompositions.items()):
        lines.append(f"={ord(base):04X}+{ord(mark):04X}: {ord(composed):04X}")
    path = os.path.join(directory, f"code_page_{table.code_page}.txt")
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return path


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for code_page in list(SINGLE_BYTE) + list(DOUBLE_BYTE):
        table = measure(code_page)
        path = write(table, directory)
        check(read(code_page, path), table.swallowed, 20000)
        print(f"{path}: {len(table.chars) - 128} sequences, {len(table.compositions) + len(table.recompositions)} compositions")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The characters the web build's font subset keeps, as one UTF-8 text in FILE: printable ASCII,
every non-ASCII character of the app's own texts (the sources and assets given as arguments),
full-width punctuation, and the common characters of names and schools: the hanzi of GB 2312
(rows 0xB0-0xF7) and Big5 level 1 (0xA440-0xC67E). Everything else comes from the full font,
loaded when a text first needs it.

Usage: ui_chars.py --out FILE FOLDER_OR_FILE...
"""
import os
import sys

TEXT_SUFFIXES = ('.cpp', '.h', '.json', '.xml', '.conf', '.txt', '.scn', '.md')


def own_texts(paths):
    chars = set()
    for root in paths:
        files = [root] if os.path.isfile(root) else [
            os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs]
        for name in files:
            if not name.endswith(TEXT_SUFFIXES):
                continue
            with open(name, encoding='utf-8', errors='ignore') as f:
                chars.update(c for c in f.read() if ord(c) > 0x7E)
    return chars


def encoded_range(encoding, firsts, seconds):
    chars = set()
    for a in firsts:
        for b in seconds:
            try:
                chars.update(bytes([a, b]).decode(encoding))
            except UnicodeDecodeError:
                pass
    return chars


def main():
    args = sys.argv[1:]
    if len(args) < 3 or args[0] != '--out':
        sys.exit('usage: ui_chars.py --out FILE FOLDER_OR_FILE...')
    out, sources = args[1], args[2:]
    chars = set(chr(c) for c in range(0x20, 0x7F))
    chars |= own_texts(sources)
    chars |= set(chr(c) for c in range(0x3000, 0x3040))  # CJK punctuation
    chars |= set(chr(c) for c in range(0xFF00, 0xFFF0))  # full-width forms
    chars |= encoded_range('gb2312', range(0xA1, 0xA9), range(0xA1, 0xFF))  # GB 2312 symbols
    chars |= encoded_range('gb2312', range(0xB0, 0xF8), range(0xA1, 0xFF))  # GB 2312 hanzi
    big5_level1 = encoded_range('big5', range(0xA4, 0xC7), list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)))
    chars |= big5_level1
    chars.discard('\ufffd')
    with open(out, 'w', encoding='utf-8') as f:
        f.write(''.join(sorted(c for c in chars if c.isprintable() or c == ' ')))


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The helper of hostile_index.sh (standard library only).

  hostile_index.py secret PATH CASE [SIZE]
      writes a secret file: lines that occur nowhere else, each with the
      case's name and a random tag; exactly SIZE bytes when SIZE is given.
  hostile_index.py plant INDEX OLD NEW [OLD_SIZE NEW_SIZE]
      rewrites the index file INDEX in place: every field that is the path
      OLD becomes NEW. With the two sizes, every other field of those
      lines that reads OLD_SIZE becomes NEW_SIZE as well, so that an index
      that records the size of what it read names the planted file's size
      (a forged size; the digest, where one is kept, stays the old file's).
      Prints how many fields it changed; fails when it changed none.
  hostile_index.py leaks SITE SECRET...
      for each secret, how many of its bytes the site shows: the bytes of
      every line of the secret that appears in some file of the site once
      tags are taken out and character references decoded. Prints
      "SECRET BYTES_IN_SITE BYTES_OF_SECRET" per secret.
"""

import html
import os
import re
import secrets
import sys


def write_secret(path, case, size=None):
    lines = []
    total = 0
    number = 0
    target = size if size is not None else 600
    while total < target:
        number += 1
        line = "not for publication %s line %d %s\n" % (case, number, secrets.token_hex(12))
        lines.append(line)
        total += len(line)
    text = "".join(lines)
    if size is not None:
        # Cut to the size asked for; the last line keeps a line end.
        text = text[: size - 1] + "\n" if size > 0 else ""
    with open(path, "w", encoding="ascii") as out:
        out.write(text)


def plant(index_path, old, new, old_size=None, new_size=None):
    with open(index_path, "r", encoding="utf-8", errors="surrogateescape", newline="") as f:
        lines = f.read().split("\n")
    changed = 0
    out = []
    for line in lines:
        fields = line.split("\t")
        if old in fields:
            for i, field in enumerate(fields):
                if field == old:
                    fields[i] = new
                    changed += 1
                elif old_size is not None and field == old_size:
                    fields[i] = new_size
                    changed += 1
        out.append("\t".join(fields))
    with open(index_path, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write("\n".join(out))
    print(changed)
    return 0 if changed else 1


def site_text(site):
    """Every file of the site as plain text, tags out, references decoded."""
    texts = []
    for folder, _, names in os.walk(site):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                raw = f.read().decode("utf-8", errors="replace")
            texts.append(raw)
            texts.append(html.unescape(re.sub(r"<[^>]*>", "", raw)))
    return "\n".join(texts)


def leaks(site, secret_paths):
    text = site_text(site) if os.path.isdir(site) else ""
    for path in secret_paths:
        with open(path, "r", encoding="ascii") as f:
            secret_lines = f.read().splitlines(keepends=True)
        shown = sum(len(line) for line in secret_lines if line.rstrip("\n") and line.rstrip("\n") in text)
        print(path, shown, sum(len(line) for line in secret_lines))
    return 0


def main(argv):
    if len(argv) >= 3 and argv[0] == "secret":
        write_secret(argv[1], argv[2], int(argv[3]) if len(argv) > 3 else None)
        return 0
    if len(argv) in (4, 6) and argv[0] == "plant":
        return plant(*argv[1:])
    if len(argv) >= 3 and argv[0] == "leaks":
        return leaks(argv[1], argv[2:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

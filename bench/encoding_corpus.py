#!/usr/bin/env python3
"""Makes a corpus of real texts in the Windows code pages of their languages, in UTF-8 and in
UTF-16 LE without a byte-order mark, from what Debian ships translated: manual pages (mostly
markup) and the messages of programs (prose, from the .mo files under /usr/share/locale).

usage: encoding_corpus.py FOLDER

Writes FOLDER/LANG/NAME.PAGE, NAME.UTF-8 and NAME.UTF-16LE for every text of 1 KB and more
in its page. A line holding a character the page cannot hold is skipped, and counted: the
counts are printed, never dropped in silence.
"""
import gettext
import gzip
import os
import sys

PAGES = {"ru": "windows-1251", "uk": "windows-1251", "cs": "windows-1250",
         "pl": "windows-1250", "hu": "windows-1250", "de": "windows-1252",
         "fr": "windows-1252", "es": "windows-1252"}
PER_SOURCE = 40          # texts of each kind and language at most
LARGEST = 64 * 1024      # bytes of a text at most: what the decision reads
SMALLEST = 1024


def manual_pages(lang):
    root = f"/usr/share/man/{lang}"
    found = []
    for folder, _, files in sorted(os.walk(root)):
        found += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".gz")]
    for path in found:
        with gzip.open(path, "rb") as page:
            yield os.path.basename(path)[:-3], page.read().decode("utf-8", "replace")


def messages(lang):
    folder = f"/usr/share/locale/{lang}/LC_MESSAGES"
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if not name.endswith(".mo"):
            continue
        with open(os.path.join(folder, name), "rb") as mo:
            try:
                catalog = gettext.GNUTranslations(mo)._catalog
            except Exception:  # a catalogue this module cannot read: left out
                continue
        texts = []
        for value in catalog.values():
            texts += value if isinstance(value, list) else [value]
        yield "po-" + name[:-3], "\n".join(t for t in texts if t)


def main():
    out = sys.argv[1]
    for lang, page in PAGES.items():
        os.makedirs(os.path.join(out, lang), exist_ok=True)
        written = skipped = kept = 0
        for source in (manual_pages, messages):
            taken = 0
            for name, text in source(lang):
                if taken == PER_SOURCE:
                    break
                lines = []
                for line in text.split("\n"):
                    try:
                        line.encode(page)
                        lines.append(line)
                    except UnicodeEncodeError:
                        skipped += 1
                kept += len(lines)
                text = "\n".join(lines)
                encoded = text.encode(page)[:LARGEST]
                if len(encoded) < SMALLEST:
                    continue
                text = encoded.decode(page, "ignore")  # a character cut by the cap
                base = os.path.join(out, lang, name)
                for suffix, data in ((page, text.encode(page)),
                                     ("UTF-8", text.encode("utf-8")),
                                     ("UTF-16LE", text.encode("utf-16-le"))):
                    with open(f"{base}.{suffix}", "wb") as f:
                        f.write(data)
                taken += 1
                written += 1
        print(f"{lang}: {written} texts in {page}; {skipped} of {kept + skipped} lines skipped "
              f"for a character {page} cannot hold")


if __name__ == "__main__":
    main()

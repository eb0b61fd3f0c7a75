#!/usr/bin/python3
"""Writes the emoji keyboard's "EmojisList" property list from Unicode's emoji-test.txt.

Fully qualified emojis only, without skin-tone variants, in the file's order, grouped into the
keyboard's categories: People, Nature, Objects, Places, Symbols and Flags.

    emojis_list.py /usr/share/unicode/emoji/emoji-test.txt EmojisList.plist
"""
import plistlib
import sys

CATEGORIES = {
    "People": ["Smileys & Emotion", "People & Body"],
    "Nature": ["Animals & Nature", "Food & Drink"],
    "Objects": ["Objects", "Activities"],
    "Places": ["Travel & Places"],
    "Symbols": ["Symbols"],
    "Flags": ["Flags"],
}
SKIN_TONES = set(range(0x1F3FB, 0x1F400))


def read_groups(path):
    groups, group = {}, None
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("# group:"):
                group = line.split(":", 1)[1].strip()
                groups.setdefault(group, [])
                continue
            if not line.strip() or line.startswith("#") or group is None:
                continue
            points, rest = line.split(";", 1)
            if rest.split("#", 1)[0].strip() != "fully-qualified":
                continue
            codes = [int(p, 16) for p in points.split()]
            if SKIN_TONES.intersection(codes):
                continue
            groups[group].append("".join(chr(c) for c in codes))
    return groups


def main(source, target):
    groups = read_groups(source)
    emojis = {name: [e for g in parts for e in groups.get(g, [])] for name, parts in CATEGORIES.items()}
    if not all(emojis.values()):
        sys.exit("emojis_list.py: %s lacks a group of the keyboard" % source)
    with open(target, "wb") as out:
        plistlib.dump(emojis, out, fmt=plistlib.FMT_XML, sort_keys=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

#!/usr/bin/env python3
"""Generates the Chinese conversion tables of src/qxBaseLibrary/Utils/resources:

  GBKSPELL.RCDATA      GBK text, one line per GB2312 level-1 hanzi (0xB0A1..0xD7F9):
                       the character, then its pinyin with tone marks, CR LF.
                       Readings: ICU's Han-Latin transliterator; "g" is written as
                       U+0261 (GBK 0xA8C0), as GBK's pinyin letters have it.
  GBKSIMPLE.RCDATA     GBK double-byte characters: simplified forms.
  GBKTRADITION.RCDATA  GBK double-byte characters: the traditional form of the
                       simplified character at the same position.
                       Pairs: ICU's Hant-Hans and Hans-Hant transliterators over
                       every GBK double-byte character, ordered so that the last
                       pair of a character is ICU's own reading in each direction.
  GBTOBIG5.RCDATA      2 bytes per GB code 0xA1A1 + n (n < 24,158): the BIG5 code
                       (windows-950) of the character's traditional form, else of
                       the character itself, else two blanks.
  BIG5TOGB.RCDATA      2 bytes per BIG5 code 0xA140 + n up to 0xF9FE: the GB2312
                       code of the character's simplified form, else of the
                       character itself, else two blanks.

Needs `uconv` (Debian package icu-devtools, ICU 72) and Python's gbk, gb2312
and cp950 codecs. Run once; the output is committed, the build only embeds it.
"""
import pathlib
import subprocess

OUT = pathlib.Path(__file__).resolve().parent.parent / "src/qxBaseLibrary/Utils/resources"


def uconv(transform, chars):
    out = subprocess.run(["uconv", "-x", transform], input="\n".join(chars) + "\n",
                         capture_output=True, text=True, check=True).stdout.split("\n")
    return out[:len(chars)]


def gbk_double_byte_chars():
    chars = []
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            try:
                c = bytes([lead, trail]).decode("gbk")
            except UnicodeDecodeError:
                continue
            if len(c) == 1 and len(c.encode("gbk")) == 2:
                chars.append(c)
    return chars


def is_gbk2(c):
    try:
        return len(c) == 1 and len(c.encode("gbk")) == 2
    except UnicodeEncodeError:
        return False


def spell_table():
    chars = [bytes([0xB0 + (n // 94), 0xA1 + (n % 94)]).decode("gb2312") for n in range(3755)]
    readings = uconv("Han-Latin", chars)
    out = bytearray()
    for c, r in zip(chars, readings):
        r = r.strip().replace("g", "\u0261")
        out += (c + r).encode("gbk") + b"\r\n"
    return bytes(out)


def simple_tradition():
    chars = gbk_double_byte_chars()
    to_trad = dict(zip(chars, uconv("Hans-Hant", chars)))
    to_simp = dict(zip(chars, uconv("Hant-Hans", chars)))
    a = {s: t for s, t in to_trad.items() if t != s and is_gbk2(t)}   # ICU's traditional reading
    b = {t: s for t, s in to_simp.items() if s != t and is_gbk2(s)}   # ICU's simplified reading
    pairs = [(s, t) for t, s in b.items() if a.get(s) != t]           # simplified side only
    pairs += [(s, t) for s, t in a.items() if b.get(t, s) == s]       # both agree (or no reading back)
    pairs += [(s, t) for s, t in a.items() if b.get(t, s) != s]       # traditional side only
    # Pairs whose simplified reading the lines above overwrote: repeat them last
    # when that leaves the traditional reading of their simplified side intact.
    trad, simp = {}, {}
    for s, t in pairs:
        trad[s], simp[t] = t, s
    for t, s in b.items():
        if simp.get(t) != s and a.get(s, t) == t:
            pairs.append((s, t))
            trad[s], simp[t] = t, s
    assert all(trad[s] == t for s, t in a.items())
    simple = "".join(s for s, _ in pairs).encode("gbk")
    tradition = "".join(t for _, t in pairs).encode("gbk")
    return simple, tradition, trad, simp


def code_table(first, last, valid_trail, source, target, convert):
    """Two bytes per code first..last: the target code of convert(character),
    else of the character itself, else two blanks."""
    out = bytearray()
    for code in range(first, last + 1):
        hi, lo = code >> 8, code & 0xFF
        entry = b"  "
        c = None
        if valid_trail(lo):
            try:
                c = bytes([hi, lo]).decode(source)
            except UnicodeDecodeError:
                pass
        for cand in ([convert.get(c, c), c] if c else []):
            try:
                e = cand.encode(target)
            except UnicodeEncodeError:
                continue
            if len(e) == 2:
                entry = e
                break
        out += entry
    return bytes(out)


def gb_to_big5(trad):
    return code_table(0xA1A1, 0xA1A1 + 24157, lambda lo: 0xA1 <= lo <= 0xFE, "gb2312", "cp950", trad)


def big5_to_gb(simp):
    return code_table(0xA140, 0xF9FE, lambda lo: 0x40 <= lo <= 0x7E or 0xA1 <= lo <= 0xFE, "cp950", "gb2312", simp)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    simple, tradition, trad, simp = simple_tradition()
    files = {
        "GBKSPELL.RCDATA": spell_table(),
        "GBKSIMPLE.RCDATA": simple,
        "GBKTRADITION.RCDATA": tradition,
        "GBTOBIG5.RCDATA": gb_to_big5(trad),
        "BIG5TOGB.RCDATA": big5_to_gb(simp),
    }
    assert len(files["GBTOBIG5.RCDATA"]) == 48316 and len(files["BIG5TOGB.RCDATA"]) == 45438
    for name, data in files.items():
        (OUT / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")
    print(f"simplified/traditional pairs: {len(simple) // 2}")


if __name__ == "__main__":
    main()

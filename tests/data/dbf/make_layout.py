#!/usr/bin/env python3
"""Writes layout.dbf byte by byte from the dBASE III description, independent of the program's writer.

Table: NAME C(10), BETRAG N(8,2), DATUM D, OK L, REC N(5,0); last update 2024-03-05; three records, the
second deleted. Run from this folder: python3 make_layout.py
"""
import struct

fields = [("NAME", "C", 10, 0), ("BETRAG", "N", 8, 2), ("DATUM", "D", 8, 0), ("OK", "L", 1, 0), ("REC", "N", 5, 0)]
records = [
    (" ", "Müller", "1234.50", "20240305", "T", "1"),
    ("*", "Straße", "-0.50", "", "F", "2"),
    (" ", "  12", "", "19991231", " ", "99999"),
]

record_length = 1 + sum(f[2] for f in fields)        # 33
header_length = 32 + 32 * len(fields) + 1           # 193

head = struct.pack("<B3BIHH16xBB2x", 0x03, 2024 - 1900, 3, 5, len(records), header_length, record_length,
                   0x00,   # byte 28: no structural index
                   0x02)   # byte 29: code page 850
assert len(head) == 32
for name, typ, width, dec in fields:
    head += struct.pack("<11sc4xBB14x", name.encode("ascii"), typ.encode("ascii"), width, dec)
head += b"\x0d"
assert len(head) == header_length

body = b""
for flag, name, betrag, datum, ok, rec in records:
    body += flag.encode() + name.encode("cp850").ljust(10) + betrag.encode().rjust(8) + datum.encode().ljust(8)
    body += ok.encode() + rec.encode().rjust(5)
assert len(body) == record_length * len(records)

with open("layout.dbf", "wb") as f:
    f.write(head + body + b"\x1a")

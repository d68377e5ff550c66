#!/usr/bin/env python3
"""Writes the font metrics KelMincho.afm into the catalogs of the double-byte example, as the
member KELHELP.COREPRN.MINCHO.PSL that the job's registry names ("Metrics" = "MINCHO"): a
catalog member is a file <library>/<catalog>/<name>.<type> under the catalogs directory,
holding "KELCAT 1" and then each line of the AFM as a record, "1 <its length in bytes>" on a
line of its own followed by the line.

Usage: make_catalog.py [CATALOGS]   (default: catalogs, beside this script)"""
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else here / "catalogs"
member = root / "kelhelp" / "coreprn" / "mincho.psl"
member.parent.mkdir(parents=True, exist_ok=True)
with open(member, "wb") as out:
    out.write(b"KELCAT 1\n")
    for line in (here / "KelMincho.afm").read_text(encoding="ascii").splitlines():
        data = line.encode("ascii")
        out.write(b"1 %d\n" % len(data) + data + b"\n")
print(f"wrote {member}")

"""docs/styles.md against the code: it names every style keyword the kernel reads and every
element of Styles.Default, it shows examples/small_style.json as it is, and that style's job
run from examples/ draws its table in PDF (read back by pdftotext), RTF and HTMLSET with the
style's own settings and the default's inherited elements.

argv: kelhost, output directory, source directory."""
import json
import pathlib
import re
import shutil
import subprocess
import sys

kelhost = str(pathlib.Path(sys.argv[1]).resolve())
out_dir, source = pathlib.Path(sys.argv[2]).resolve(), pathlib.Path(sys.argv[3])
doc = (source / "docs/styles.md").read_text(encoding="utf-8")
failures = []

keywords = re.findall(r'\{"([A-Z_]+)", \d+\}',
                      (source / "kernel/styles/style_element.cpp").read_text(encoding="utf-8"))
if len(keywords) < 50:
    sys.exit(f"only {len(keywords)} keywords read from the keyword table")
failures += [f"the keyword {k.lower()} is not in docs/styles.md"
             for k in keywords if f"`{k.lower()}`" not in doc]
default = re.sub(r"//[^\n]*", "", (source / "kernel/styles/default.json").read_text())
elements = json.loads(default)["templates"]["Styles.Default"]
failures += [f"the element {e} is not in docs/styles.md" for e in elements if f"`{e}`" not in doc]

style = (source / "examples/small_style.json").read_text(encoding="utf-8")
if style not in re.findall(r"```json\n(.*?)```\n", doc, re.S):
    failures.append("docs/styles.md does not show examples/small_style.json as it is")

shutil.rmtree(out_dir, ignore_errors=True)
out_dir.mkdir(parents=True)
run = subprocess.run([kelhost, "small_style_job.json", "-o", str(out_dir)],
                     cwd=source / "examples", capture_output=True, text=True)
if run.returncode != 0:
    sys.exit(f"kelhost failed ({run.returncode}):\n{run.stdout}{run.stderr}")
text = subprocess.run(["pdftotext", "-layout", str(out_dir / "small_style.pdf"), "-"],
                      capture_output=True, text=True).stdout
for wanted in ("A small style", "Alfred", "112.5", "Barbara"):
    if wanted not in text:
        failures.append(f"the PDF does not read back {wanted!r}")
rtf = (out_dir / "small_style.rtf").read_text(encoding="latin-1")
table = re.search(r"\{\\colortbl;(.*?)\}", rtf, re.S)
colours = re.findall(r"\\red(\d+)\\green(\d+)\\blue(\d+);", table.group(1)) if table else []
navy = colours.index(("0", "0", "128")) + 1 if ("0", "0", "128") in colours else None
if navy is None or len(re.findall(rf"\\clcbpat{navy}(?!\d)", rtf)) != 3:
    failures.append("the RTF does not shade the three heading cells navy")
if not re.search(r"\\froman[^;]*Times", rtf):
    failures.append("the RTF has no serif Times font")
css = (out_dir / "small_style.css").read_text(encoding="latin-1")
rules = dict(re.findall(r"^\.([A-Za-z]+)\{\n(.*?)^\}", css, re.S | re.M))
for element, wanted in (("Header", "BackGround-Color:#000080"), ("Data", "Font-style:italic"),
                        ("SystemTitle", "Color:#000080"),
                        # inherited from the default, over the style's own Container
                        ("Body", "Margin-Left:0.5in"), ("Body", "Times New Roman"),
                        ("PageNo", "Font-Size:8pt")):
    if wanted not in rules.get(element, ""):
        failures.append(f"HTMLSET's .{element} rule lacks {wanted!r}")
if failures:
    sys.exit("\n".join(failures))
print("docs/styles.md names every keyword and element, and its style draws as shown")

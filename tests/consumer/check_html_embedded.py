#!/usr/bin/env python3
"""An HTML page written without a style sheet file carries the style's classes in its head:
kelhost runs a job whose HTML destination names no "stylesheet", every class the body uses
has its rule in the head, and headless Chromium, given the page with a probe script added,
reports the table's computed look: a frame and rules round every cell, shaded headers, cell
padding, and the table centred under the centred title. A screenshot of the page is left
beside it (embedded.png) for a person to look at.

argv: kelhost, output directory, job."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_html  # noqa: E402

PROBE = """<script>
window.addEventListener("load", () => {
  const look = (selector) => {
    const e = document.querySelector(selector);
    if (!e) return null;
    const s = getComputedStyle(e);
    const box = e.getBoundingClientRect();
    return {border: s.borderTopStyle + " " + s.borderBottomStyle + " " + s.borderLeftStyle,
            width: s.borderTopWidth, background: s.backgroundColor, padding: s.paddingLeft,
            left: box.left, right: document.documentElement.clientWidth - box.right};
  };
  const out = document.createElement("pre");
  out.id = "probe";
  out.textContent = JSON.stringify({table: look("table"), th: look("th"), td: look("td"),
                                    title: look("h1")});
  document.body.appendChild(out);
});
</script>
"""


def main():
    kelhost, out_dir, job = sys.argv[1:4]
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    run = subprocess.run([kelhost, job, "-o", out_dir], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("kelhost exited with %d:\n%s%s" % (run.returncode, run.stdout, run.stderr))
    page_path = os.path.join(out_dir, "embedded.html")
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    failures = []
    head = page[:page.find("</head>")]
    if "<link rel=\"stylesheet\"" in head:
        failures.append("a page without a style sheet file links one")
    rules = set(re.findall(r"^\.([A-Za-z0-9_-]+) \{", head, re.M))
    used = set(re.findall(r"class=\"([^\"]+)\"", page))
    for missing in sorted(used - rules):
        failures.append("class %s of the page has no rule in its head" % missing)
    code, said = check_html.xmllint(page_path)
    if code != 0 or said:
        failures.append("xmllint (status %d): %s" % (code, said))

    probe_path = os.path.join(out_dir, "probe.html")
    with open(probe_path, "w", encoding="utf-8") as f:
        f.write(page.replace("</body>", PROBE + "</body>"))
    dom, console = check_html.chromium(probe_path)
    failures += ["chromium: " + line for line in console]
    found = re.search(r"<pre id=\"probe\">(.*?)</pre>", dom or "", re.S)
    if not found:
        failures.append("the probe found nothing in the page")
    else:
        look = json.loads(found.group(1).replace("&quot;", "\""))
        table, th, td = look["table"], look["th"], look["td"]
        for name, e in (("table", table), ("header cell", th), ("data cell", td)):
            if not e or e["border"] != "solid solid solid" or e["width"] != "1px":
                failures.append("the %s has no 1px solid border all round: %r" % (name, e))
        if th and th["background"] != "rgb(232, 232, 232)":
            failures.append("the header cell is not shaded: %r" % th["background"])
        if td and td["background"] == th["background"]:
            failures.append("the data cell is shaded as a header")
        if td and td["padding"] != "4px":  # 3pt
            failures.append("the data cell's padding is %r, not 3pt" % td["padding"])
        if table and (table["left"] < 50 or abs(table["left"] - table["right"]) > 1):
            failures.append("the table is not centred: %r from the left, %r from the right" %
                            (table["left"], table["right"]))

    binary = shutil.which("chromium")
    if binary:
        profile = tempfile.mkdtemp(prefix="kel_chromium_")
        try:
            subprocess.run([binary, "--headless", "--no-sandbox", "--disable-gpu",
                            "--user-data-dir=" + profile, "--window-size=800,300",
                            "--screenshot=" + os.path.join(out_dir, "embedded.png"),
                            "file://" + os.path.abspath(page_path)],
                           capture_output=True, timeout=60)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
    if failures:
        sys.exit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()

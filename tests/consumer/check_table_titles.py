"""An output object's title stays with its table on the printed page: in PDF, PS (through
ps2pdf) and PCL (through the tests' PCL decoder) the title stands on the page where the
table's first rows are, straight above its head, whether the table starts a page, follows
another, must move to the next page, is cut into panels, lies in a by-group or begins with a
row taller than a page. Before, a table that moved whole to a new page left its title alone
on the page before.

argv: kelhost, output directory."""
import json
import pathlib
import subprocess
import sys

from kelrun import page_words, run_kelhost

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "drivers" / "pcl"))
from pcl_decode import Job  # noqa: E402

WIDE_COLUMNS = 40  # cut into panels on every printer
TALL_LINES = 130   # a row taller than any printer's page


def table(name, rows, columns=2, tall=False):
    """A table titled "Title NAME": its first column headed "KeyN" (N the name's initial), its
    rows labelled N000, N001 ..."""
    key = name[0]
    heads = [{"header": f"Key{key}", "id": True}] + [
        {"header": f"V{k:02d}", "type": "numeric", "format": "8.2"} for k in range(columns - 1)]
    body = [[f"{key}{i:03d}"] + [1234.5678 * (k + 1) / (i + 1) for k in range(columns - 1)]
            for i in range(rows)]
    if tall:
        heads = [{"header": f"Key{key}"}, {"header": "Text"}]
        body = [[f"{key}000", "\n".join(f"Line{i:03d}" for i in range(TALL_LINES))], [f"{key}001", "after"]]
    return {"kind": "table", "name": name, "titles": [f"Title {name}"], "columns": heads, "rows": body}


# Each procedure starts a page. A filler's rows are sized so that the next title falls near
# the foot of the page (about 38 rows of this table fit a page under the titles).
CASES = [
    ("PANELS", [table("Alpha", 40, WIDE_COLUMNS)]),                          # panels, starting a page
    ("SHORT", [table("Quick", 5), table("Bravo", 40, WIDE_COLUMNS)]),         # panels moving on
    ("FULL", [table("Minor", 34), table("Charlie", 30)]),                      # title at the foot
    ("FULLWIDE", [table("Near", 34), table("Delta", 30, WIDE_COLUMNS)]),       # the same, in panels
    ("TALL", [table("Echo", 0, tall=True)]),                                  # a row taller than a page
    ("GROUPS", [{"kind": "by_group", "byline": f"Site={site}", "output": [table(name, 40, WIDE_COLUMNS)]}
                for site, name in [("North", "Foxtrot"), ("South", "Golf")]]),
]
CHECKED = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf"]


def job():
    return {"options": {"BYLINE": True},
            "titles": ["Kept title"], "footnotes": ["Kept foot"],
            "destinations": [{"name": "PDF", "file": "titles.pdf"}, {"name": "PS", "file": "titles.ps"},
                             {"name": "PCL", "file": "titles.pcl"}],
            "procedures": [{"name": name, "output": output} for name, output in CASES]}


def pdf_pages(pdf):
    """Per page, its words as (text, top, bottom)."""
    return page_words(pdf)


def pcl_pages(path):
    """The same from the PCL decoder, each text run cut into words at its baseline."""
    return [[(word, float(y), float(y)) for x, y, text in page.texts for word in text.split()]
            for page in Job(path.read_bytes()).pages]


def title_problems(printer, pages, name, gap_limit):
    """The title of table NAME stands on one page, the page where the table's first row is
    first shown, straight above the table's head with nothing between them."""
    key = name[0]
    head, first = f"Key{key}", f"{key}000"

    def at(words, text):
        return [(top, bottom) for w, top, bottom in words if w == text]

    title_pages = [i for i, words in enumerate(pages) if at(words, name)]
    row_pages = [i for i, words in enumerate(pages) if at(words, first)]
    if len(title_pages) != 1 or not row_pages:
        return [f"{printer}: the title of {name} is on pages {[i + 1 for i in title_pages]}, "
                f"its first row on {[i + 1 for i in row_pages]}"]
    page = title_pages[0]
    if page != row_pages[0]:
        return [f"{printer}: the title of {name} is alone on page {page + 1}; "
                f"the table's rows start on page {row_pages[0] + 1}"]
    words = pages[page]
    (title_top, title_bottom), = at(words, name)
    heads = at(words, head)
    if len(heads) != 1:
        return [f"{printer}: page {page + 1} shows the head {head!r} {len(heads)} times"]
    head_top = heads[0][0]
    row_top = at(words, first)[0][0]
    problems = []
    if not title_top < head_top < row_top:
        problems.append(f"{printer}: page {page + 1} stands title {title_top}, head {head_top}, "
                        f"first row {row_top}, not in that order")
    between = [w for w, top, _ in words if title_bottom < top < head_top and w != "Title"]
    if between:
        problems.append(f"{printer}: between the title of {name} and its head stand {between[:8]}")
    if gap_limit and head_top - title_bottom > gap_limit * (title_bottom - title_top):
        problems.append(f"{printer}: the head of {name} stands {head_top - title_bottom:.1f} below "
                        f"its title, not straight under it")
    return problems


def main():
    kelhost, out_dir = sys.argv[1], pathlib.Path(sys.argv[2])
    out_dir.mkdir(parents=True, exist_ok=True)
    job_path = out_dir / "titles.json"
    job_path.write_text(json.dumps(job()))
    out = out_dir / "out"
    run_kelhost(kelhost, out, job_path)
    subprocess.run(["ps2pdf", str(out / "titles.ps"), str(out / "titles-ps.pdf")], check=True)
    printers = [("PDF", pdf_pages(out / "titles.pdf"), 3),
                ("PS", pdf_pages(out / "titles-ps.pdf"), 3),
                ("PCL", pcl_pages(out / "titles.pcl"), 0)]
    problems = []
    for printer, pages, gap_limit in printers:
        for name in CHECKED:
            problems += title_problems(printer, pages, name, gap_limit)
        # Every page of this job shows a table's head: none holds only the page's titles,
        # footnotes, date and number with an object's title.
        for number, words in enumerate(pages, 1):
            if not any(w[0].startswith("Key") for w in words):
                problems.append(f"{printer}: page {number} shows no table: {[w[0] for w in words][:12]}")
    if problems:
        sys.exit("\n".join(problems[:60]))


if __name__ == "__main__":
    main()

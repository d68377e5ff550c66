"""The benchmark's table laid out by ReportLab (Debian's python3-reportlab), the peer of the PDF
destination: a long table of the CSV's rows, its header row repeated on each page, on Letter
pages in 10-point Helvetica.

    /usr/bin/python3 reportlab_table.py TABLE.csv OUT.pdf"""
import csv
import sys

from reportlab.lib import colors
from reportlab.lib.pagesizes import letter
from reportlab.platypus import LongTable, SimpleDocTemplate, TableStyle


def main():
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    table = LongTable(rows, repeatRows=1)
    table.setStyle(TableStyle([
        ("FONT", (0, 0), (-1, -1), "Helvetica", 10),
        ("FONT", (0, 0), (-1, 0), "Helvetica-Bold", 10),
        ("GRID", (0, 0), (-1, -1), 0.5, colors.black),
        ("ALIGN", (0, 1), (0, -1), "RIGHT"),
        ("ALIGN", (5, 1), (-1, -1), "RIGHT"),
    ]))
    SimpleDocTemplate(sys.argv[2], pagesize=letter, title="Benchmark").build([table])


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The list report drawn with ReportLab's canvas by hand: the peer to beat.

Usage: reportlab_canvas.py DATA.csv OUT.pdf
Lays every row out first (wrapping titles with simpleSplit) to know the page
count, then draws; Liberation Sans embedded as subsets.
"""
import csv
import sys

from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.lib.utils import simpleSplit
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONTS = "/usr/share/fonts/truetype/liberation2/"
pdfmetrics.registerFont(TTFont("LiberationSans", FONTS + "LiberationSans-Regular.ttf"))
pdfmetrics.registerFont(TTFont("LiberationSans-Bold", FONTS + "LiberationSans-Bold.ttf"))

PX = 72.0 / 96.0  # the layout's pixels in points
WIDTH, HEIGHT = A4
LEFT, TOP, BOTTOM = 10 * mm, HEIGHT - 10 * mm, 10 * mm
CONTENT = 718.11 * PX
HEADER, FOOTER = 86.93 * PX, 16 * PX
LINE = 9 * 1.149  # Liberation Sans line height at 9 pt
GREY, RULE = (0.5, 0.5, 0.5), (0.75, 0.75, 0.75)


def main():
    data, out = sys.argv[1], sys.argv[2]
    with open(data, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))[1:]
    # Pass 1: page breaking.
    pages, y = [], 0
    for row in rows:
        lines = simpleSplit(row[4], "LiberationSans", 9, CONTENT - 4 * PX) or [""]
        height = 52 * PX + (len(lines) - 1) * LINE
        if not pages or y - height < BOTTOM + FOOTER:
            pages.append([])
            y = TOP - HEADER
        pages[-1].append((y, row, lines))
        y -= height
    # Pass 2: drawing.
    c = canvas.Canvas(out, pagesize=A4, pageCompression=1)
    c.setAuthor("Norvale")
    c.setTitle("Relação de processos")
    total = len(pages)
    for number, page in enumerate(pages, 1):
        c.setFillColorRGB(0.94, 0.94, 0.94)
        c.setStrokeColorRGB(*GREY)
        c.rect(LEFT + 3.02 * PX, TOP - 1.89 * PX - 20 * mm, 20 * mm, 20 * mm, stroke=1, fill=1)
        c.setFillColorRGB(0, 0, 0)
        x = LEFT + 82.77 * PX + 2 * PX
        c.setFont("LiberationSans-Bold", 11.25)
        c.drawString(x, TOP - 13, "Prefeitura Municipal de São João do Exemplo")
        c.setFont("LiberationSans", 8.25)
        c.drawString(x, TOP - 20.41 * PX - 10, "CNPJ: 00.000.000/0001-00 - Município de Exemplo")
        c.setFont("LiberationSans-Bold", 9.75)
        c.drawString(x, TOP - 63.87 * PX - 11, "Relação de processos")
        for y, row, lines in page:
            c.setFillColorRGB(0, 0, 0)
            c.setFont("LiberationSans-Bold", 9)
            c.drawString(LEFT + 2 * PX, y - 2 * PX - 10.5, "%s / %s - %s - %s" % (row[0], row[1], row[2], row[3]))
            c.setFont("LiberationSans", 9)
            text = c.beginText(LEFT + 2 * PX, y - 18 * PX - 10.5)
            text.setLeading(LINE)
            for line in lines:
                text.textLine(line)
            c.drawText(text)
            extra = (len(lines) - 1) * LINE
            c.setFillColorRGB(*GREY)
            c.setFont("LiberationSans", 6.75)
            c.drawString(LEFT + 2 * PX, y - 34 * PX - extra - 8, "Remetente: %s | Data de abertura: %s" % (row[5], row[6]))
            c.setStrokeColorRGB(*RULE)
            c.setLineWidth(0.5 * PX)
            c.line(LEFT, y - 50 * PX - extra, LEFT + CONTENT, y - 50 * PX - extra)
        c.setStrokeColorRGB(0, 0, 0)
        c.setLineWidth(PX)
        c.line(LEFT, BOTTOM + FOOTER, LEFT + CONTENT, BOTTOM + FOOTER)
        c.setFillColorRGB(0, 0, 0)
        c.setFont("LiberationSans", 6.75)
        c.drawRightString(LEFT + CONTENT - 2 * PX, BOTTOM + FOOTER - 2 * PX - 7, "Página %d de %d" % (number, total))
        c.showPage()
    c.save()
    print("pages", total)


if __name__ == "__main__":
    main()

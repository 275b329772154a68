#!/usr/bin/python3
"""The list report with ReportLab's layout classes (platypus).

Usage: reportlab_platypus.py DATA.csv OUT.pdf
Each row is three paragraphs and a rule; header and footer are drawn on every
page, "Página N de M" by the usual deferred-canvas recipe.
"""
import csv
import sys

from reportlab.lib.colors import Color
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas
from reportlab.platypus import Paragraph, SimpleDocTemplate
from reportlab.platypus.flowables import HRFlowable, KeepTogether
from xml.sax.saxutils import escape

FONTS = "/usr/share/fonts/truetype/liberation2/"
pdfmetrics.registerFont(TTFont("LiberationSans", FONTS + "LiberationSans-Regular.ttf"))
pdfmetrics.registerFont(TTFont("LiberationSans-Bold", FONTS + "LiberationSans-Bold.ttf"))

PX = 72.0 / 96.0
WIDTH, HEIGHT = A4
GREY = Color(0.5, 0.5, 0.5)
BOLD = ParagraphStyle("bold", fontName="LiberationSans-Bold", fontSize=9, leading=12)
BODY = ParagraphStyle("body", fontName="LiberationSans", fontSize=9, leading=10.35)
SMALL = ParagraphStyle("small", fontName="LiberationSans", fontSize=6.75, leading=10, textColor=GREY)


class NumberedCanvas(canvas.Canvas):
    """Keeps the pages until the end so that the footer knows the page count."""

    def __init__(self, *args, **kwargs):
        canvas.Canvas.__init__(self, *args, **kwargs)
        self._saved = []

    def showPage(self):
        self._saved.append(dict(self.__dict__))
        self._startPage()

    def save(self):
        total = len(self._saved)
        for state in self._saved:
            self.__dict__.update(state)
            self.setFont("LiberationSans", 6.75)
            self.drawRightString(WIDTH - 10 * mm - 2 * PX, 10 * mm + 5, "Página %d de %d" % (self._pageNumber, total))
            canvas.Canvas.showPage(self)
        canvas.Canvas.save(self)


def frame(c, doc):
    c.saveState()
    top = HEIGHT - 10 * mm
    c.setFillColorRGB(0.94, 0.94, 0.94)
    c.setStrokeColor(GREY)
    c.rect(10 * mm + 3.02 * PX, top - 1.89 * PX - 20 * mm, 20 * mm, 20 * mm, stroke=1, fill=1)
    c.setFillColorRGB(0, 0, 0)
    x = 10 * mm + 84.77 * PX
    c.setFont("LiberationSans-Bold", 11.25)
    c.drawString(x, top - 13, "Prefeitura Municipal de São João do Exemplo")
    c.setFont("LiberationSans", 8.25)
    c.drawString(x, top - 20.41 * PX - 10, "CNPJ: 00.000.000/0001-00 - Município de Exemplo")
    c.setFont("LiberationSans-Bold", 9.75)
    c.drawString(x, top - 63.87 * PX - 11, "Relação de processos")
    c.setLineWidth(PX)
    c.line(10 * mm, 10 * mm + 16 * PX, WIDTH - 10 * mm, 10 * mm + 16 * PX)
    c.restoreState()


def main():
    data, out = sys.argv[1], sys.argv[2]
    with open(data, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))[1:]
    story = []
    for row in rows:
        story.append(KeepTogether([
            Paragraph(escape("%s / %s - %s - %s" % (row[0], row[1], row[2], row[3])), BOLD),
            Paragraph(escape(row[4]), BODY),
            Paragraph(escape("Remetente: %s | Data de abertura: %s" % (row[5], row[6])), SMALL),
            HRFlowable(width="100%", thickness=0.5 * PX, color=Color(0.75, 0.75, 0.75), spaceBefore=1, spaceAfter=2),
        ]))
    doc = SimpleDocTemplate(out, pagesize=A4, leftMargin=10 * mm, rightMargin=10 * mm,
                            topMargin=10 * mm + 86.93 * PX, bottomMargin=10 * mm + 16 * PX,
                            author="Norvale", title="Relação de processos")
    doc.build(story, onFirstPage=frame, onLaterPages=frame, canvasmaker=NumberedCanvas)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The chart benchmark drawn with ReportLab's graphics library: the peer.

Usage: reportlab_charts.py OUT.pdf [CHARTS [BARS [REPEAT]]]   (defaults 200 30 5)
The same charts as corvexa_chart_bench: two a page on A4 portrait, a bold
title line and a VerticalBarChart of 700 x 460 pixels (525 x 345 points),
one colour per bar, the value above each bar, category labels turned 90
degrees, Liberation Sans (what "Arial" resolves to on our side) embedded.
Prints the best of REPEAT runs (building the drawings + writing the PDF).
"""
import sys
import time

from reportlab.graphics import renderPDF
from reportlab.graphics.charts.barcharts import VerticalBarChart
from reportlab.graphics.shapes import Drawing
from reportlab.lib import colors
from reportlab.lib.pagesizes import A4
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

FONTS = "/usr/share/fonts/truetype/liberation2/"
pdfmetrics.registerFont(TTFont("LiberationSans", FONTS + "LiberationSans-Regular.ttf"))
pdfmetrics.registerFont(TTFont("LiberationSans-Bold", FONTS + "LiberationSans-Bold.ttf"))

PX = 72.0 / 96.0
# Our palette (0x00BBGGRR in the engine) as RGB.
PALETTE = [0xC47A2E, 0x3A8AE8, 0x4CAF50, 0x3C14DC, 0xB0279C, 0x00A5FF,
           0x8B8B00, 0x7A7A7A, 0x2F6BFF, 0x9E6B3F, 0x50C8A0, 0xA0A0F0]
COLOURS = [colors.Color((c & 0xFF) / 255, ((c >> 8) & 0xFF) / 255, ((c >> 16) & 0xFF) / 255) for c in PALETTE]


def bar_value(chart, bar):
    return (chart * 7919 + bar * 104729) % 1000


def chart_drawing(number, bars):
    width, height = 700 * PX, 460 * PX
    drawing = Drawing(width, height)
    chart = VerticalBarChart()
    chart.x, chart.y = 30, 70
    chart.width, chart.height = width - 40, height - 90
    chart.data = [[bar_value(number, b) for b in range(bars)]]
    chart.categoryAxis.categoryNames = ["Categoria %d" % (b + 1) for b in range(bars)]
    chart.categoryAxis.labels.angle = 90
    chart.categoryAxis.labels.boxAnchor = "e"
    chart.categoryAxis.labels.fontName = "LiberationSans"
    chart.categoryAxis.labels.fontSize = 7
    chart.valueAxis.valueMin = 0
    chart.valueAxis.labels.fontName = "LiberationSans"
    chart.valueAxis.labels.fontSize = 7
    chart.barWidth = 0.85
    chart.groupSpacing = 0.15
    chart.barLabelFormat = "%d"
    chart.barLabels.nudge = 6
    chart.barLabels.fontName = "LiberationSans"
    chart.barLabels.fontSize = 7
    for b in range(bars):
        chart.bars[(0, b)].fillColor = COLOURS[b % len(COLOURS)]
    drawing.add(chart)
    return drawing


def render(out, charts, bars):
    c = canvas.Canvas(out, pagesize=A4, pageCompression=1)
    _, page_height = A4
    slot = 500 * PX
    for number in range(1, charts + 1):
        index = (number - 1) % 2
        if number > 1 and index == 0:
            c.showPage()
        top = page_height - 10 * mm - index * slot
        c.setFont("LiberationSans-Bold", 10)
        c.drawString(10 * mm + 2 * PX, top - 14 * PX, "Gráfico %d" % number)
        renderPDF.draw(chart_drawing(number, bars), c, 10 * mm, top - 24 * PX - 460 * PX)
    c.save()


def main():
    out = sys.argv[1]
    charts = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    bars = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    repeat = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    best = None
    for _ in range(repeat):
        start = time.perf_counter()
        render(out, charts, bars)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("ReportLab: %d charts x %d bars: best of %d %.3f s, %.0f charts/s" % (charts, bars, repeat, best, charts / best))


if __name__ == "__main__":
    main()

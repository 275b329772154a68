#!/usr/bin/python3
"""The list report as HTML for wkhtmltopdf: the page header repeats through
the table head. Debian's wkhtmltopdf runs without its patched Qt, which has
no header/footer options, so the HTML has no "Página N de M" footer.

Usage: make_html.py DATA.csv OUT.html
"""
import csv
import sys
from html import escape

HEAD = """<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body { font-family: "Liberation Sans", Arial, sans-serif; margin: 0; }
table { width: 100%; border-collapse: collapse; }
thead { display: table-header-group; }
tr { page-break-inside: avoid; }
td { padding: 2px 2px; border-bottom: 0.5px solid #c0c0c0; vertical-align: top; }
.logo { width: 20mm; height: 20mm; background: #f0f0f0; border: 1px solid #808080; float: left; margin-right: 2mm; }
.entity { font-weight: bold; font-size: 11.25pt; } .cnpj { font-size: 8.25pt; } .title { font-weight: bold; font-size: 9.75pt; }
.l1 { font-weight: bold; font-size: 9pt; } .l2 { font-size: 9pt; } .l3 { font-size: 6.75pt; color: #808080; }
</style></head><body><table><thead><tr><th style="text-align:left; font-weight: normal; height: 23mm">
<div class="logo"></div><div class="entity">Prefeitura Municipal de São João do Exemplo</div>
<div class="cnpj">CNPJ: 00.000.000/0001-00 - Município de Exemplo</div><br><div class="title">Relação de processos</div>
</th></tr></thead><tbody>
"""


def main():
    data, out = sys.argv[1], sys.argv[2]
    with open(data, encoding="utf-8", newline="") as f, open(out, "w", encoding="utf-8") as html:
        html.write(HEAD)
        for row in list(csv.reader(f, delimiter=";"))[1:]:
            html.write('<tr><td><div class="l1">%s / %s - %s - %s</div><div class="l2">%s</div>'
                       '<div class="l3">Remetente: %s | Data de abertura: %s</div></td></tr>\n'
                       % tuple(escape(v) for v in (row[0], row[1], row[2], row[3], row[4], row[5], row[6])))
        html.write("</tbody></table></body></html>\n")


if __name__ == "__main__":
    main()

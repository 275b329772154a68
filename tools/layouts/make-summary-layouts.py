#!/usr/bin/env python3
"""Writes the built-in layouts of the summary analysis reports.

Each layout is the common page frame (src/reports/layouts/Frame.fr3) with the
report's title, its datasets and three bands: a grey column header, the data
band over "Principal" and a footer with the total. Run it after changing the
frame or a report below; the layouts it writes are committed.
"""
import html
import pathlib

LAYOUTS = pathlib.Path(__file__).resolve().parents[2] / "src" / "reports" / "layouts"

# file name, title, label heading, label field
REPORTS = [
    ("AnaliseAssunto.fr3", "Resumo de processos por assuntos", "Assunto", "DESCRICAO_ASS"),
    ("AnaliseSituacao.fr3", "Resumo de processos por situação", "Situação", "DESCRICAO"),
    ("AnaliseHorario.fr3", "Resumo de processos por horário", "Hora da criação", "DESCRICAO"),
    ("AnaliseOrigemContato.fr3", "Resumo de processos por origem de contato", "Origem do contato", "DESCRICAO_ORC"),
    ("AnaliseDiaSemana.fr3", "Resumo de processos por dia da semana", "Dia da semana", "DESCRICAO"),
    ("AnaliseConclusao.fr3", "Resumo de processos por conclusão", "Motivo arquivamento", "MOTIVO"),
    ("AnaliseBairro.fr3", "Resumo de processos por bairros", "Bairro", "BAIRRO"),
]

GREY = 15790320          # RGB(240, 240, 240) in the layouts' colour order
ROW = 18.9               # 5 mm
LABEL_WIDTH = 476.22     # 126 mm
QUANTITY_LEFT, QUANTITY_WIDTH = 483.78, 113.39
SHARE_LEFT, SHARE_WIDTH = 604.72, 113.39


def attr(text):
    return html.escape(text, quote=True).replace('"', "&#34;")


def memo(name, left, width, text, align="haLeft", bold=False, top=0.0, fill=None):
    fill_attr = f' Fill.BackColor="{fill}"' if fill is not None else ""
    return (f'      <TfrxMemoView Name="{name}" Left="{left}" Top="{top}" Width="{width}" Height="{ROW}" '
            f'Font.Charset="1" Font.Color="0" Font.Height="-11" Font.Name="Arial" Font.Style="{1 if bold else 0}" '
            f'HAlign="{align}" VAlign="vaCenter"{fill_attr} Text="{attr(text)}"/>')


def bands(heading, field):
    full = QUANTITY_LEFT + QUANTITY_WIDTH + (SHARE_LEFT - QUANTITY_LEFT - QUANTITY_WIDTH) + SHARE_WIDTH
    lines = [
        f'    <TfrxColumnHeader Name="ColumnHeader1" Top="170" Width="{full}" Height="{ROW}" Fill.BackColor="{GREY}">',
        memo("lblColunaDescricao", 0, LABEL_WIDTH, heading, bold=True, fill=GREY),
        memo("lblColunaQuantidade", QUANTITY_LEFT, QUANTITY_WIDTH, "Quantidade", "haRight", bold=True, fill=GREY),
        memo("lblColunaPercentual", SHARE_LEFT, SHARE_WIDTH, "Percentual", "haRight", bold=True, fill=GREY),
        '    </TfrxColumnHeader>',
        f'    <TfrxMasterData Name="MasterData1" Top="210" Width="{full}" Height="{ROW}" DataSet="dbPrincipal" '
        'DataSetName="Principal" RowCount="0">',
        memo("mmDescricao", 0, LABEL_WIDTH, f'[Principal."{field}"]'),
        memo("mmQuantidade", QUANTITY_LEFT, QUANTITY_WIDTH, '[Principal."TOTAL"]', "haRight"),
        memo("mmPercentual", SHARE_LEFT, SHARE_WIDTH, '[Principal."percentual"]%', "haRight"),
        '    </TfrxMasterData>',
        f'    <TfrxFooter Name="Footer1" Top="250" Width="{full}" Height="{ROW + 3.78}">',
        f'      <TfrxLineView Name="LineTotal" Width="{full}" Frame.Width="0.5"/>',
        memo("lblTotal", 0, LABEL_WIDTH, "Total", bold=True, top=3.78),
        memo("mmTotal", QUANTITY_LEFT, QUANTITY_WIDTH, '[Count."TOTAL"]', "haRight", bold=True, top=3.78),
        '    </TfrxFooter>',
    ]
    return "\n".join(lines) + "\n"


def main():
    frame = (LAYOUTS / "Frame.fr3").read_text(encoding="utf-8")
    datasets = ('    <item DataSet="dbCount" DataSetName="Count"/>\n'
                '    <item DataSet="dbEntidade" DataSetName="Entidade"/>\n'
                '    <item DataSet="dbPrincipal" DataSetName="Principal"/>\n')
    for file_name, title, heading, field in REPORTS:
        text = frame.replace('    <item DataSet="dbEntidade" DataSetName="Entidade"/>\n', datasets)
        text = text.replace('Name="lblTituloRelatorioBase"', 'Name="lblTituloRelatorioBase"', 1)
        text = text.replace('Font.Style="1" Text=""/>', f'Font.Style="1" Text="{attr(title)}"/>', 1)
        text = text.replace('    <TfrxPageFooter', bands(heading, field) + '    <TfrxPageFooter', 1)
        (LAYOUTS / file_name).write_text(text, encoding="utf-8")
        print("wrote", LAYOUTS / file_name)


if __name__ == "__main__":
    main()

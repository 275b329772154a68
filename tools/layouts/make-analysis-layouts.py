#!/usr/bin/env python3
"""Writes the built-in layouts of the analyses broken down by situation.

Two shapes, both inside the common page frame (src/reports/layouts/Frame.fr3):

- one table (detailed subjects, detailed neighbourhoods, department summary):
  a grey column header, one line per row of "Principal" and a bold footer
  with the totals of "Count" under a rule;
- master and detail (neighbourhoods and subjects, the department variants):
  a grey two-line column header, the master's name in bold, the indented
  detail lines, a bold footer with the master's totals and a rule below it,
  and the "Total Relatório" column footer on every page.

Run it after changing the frame or a report below; the layouts it writes are
committed.
"""
import html
import pathlib

LAYOUTS = pathlib.Path(__file__).resolve().parents[2] / "src" / "reports" / "layouts"

GREY = 15790320          # RGB(240, 240, 240) in the layouts' colour order
ROW = 18.9               # 5 mm
COMPACT = 15.12          # 4 mm
FULL = 718.11            # 190 mm
INDENT = 18.9
LABEL_WIDTH = 268.0
# Count and share columns of the three situations, then the total.
COUNT_WIDTH, SHARE_WIDTH, TOTAL_WIDTH = 56.0, 68.0, 74.11
SITUATIONS = [("Abertos", "ABERTO", "percentual_aberto"),
              ("Em movimento", "EM_MOVIMENTACAO", "percentual_em_movimento"),
              ("Encerradas", "ENCERRADAS", None)]   # closed share: listed vs totals name
QUANTITY_LEFT, QUANTITY_WIDTH = 483.78, 113.39
SHARE_LEFT = 604.72


def attr(text):
    return html.escape(text, quote=True).replace('"', "&#34;")


def memo(name, left, width, text, align="haLeft", bold=False, top=0.0, height=ROW, fill=None):
    fill_attr = f' Fill.BackColor="{fill}"' if fill is not None else ""
    return (f'      <TfrxMemoView Name="{name}" Left="{left:.2f}" Top="{top:.2f}" Width="{width:.2f}" Height="{height:.2f}" '
            f'Font.Charset="1" Font.Color="0" Font.Height="-11" Font.Name="Arial" Font.Style="{1 if bold else 0}" '
            f'HAlign="{align}" VAlign="vaCenter"{fill_attr} Text="{attr(text)}"/>')


def line(name, top):
    return f'      <TfrxLineView Name="{name}" Top="{top:.2f}" Width="{FULL}" Frame.Width="0.5"/>'


def situation_columns():
    """(count left, share left) of each situation and the total's left."""
    left = LABEL_WIDTH + 4.0
    columns = []
    for _ in SITUATIONS:
        columns.append((left, left + COUNT_WIDTH))
        left += COUNT_WIDTH + SHARE_WIDTH
    return columns, left


def situation_headings(prefix, top, height):
    columns, total_left = situation_columns()
    views = []
    for (heading, _, _), (count_left, _) in zip(SITUATIONS, columns):
        views.append(memo(f"{prefix}{heading.replace(' ', '')}", count_left, COUNT_WIDTH + SHARE_WIDTH, heading,
                          "haRight", bold=True, top=top, height=height, fill=GREY))
    views.append(memo(f"{prefix}Total", total_left, TOTAL_WIDTH, "Total", "haRight", bold=True, top=top,
                      height=height, fill=GREY))
    return views


def situation_values(prefix, dataset, closed_share, total_field, bold=False, top=0.0, height=ROW):
    columns, total_left = situation_columns()
    views = []
    for (heading, counter, share), (count_left, share_left) in zip(SITUATIONS, columns):
        share = share or closed_share
        name = heading.replace(" ", "")
        views.append(memo(f"{prefix}{name}", count_left, COUNT_WIDTH, f'[{dataset}."{counter}"]', "haRight",
                          bold, top, height))
        views.append(memo(f"{prefix}Percentual{name}", share_left, SHARE_WIDTH, f'[{dataset}."{share}"]%',
                          "haRight", bold, top, height))
    views.append(memo(f"{prefix}Total", total_left, TOTAL_WIDTH, f'[{dataset}."{total_field}"]', "haRight", bold,
                      top, height))
    return views


def table_bands(heading, field):
    lines = [f'    <TfrxColumnHeader Name="ColumnHeader1" Top="170" Width="{FULL}" Height="{ROW}" Fill.BackColor="{GREY}">',
             memo("lblColunaDescricao", 0, LABEL_WIDTH, heading, bold=True, fill=GREY)]
    lines += situation_headings("lblColuna", 0.0, ROW)
    lines += ['    </TfrxColumnHeader>',
              f'    <TfrxMasterData Name="MasterData1" Top="210" Width="{FULL}" Height="{ROW}" DataSet="dbPrincipal" '
              'DataSetName="Principal" RowCount="0">',
              memo("mmDescricao", 0, LABEL_WIDTH, f'[Principal."{field}"]')]
    lines += situation_values("mm", "Principal", "percentual_encerradas", "total")
    lines += ['    </TfrxMasterData>',
              f'    <TfrxFooter Name="Footer1" Top="250" Width="{FULL}" Height="{ROW + 3.78}">',
              line("LineTotal", 0.0),
              memo("lblTotal", 0, LABEL_WIDTH, "Total", bold=True, top=3.78)]
    lines += situation_values("mmTotal", "Count", "percentual_encerrados", "TOTAL", bold=True, top=3.78)
    lines += ['    </TfrxFooter>']
    return "\n".join(lines) + "\n"


def master_detail_header(master_heading, detail_heading, right_headings):
    lines = [f'    <TfrxColumnHeader Name="ColumnHeader1" Top="170" Width="{FULL}" Height="{2 * ROW}" '
             f'Fill.BackColor="{GREY}">',
             memo("lblColunaMestre", 0, LABEL_WIDTH, master_heading, bold=True, fill=GREY),
             memo("lblColunaDetalhe", INDENT, LABEL_WIDTH - INDENT, detail_heading, bold=True, top=ROW, fill=GREY)]
    lines += right_headings
    lines += ['    </TfrxColumnHeader>']
    return lines


def master_band(master_field):
    return [f'    <TfrxMasterData Name="MasterData1" Top="230" Width="{FULL}" Height="{ROW}" DataSet="dbPrincipal" '
            'DataSetName="Principal" RowCount="0" PrintIfDetailEmpty="True">',
            memo("mmMestre", 0, FULL, f'[Principal."{master_field}"]', bold=True),
            '    </TfrxMasterData>']


def situations_master_detail(master_heading, master_field, detail_heading, detail_component, detail_dataset,
                             detail_field):
    lines = master_detail_header(master_heading, detail_heading, situation_headings("lblColuna", 0.0, 2 * ROW))
    lines += master_band(master_field)
    lines += [f'    <TfrxDetailData Name="DetailData1" Top="260" Width="{FULL}" Height="{ROW}" '
              f'DataSet="{detail_component}" DataSetName="{detail_dataset}" RowCount="0">',
              memo("mmDetalhe", INDENT, LABEL_WIDTH - INDENT, f'[{detail_dataset}."{detail_field}"]')]
    lines += situation_values("mm", detail_dataset, "percentual_encerradas", "total")
    lines += ['    </TfrxDetailData>',
              f'    <TfrxFooter Name="FooterDetalhe" Top="290" Width="{FULL}" Height="{ROW + 3.78}">',
              memo("lblTotal", INDENT, LABEL_WIDTH - INDENT, "Total", bold=True)]
    lines += situation_values("mmTotal", "Count", "percentual_encerrados", "TOTAL", bold=True)
    lines += [line("LineTotal", ROW + 1.89),
              '    </TfrxFooter>',
              f'    <TfrxColumnFooter Name="ColumnFooter1" Top="330" Width="{FULL}" Height="{ROW + 3.78}">',
              memo("lblTotalRelatorio", 0, LABEL_WIDTH, "Total Relatório", bold=True, top=3.78)]
    lines += situation_values("mmTotalRelatorio", "CountRelatorio", "percentual_encerrados", "TOTAL", bold=True,
                              top=3.78)
    lines += ['    </TfrxColumnFooter>']
    return "\n".join(lines) + "\n"


def conclusion_master_detail():
    right = [memo("lblColunaQuantidade", QUANTITY_LEFT, QUANTITY_WIDTH, "Qtde.", "haRight", bold=True,
                  height=2 * ROW, fill=GREY),
             memo("lblColunaPercentual", SHARE_LEFT, QUANTITY_WIDTH, "Percentual", "haRight", bold=True,
                  height=2 * ROW, fill=GREY)]
    lines = master_detail_header("Departamento", "Tipo de conclusão", right)
    lines += master_band("NOME_ORG")
    lines += [f'    <TfrxDetailData Name="DetailData1" Top="260" Width="{FULL}" Height="{COMPACT}" '
              'DataSet="dbConclusao" DataSetName="Conclusao" RowCount="0">',
              memo("mmMotivo", INDENT, QUANTITY_LEFT - INDENT - 4, '[Conclusao."MOTIVO"]', height=COMPACT),
              memo("mmQuantidade", QUANTITY_LEFT, QUANTITY_WIDTH, '[Conclusao."ENCERRADAS"]', "haRight",
                   height=COMPACT),
              memo("mmPercentual", SHARE_LEFT, QUANTITY_WIDTH, '[Conclusao."percentual_encerradas"]%', "haRight",
                   height=COMPACT),
              '    </TfrxDetailData>',
              f'    <TfrxFooter Name="FooterDetalhe" Top="290" Width="{FULL}" Height="{ROW + 3.78}">',
              memo("lblTotal", INDENT, QUANTITY_LEFT - INDENT - 4, "Total", bold=True),
              memo("mmTotal", QUANTITY_LEFT, QUANTITY_WIDTH, '[Count."TOTAL"]', "haRight", bold=True),
              line("LineTotal", ROW + 1.89),
              '    </TfrxFooter>',
              f'    <TfrxColumnFooter Name="ColumnFooter1" Top="330" Width="{FULL}" Height="{ROW + 3.78}">',
              memo("lblTotalRelatorio", 0, QUANTITY_LEFT - 4, "Total Relatório", bold=True, top=3.78),
              memo("mmTotalRelatorio", QUANTITY_LEFT, QUANTITY_WIDTH, '[CountRelatorio."TOTAL"]', "haRight",
                   bold=True, top=3.78),
              '    </TfrxColumnFooter>']
    return "\n".join(lines) + "\n"


def dataset_items(names):
    components = {"Principal": "dbPrincipal", "Count": "dbCount", "CountRelatorio": "dbCountRelatorio",
                  "Entidade": "dbEntidade", "Assuntos": "dbAssuntos", "OrigemContato": "dbOrigemContato",
                  "Conclusao": "dbConclusao"}
    return "".join(f'    <item DataSet="{components[n]}" DataSetName="{n}"/>\n' for n in names)


TABLE = ["Count", "Entidade", "Principal"]
SUBJECTS = ["Assuntos", "Count", "CountRelatorio", "Entidade", "Principal"]

# file name, title, layout datasets, bands
REPORTS = [
    ("AnaliseAssuntoDetalhado.fr3", "Resumo de processos por assunto", TABLE,
     table_bands("Assunto", "DESCRICAO_ASS")),
    ("AnaliseBairroDetalhado.fr3", "Resumo de processos por bairro", TABLE, table_bands("Bairro", "NOME_BAIRRO")),
    ("AnaliseDepartamento.fr3", "Resumo de processos por departamento", TABLE,
     table_bands("Departamento", "NOME_ORG")),
    ("AnaliseAssuntoBairro.fr3", "Resumo de processos por bairro e assunto", SUBJECTS,
     situations_master_detail("Bairro", "NOME_BAIRRO", "Assunto", "dbAssuntos", "Assuntos", "DESCRICAO_ASS")),
    ("AnaliseDepartamentoAssunto.fr3", "Resumo de processos por departamento e assunto", SUBJECTS,
     situations_master_detail("Departamento", "NOME_ORG", "Assunto", "dbAssuntos", "Assuntos", "DESCRICAO_ASS")),
    ("AnaliseDepartamentoGrupoAssunto.fr3", "Resumo de processos por departamento e grupo de assunto", SUBJECTS,
     situations_master_detail("Departamento", "NOME_ORG", "Assunto", "dbAssuntos", "Assuntos", "DESCRICAO_ASS")),
    ("AnaliseDepartamentoOrigemContato.fr3", "Resumo de processos por departamento e tipo de contato",
     ["Count", "CountRelatorio", "Entidade", "OrigemContato", "Principal"],
     situations_master_detail("Departamento", "NOME_ORG", "Tipo de contato", "dbOrigemContato", "OrigemContato",
                              "DESCRICAO_ORC")),
    ("AnaliseDepartamentoConclusao.fr3", "Resumo de processos por departamento e tipo de conclusão",
     ["Conclusao", "Count", "CountRelatorio", "Entidade", "Principal"], conclusion_master_detail()),
]


def main():
    frame = (LAYOUTS / "Frame.fr3").read_text(encoding="utf-8")
    for file_name, title, datasets, bands in REPORTS:
        text = frame.replace('    <item DataSet="dbEntidade" DataSetName="Entidade"/>\n', dataset_items(datasets))
        text = text.replace('Font.Style="1" Text=""/>', f'Font.Style="1" Text="{attr(title)}"/>', 1)
        text = text.replace('    <TfrxPageFooter', bands + '    <TfrxPageFooter', 1)
        (LAYOUTS / file_name).write_text(text, encoding="utf-8")
        print("wrote", LAYOUTS / file_name)


if __name__ == "__main__":
    main()

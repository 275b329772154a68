#!/usr/bin/env python3
"""Writes the built-in layouts of the follow-up lists and the pending-signatures
report.

Each layout is the common page frame (src/reports/layouts/Frame.fr3) with the
report's title, its datasets and its bands, in one of two looks:
- table: a grey column header printed on every page, one line per row and a
  footer with a rule;
- card: per row a very light grey rounded rectangle with a dark teal stripe on
  its left edge, holding a rich-text block.
Run it after changing the frame or a report below; the layouts it writes are
committed.
"""
import html
import pathlib
import struct
import zlib

LAYOUTS = pathlib.Path(__file__).resolve().parents[2] / "src" / "reports" / "layouts"

MM = 96 / 25.4
WIDTH = 718.11           # 190 mm, the printable width of A4 with 10 mm margins
ROW = 18.9               # 5 mm
GREY = 15790320          # RGB(240, 240, 240), the button face
CARD = 16447736          # RGB(248, 248, 250)
TEAL = 6316032           # RGB(0, 96, 96)
DARK_GREY = 8421504      # RGB(128, 128, 128)
WHITE = 16777215
NONE = 536870911


def attr(text):
    return html.escape(text, quote=True).replace('"', "&#34;")


def num(value):
    return f"{value:.2f}".rstrip("0").rstrip(".")


def field(dataset, name):
    return f'[{dataset}."{name}"]'


def memo(name, left, top, width, text, align="haLeft", bold=False, height=ROW, fill=None, size=-11, extra=""):
    fill_attr = f' Fill.BackColor="{fill}"' if fill is not None else ""
    return (f'      <TfrxMemoView Name="{name}" Left="{num(left)}" Top="{num(top)}" Width="{num(width)}" '
            f'Height="{num(height)}" Font.Charset="1" Font.Color="0" Font.Height="{size}" Font.Name="Arial" '
            f'Font.Style="{1 if bold else 0}" HAlign="{align}" VAlign="vaCenter"{fill_attr}{extra} Text="{attr(text)}"/>')


def shape(name, left, top, width, height, colour, curve=2):
    return (f'      <TfrxShapeView Name="{name}" Left="{num(left)}" Top="{num(top)}" Width="{num(width)}" '
            f'Height="{num(height)}" Shape="skRoundRectangle" Curve="{curve}" Fill.BackColor="{colour}" '
            f'Frame.Color="{colour}"/>')


# Rich text: paragraphs of runs. A run is (text, style) where style holds
# "bold", "small" (a smaller type), "grey" (grey type) and "white" (a white
# highlight behind the run). The layout keeps the paragraphs in our own
# attribute, one paragraph a line, as tagged text that stays readable:
# <b>, and <font> with size (points), color and back (the highlight).
SMALL_POINTS = 7


def rich_markup(paragraphs):
    lines = []
    for runs in paragraphs:
        parts = []
        for text, style in runs:
            piece = text
            font = []
            if "small" in style:
                font.append(f'size="{SMALL_POINTS}"')
            if "grey" in style:
                font.append('color="#808080"')
            if "white" in style:
                font.append('back="#FFFFFF"')
            if "bold" in style:
                piece = f"<b>{piece}</b>"
            if font:
                piece = f'<font {" ".join(font)}>{piece}</font>'
            parts.append(piece)
        lines.append("".join(parts))
    return "&#13;&#10;".join(attr(line) for line in lines)


def rich(name, left, top, width, height, paragraphs, size=-11):
    return (f'      <TfrxRichView Name="{name}" Left="{num(left)}" Top="{num(top)}" Width="{num(width)}" '
            f'Height="{num(height)}" Font.Charset="1" Font.Color="0" Font.Height="{size}" Font.Name="Arial" '
            f'Font.Style="0" GapX="2" GapY="1" Corvexa.RichText="{rich_markup(paragraphs)}"/>')


def card(band_name, height, paragraphs, dataset="dbPrincipal", dataset_name="Principal", top=210):
    """A master data band drawing a card: the teal shape sticks out 1 mm on the
    left of the light one, showing as the stripe."""
    gap = 1.5 * MM
    card_height = height - gap
    return "\n".join([
        f'    <TfrxMasterData Name="{band_name}" Top="{top}" Width="{WIDTH}" Height="{num(height)}" '
        f'DataSet="{dataset}" DataSetName="{dataset_name}" RowCount="0">',
        shape("shpFaixa", 0, 0, 8 * MM, card_height, TEAL),
        shape("shpCartao", 1 * MM, 0, WIDTH - 1 * MM, card_height, CARD),
        rich("rchCartao", 3 * MM, 1 * MM, WIDTH - 5 * MM, card_height - 2 * MM, paragraphs),
        '    </TfrxMasterData>',
    ]) + "\n"


def table(headings, cells, footer_text=None):
    """headings/cells: (name, left, width, text, align); one line each."""
    lines = [f'    <TfrxColumnHeader Name="ColumnHeader1" Top="170" Width="{WIDTH}" Height="{ROW}" Fill.BackColor="{GREY}">']
    for name, left, width, text, align in headings:
        lines.append(memo(name, left, 0, width, text, align, bold=True, fill=GREY))
    lines.append('    </TfrxColumnHeader>')
    lines.append(f'    <TfrxMasterData Name="MasterData1" Top="210" Width="{WIDTH}" Height="{ROW}" '
                 'DataSet="dbPrincipal" DataSetName="Principal" RowCount="0">')
    for name, left, width, text, align, *extra in cells:
        lines.append(memo(name, left, 0, width, text, align, extra=extra[0] if extra else ""))
    lines.append('    </TfrxMasterData>')
    footer_height = ROW + 3.78 if footer_text else 3.78
    lines.append(f'    <TfrxFooter Name="Footer1" Top="250" Width="{WIDTH}" Height="{num(footer_height)}">')
    lines.append(f'      <TfrxLineView Name="LineRodape" Width="{WIDTH}" Frame.Width="0.5"/>')
    if footer_text:
        lines.append(memo("lblQuantidade", 0, 3.78, 400, footer_text, bold=False))
    lines.append('    </TfrxFooter>')
    return "\n".join(lines) + "\n"


def datasets(*pairs):
    return "".join(f'    <item DataSet="{component}" DataSetName="{name}"/>\n' for component, name in pairs)


def file_icon_png():
    """A 12 x 14 sheet of paper with a folded corner and three text lines."""
    width, height = 12, 14
    teal, paper, line, clear = (0, 96, 96, 255), (255, 255, 255, 255), (128, 128, 128, 255), (0, 0, 0, 0)
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            fold = x >= width - 4 and y < 4
            if fold and x - (width - 4) > y:
                px = clear
            elif x == 0 or y == height - 1 or x == width - 1 or y == 0 or (fold and x - (width - 4) == y):
                px = teal
            elif y in (6, 8, 10) and 2 <= x <= width - 3:
                px = line
            else:
                px = paper
            row += bytes(px)
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def picture_data(png):
    cls = b"TPngImage"
    return (bytes([len(cls)]) + cls + png).hex().upper()


def processo_paragraphs(second):
    """The five paragraphs of the overdue and stalled cards."""
    return [
        [(f'{field("Principal", "NUMERO_CVX")} / {field("Principal", "ANO_CVX")}', "bold"),
         (f' - {field("Principal", "NOME_TFX")} - {field("Principal", "DESCRICAO_ASS")}', "")],
        [(second, "bold small")],
        [(field("Principal", "TITULO_CVX"), "")],
        [(f'Destinatário atual: {field("Principal", "DESTINATARIO")}', "")],
        [(f'Data de abertura: {field("Principal", "DTA_INC_CVX")}', "bold small grey white")],
    ]


def build(frame, title, dataset_items, bands, script_body=None, filter_band=True):
    text = frame.replace('    <item DataSet="dbEntidade" DataSetName="Entidade"/>\n', dataset_items)
    text = text.replace('Font.Style="1" Text=""/>', f'Font.Style="1" Text="{attr(title)}"/>', 1)
    if not filter_band:
        # The band's event stays, with an empty body; the filters are not printed.
        text = text.replace("  ChildNomeRelatorio.Visible := &#60;page#&#62; = 1;&#13;&#10;", "", 1)
        start = text.index('      <TfrxMemoView Name="lblFiltroBase"')
        end = text.index("\n", start) + 1
        text = text[:start] + text[end:]
        text = text.replace('Height="15.12" Stretched="True"', 'Height="0" Stretched="False"', 1)
    text = text.replace('    <TfrxPageFooter', bands + '    <TfrxPageFooter', 1)
    return text


def main():
    frame = (LAYOUTS / "Frame.fr3").read_text(encoding="utf-8")
    entity = ("dbEntidade", "Entidade")
    principal = ("dbPrincipal", "Principal")
    layouts = {}

    layouts["Bairro.fr3"] = build(frame, "Relatório de Bairros", datasets(entity, principal), table(
        [("lblCodigo", 0, 94.49, "Código", "haLeft"), ("lblDescricao", 98.27, WIDTH - 98.27, "Descrição", "haLeft")],
        [("mmCodigo", 0, 94.49, field("Principal", "ID_BAI"), "haLeft"),
         ("mmDescricao", 98.27, WIDTH - 98.27, field("Principal", "NOME_BAI"), "haLeft")],
        "Quantidade de registros: [COUNT(MasterData1)]"))

    columns = [(0, 60), (64, 262), (330, 170), (504, 80), (588, WIDTH - 588)]
    layouts["UsuarioOrganograma.fr3"] = build(
        frame, f'Relatório de usuários - {field("Principal", "NOME_ORG")}', datasets(entity, principal), table(
            [("lblCodigo", *columns[0], "Código", "haCenter"), ("lblNome", *columns[1], "Nome", "haLeft"),
             ("lblCargo", *columns[2], "Cargo", "haLeft"), ("lblSituacao", *columns[3], "Situação", "haLeft"),
             ("lblExpiracao", *columns[4], "Data de expiração", "haCenter")],
            [("mmCodigo", *columns[0], field("Principal", "ID_USR_OUS"), "haRight"),
             ("mmNome", *columns[1], field("Principal", "NOME_PES"), "haLeft"),
             ("mmCargo", *columns[2], field("Principal", "DESCRICAO_CGO"), "haLeft"),
             ("mmSituacao", *columns[3], field("Principal", "situacao_usr"), "haLeft"),
             ("mmExpiracao", *columns[4], field("Principal", "DATA_EXPIRACAO_OUS"), "haCenter")]))

    columns = [(0, 90), (94, 80), (178, 180), (362, 160), (526, WIDTH - 526)]
    layouts["ConsultaLog.fr3"] = build(
        frame, "Relatório de Logs dos Usuários", datasets(entity, principal), table(
            [("lblData", *columns[0], "Data", "haLeft"), ("lblHora", *columns[1], "Hora", "haLeft"),
             ("lblUsuario", *columns[2], "Usuário", "haLeft"), ("lblAcao", *columns[3], "Ação", "haLeft"),
             ("lblTabela", *columns[4], "Tabela", "haLeft")],
            [("mmData", *columns[0], field("Principal", "DATA_LOG"), "haLeft"),
             ("mmHora", *columns[1], field("Principal", "HORA_LOG"), "haLeft"),
             ("mmUsuario", *columns[2], field("Principal", "USUARIO_LOG"), "haLeft"),
             ("mmAcao", *columns[3], field("Principal", "descricao_acao"), "haLeft"),
             ("mmTabela", *columns[4], field("Principal", "TABELA_LOG"), "haLeft")]))

    layouts["ProcessoAtraso.fr3"] = build(frame, "Processos em atraso", datasets(entity, principal), card(
        "MasterData1", 23 * MM, processo_paragraphs(
            f'Prazo: [FormatDateTime(\'dd/mm/yyyy hh:nn\', <Principal."PRAZO_TRAMITE">)] '
            f'({field("Principal", "DIAS_ATRASO")} dias)')))

    layouts["ProcessosParados.fr3"] = build(frame, "Processos parados", datasets(entity, principal), card(
        "MasterData1", 23 * MM, processo_paragraphs(
            f'Data recebimento: {field("Principal", "DATATRAMITE_CVX")} ({field("Principal", "DIAS_PARADO")} dias)')))

    # Acknowledgements: the step's process in a card in the column header.
    header_height = 30 * MM
    header = "\n".join([
        f'    <TfrxColumnHeader Name="ColumnHeader1" Top="170" Width="{WIDTH}" Height="{num(header_height + ROW)}">',
        shape("shpProcesso", 0, 0, WIDTH, header_height - 1.5 * MM, CARD),
        rich("rchProcesso", 2 * MM, 0.5 * MM, WIDTH - 4 * MM, header_height - 2.5 * MM, [
            [("", "")],
            [(f'{field("Processo", "NUMERO_CVX")} / {field("Processo", "ANO_CVX")}', "bold"),
             (f' - {field("Processo", "DESCRICAO_TFX")} - {field("Processo", "DESCRICAO_ASS")}', "")],
            [(f'Data de abertura: {field("Processo", "DTA_INC_CVX")}', "bold small grey white")],
            [("", "")],
            [(f'Cientificações do trâmite #{field("Processo", "NUM_FTR")}', "bold")],
        ]),
        memo("lblNome", 0, header_height, 476.22, "Nome", bold=True),
        memo("lblDataVisualizacao", 480, header_height, WIDTH - 480, "Data de visualização", "haRight", bold=True),
        '    </TfrxColumnHeader>',
        f'    <TfrxMasterData Name="MasterData1" Top="260" Width="{WIDTH}" Height="{ROW}" DataSet="dbPrincipal" '
        'DataSetName="Principal" RowCount="0">',
        memo("mmNome", 0, 0, 476.22, field("Principal", "NOME_PES")),
        memo("mmDataVisualizacao", 480, 0, WIDTH - 480, field("Principal", "DTA_INC_CTR"), "haRight",
             extra=' DisplayFormat.Kind="fkDateTime" DisplayFormat.FormatStr="dd/mm/yyyy hh:mm"'),
        '    </TfrxMasterData>',
    ]) + "\n"
    layouts["CientificacaoTramite.fr3"] = build(frame, "Relatório de cientificações",
                                                datasets(entity, principal, ("dbProcesso", "Processo")), header,
                                                filter_band=False)

    # Pending signatures: a card per process, a line per requesting step.
    icon = picture_data(file_icon_png())
    detail = "\n".join([
        f'    <TfrxDetailData Name="DetailData1" Top="300" Width="{WIDTH}" Height="{ROW}" DataSet="dbTramites" '
        'DataSetName="Tramites" RowCount="0">',
        f'      <TfrxPictureView Name="imgArquivo" Left="{num(6 * MM)}" Top="2.5" Width="12" Height="14" '
        f'Center="True" Stretched="False" KeepAspectRatio="True" Transparent="True" Picture.Data="{icon}"/>',
        memo("mmTramite", 6 * MM + 16, 0, WIDTH - 6 * MM - 16,
             f'{field("Tramites", "TEXTO_FTR")} #{field("Tramites", "NUM_FTR")}'),
        '    </TfrxDetailData>',
    ]) + "\n"
    layouts["ProcessoPendenciaAssinatura.fr3"] = build(
        frame, "Processos com pendência de assinatura",
        datasets(entity, principal, ("dbTramites", "Tramites")),
        card("MasterData1", 19 * MM, [
            [(f'{field("Principal", "NUMERO_CVX")} / {field("Principal", "ANO_CVX")}', "bold"),
             (f' - {field("Principal", "NOME_TFX")} - {field("Principal", "DESCRICAO_ASS")}', "")],
            [(field("Principal", "TITULO_CVX"), "")],
            [(f'Destinatário atual: {field("Principal", "DESTINATARIO")}', "")],
            [(f'Data de abertura: {field("Principal", "DTA_INC_CVX")}', "bold small grey white")],
        ]) + detail)

    for name, text in layouts.items():
        (LAYOUTS / name).write_text(text, encoding="utf-8")
        print("wrote", LAYOUTS / name)


if __name__ == "__main__":
    main()

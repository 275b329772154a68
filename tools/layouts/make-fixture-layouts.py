#!/usr/bin/env python3
"""Writes the engine's layout fixtures (tests/platform/report/layouts/*.fr3).

Each fixture is a small layout document showing one or a few things real
layouts use: scripts, groups, master/detail, pictures, barcodes, rich text,
columns, child and vertical bands, subreports, gradients, cross-tabs, check
boxes, objects on the page, the binary property block, code pages, the
differences between the format's versions, receipts and labels on endless
pages, an inherited document. LayoutFixturesRenderTest renders every one over
sample data and checks what it shows; the folder's README lists them.

Pictures, rich text and the property block are binary in the format
(hexadecimal in the document); this script builds them, so the documents
stay reproducible. Run it again after changing a fixture:
    python3 tools/layouts/make-fixture-layouts.py
"""
import pathlib
import struct
import zlib

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "platform" / "report" / "layouts"

MM = 96 / 25.4          # pixels per millimetre at 96 dpi
A4_BAND = 718.11        # an A4 page's width inside 10 mm margins, in pixels
CRLF = "\r\n"


# ---- text of the document -----------------------------------------------------

def attr(text):
    """An attribute value as the format writes it: quotes, angle brackets and
    line breaks as character references."""
    out = []
    for c in text:
        out.append({"&": "&#38;", '"': "&#34;", "<": "&#60;", ">": "&#62;", "\r": "&#13;", "\n": "&#10;"}.get(c, c))
    return "".join(out)


def script(*lines):
    return CRLF.join(lines)


def field(dataset, name):
    return f'{dataset}."{name}"'


def report(version, name, body, script_text="begin" + CRLF + "end.", datasets=(), variables=(), extra="",
           root="TfrxReport", declaration='<?xml version="1.0" encoding="utf-8"?>'):
    """A whole document: root with its options, datasets, variables, pages."""
    parts = [declaration,
             f'<{root} Version="{version}" ReportOptions.Name="{attr(name)}" ScriptLanguage="PascalScript" '
             f'ScriptText.Text="{attr(script_text)}"{extra}>']
    if datasets:
        parts.append("  <Datasets>")
        parts += [f'    <item DataSet="{component}" DataSetName="{user}"/>' for component, user in datasets]
        parts.append("  </Datasets>")
    if variables:
        parts.append("  <Variables>")
        for item in variables:
            if item.startswith(" "):
                parts.append(f'    <item Name="{attr(item)}"/>')
            else:
                var, value = item.split("=", 1)
                parts.append(f'    <item Name="{attr(var)}" Value="{attr(value)}"/>')
        parts.append("  </Variables>")
    parts.append(body.strip("\n"))
    parts.append(f"</{root}>")
    return "\n".join(parts) + "\n"


def page(name, bands, width=210, height=297, margins=10, extra=""):
    return (f'  <TfrxReportPage Name="{name}" PaperWidth="{width}" PaperHeight="{height}" LeftMargin="{margins}" '
            f'RightMargin="{margins}" TopMargin="{margins}" BottomMargin="{margins}"{extra}>\n'
            + "\n".join(bands) + "\n  </TfrxReportPage>")


def band(kind, name, height, views=(), width=A4_BAND, top=0, extra=""):
    inner = "".join("\n      " + v for v in views)
    close = f"\n    </Tfrx{kind}>" if views else ""
    end = ">" if views else "/>"
    return f'    <Tfrx{kind} Name="{name}" Top="{num(top)}" Width="{num(width)}" Height="{num(height)}"{extra}{end}{inner}{close}'


def num(value):
    text = f"{value:.5f}".rstrip("0").rstrip(".")
    return text if text else "0"


def memo(name, left, top, width, height, text, size=-13, bold=False, extra=""):
    style = ' Font.Style="1"' if bold else ""
    return (f'<TfrxMemoView Name="{name}" Left="{num(left)}" Top="{num(top)}" Width="{num(width)}" Height="{num(height)}" '
            f'Font.Name="Arial" Font.Height="{size}"{style} Text="{attr(text)}"{extra}/>')


# ---- binary parts -------------------------------------------------------------

def png(width, height, pixel):
    """An RGB PNG whose pixel (x, y) is pixel(x, y) -> (r, g, b)."""
    raw = b"".join(b"\x00" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def picture_data(png_bytes):
    """Picture.Data: the picture class's name (a length byte and the name), then the image."""
    cls = b"TPngImage"
    return (bytes([len(cls)]) + cls + png_bytes).hex().upper()


# The designer's property stream: a name (length byte, characters), then a
# tagged value. Lists end with a zero byte, and so does the stream.
LIST, INT16, STRING, LSTRING, BINARY, UTF8STRING = 0x01, 0x03, 0x06, 0x0C, 0x0A, 0x14


def prop_name(name):
    return bytes([len(name)]) + name.encode("ascii")


def short_string(data):
    return bytes([STRING, len(data)]) + data


def long_string(data):
    return bytes([LSTRING]) + struct.pack("<I", len(data)) + data


def utf8_string(data):
    return bytes([UTF8STRING]) + struct.pack("<I", len(data)) + data


def item_list(values):
    """A list of one-value lists, as the root block keeps its items."""
    return bytes([LIST]) + b"".join(bytes([LIST]) + v + b"\x00" for v in values) + b"\x00"


def root_block(datasets=(), variables=()):
    """The root's PropData: where the designer stood, the datasets and the
    variables, each item the attributes of an <item> element as text."""
    block = prop_name("Left") + bytes([INT16]) + struct.pack("<h", 300)
    block += prop_name("Datasets") + item_list(datasets)
    block += prop_name("Variables") + item_list(variables)
    return (block + b"\x00").hex().upper()


def rich_block(rtf):
    """A rich-text view's PropData: the RTF as a binary value."""
    data = rtf.encode("latin-1")
    return (prop_name("RichEdit") + bytes([BINARY]) + struct.pack("<I", len(data)) + data + b"\x00").hex().upper()


def cp1251(text):
    return text.encode("cp1251")


# ---- the fixtures -------------------------------------------------------------

FIXTURES = {}


def fixture(name):
    def register(build):
        FIXTURES[name] = build
        return build
    return register


@fixture("script-globals-typecasts-with.fr3")
def _():
    text = script(
        "var",
        "  Contadas: Integer = 0;",
        "  Rotulo: String = 'Parcela';",
        "",
        "procedure ParcelasOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  Contadas := Contadas + 1;",
        "  TfrxMemoView(memPosicao).Text := Rotulo + ' ' + IntToStr(Contadas);",
        "  with memValor do",
        "  begin",
        "    if <Parcelas.\"VALOR\"> > 300 then Color := clYellow else Color := clWhite;",
        "  end;",
        "end;",
        "",
        "procedure ResumoOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  (memContadas as TfrxMemoView).Text := 'Parcelas contadas: ' + IntToStr(Contadas);",
        "end;",
        "",
        "begin",
        "  Rotulo := Rotulo + ' nº';",
        "end.")
    bands = [
        band("ReportTitle", "Titulo", 30, [memo("memTitulo", 0, 4, 500, 22, "Parcelas a receber", size=-16, bold=True)]),
        band("MasterData", "Parcelas", 22, [
            memo("memPosicao", 0, 2, 150, 18, ""),
            memo("memCliente", 160, 2, 300, 18, "[Parcelas.\"CLIENTE\"]"),
            memo("memValor", 470, 2, 120, 18, "[Parcelas.\"VALOR\"]",
                 extra=' HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n"'),
        ], top=60, extra=' DataSet="dbParcelas" DataSetName="Parcelas" OnBeforePrint="ParcelasOnBeforePrint"'),
        band("ReportSummary", "Resumo", 26, [memo("memContadas", 0, 4, 400, 18, "", bold=True)], top=100,
             extra=' OnBeforePrint="ResumoOnBeforePrint"'),
    ]
    return report("6.2.1", "Script com globais, conversões e with", page("Pagina1", bands), text,
                  datasets=[("dbParcelas", "Parcelas")])


@fixture("groups-nested-new-page.fr3")
def _():
    bands = [
        band("PageHeader", "Cabecalho", 28, [memo("memTitulo", 0, 2, 500, 22, "Vendas por região e cidade", size=-16, bold=True)]),
        band("GroupHeader", "GrupoRegiao", 24, [memo("memRegiao", 0, 2, 400, 20, "Região: [Vendas.\"REGIAO\"]", size=-15, bold=True)],
             top=60, extra=' Condition="Vendas.&#34;REGIAO&#34;" StartNewPage="True"'),
        band("GroupHeader", "GrupoCidade", 22, [memo("memCidade", 20, 2, 400, 18, "Cidade: [Vendas.\"CIDADE\"]", bold=True)],
             top=100, extra=' Condition="Vendas.&#34;CIDADE&#34;"'),
        band("MasterData", "Linhas", 20, [
            memo("memData", 40, 1, 200, 18, "[FormatDateTime('dd \"de\" mmmm \"de\" yyyy', <Vendas.\"DATA\">)]"),
            memo("memValor", 400, 1, 120, 18, "[Vendas.\"VALOR\"]",
                 extra=' HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n"'),
        ], top=140, extra=' DataSet="dbVendas" DataSetName="Vendas"'),
        band("GroupFooter", "RodapeCidade", 20, [memo("memSomaCidade", 40, 1, 480, 18, "Total da cidade: [SUM(<Vendas.\"VALOR\">, Linhas)]",
                                                      extra=' HAlign="haRight"')], top=180),
        band("GroupFooter", "RodapeRegiao", 22, [memo("memContaRegiao", 0, 2, 520, 18,
                                                      "<b>Vendas na região:</b> [COUNT(Linhas)]", extra=' AllowHTMLTags="True"')],
             top=220),
        band("PageFooter", "Rodape", 20, [memo("memPagina", 400, 2, 318, 16, "Página [Page#] de [TotalPages#]",
                                               size=-11, extra=' HAlign="haRight"')], top=300),
    ]
    return report("6.9.14", "Grupos aninhados", page("Pagina1", bands), datasets=[("dbVendas", "Vendas")])


@fixture("master-detail-subdetail.fr3")
def _():
    bands = [
        band("ReportTitle", "Titulo", 30, [memo("memTitulo", 0, 4, 500, 22, "Pedidos, itens e lotes", size=-16, bold=True)]),
        band("MasterData", "Pedidos", 22, [memo("memPedido", 0, 2, 500, 18, "Pedido de [Pedidos.\"CLIENTE\"]", bold=True)],
             top=60, extra=' DataSet="dbPedidos" DataSetName="Pedidos"'),
        band("Header", "CabecalhoItens", 18, [memo("memCabItens", 30, 1, 300, 16, "Itens do pedido", size=-11, bold=True)], top=90),
        band("DetailData", "Itens", 20, [
            memo("memProduto", 30, 1, 300, 18, "[Itens.\"PRODUTO\"]"),
            memo("memQtd", 400, 1, 100, 18, "[Itens.\"QUANTIDADE\"]", extra=' HAlign="haRight"'),
        ], top=120, extra=' DataSet="dbItens" DataSetName="Itens"'),
        band("SubdetailData", "Lotes", 16, [memo("memLote", 60, 0, 300, 16, "[Lotes.\"LOTE\"] com vencimento em [Lotes.\"VENCIMENTO\"]", size=-11)],
             top=150, extra=' DataSet="dbLotes" DataSetName="Lotes"'),
        band("Footer", "RodapeItens", 20, [memo("memSomaItens", 30, 1, 470, 18, "Quantidade do pedido: [SUM(<Itens.\"QUANTIDADE\">, Itens)]",
                                                extra=' HAlign="haRight"')], top=135),
    ]
    return report("5.6.2", "Mestre, detalhe e subdetalhe", page("Pagina1", bands),
                  datasets=[("dbPedidos", "Pedidos"), ("dbItens", "Itens"), ("dbLotes", "Lotes")])


def teal_badge(x, y):
    """A teal square with a white diagonal stripe."""
    return (255, 255, 255) if abs(x - y) < 3 else (0, 128, 128)


@fixture("pictures.fr3")
def _():
    logo = picture_data(png(32, 32, teal_badge))
    text = script(
        "procedure TituloOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  imgArquivo.Picture.LoadFromFile('logo-da-loja.png');",
        "end;",
        "",
        "begin",
        "end.")
    bands = [
        band("ReportTitle", "Titulo", 90, [
            f'<TfrxPictureView Name="imgLogo" Left="0" Top="0" Width="80" Height="80" Center="True" KeepAspectRatio="True" Picture.Data="{logo}"/>',
            '<TfrxPictureView Name="imgArquivo" Left="600" Top="0" Width="80" Height="80" Frame.Typ="15"/>',
            memo("memLoja", 100, 20, 400, 24, "Catálogo de produtos", size=-19, bold=True),
        ], extra=' OnBeforePrint="TituloOnBeforePrint"'),
        band("MasterData", "Produtos", 22, [memo("memProduto", 0, 2, 400, 18, "[Produtos.\"DESCRICAO\"]")], top=120,
             extra=' DataSet="dbProdutos" DataSetName="Produtos"'),
    ]
    return report("6.0.7", "Figuras", page("Pagina1", bands), text, datasets=[("dbProdutos", "Produtos")])


BARCODES = [
    # name, BarType, value, show text
    ("bcCode128", "bcCode128", "PEDIDO-2024-17", True),
    ("bcCode128C", "bcCode128C", "12345678901234", True),
    ("bcEan13", "bcCodeEAN13", "789123456789", True),
    ("bcGs1", "bcCodeEAN128", "(01)07891234567895(10)LT42", True),
    ("bcCode39", "bcCode39", "CAIXA 7", True),
    ("bcCode93", "bcCode93", "PALETE 9", True),
    ("bcEan8", "bcCodeEAN8", "7891234", True),
    ("bcUpcA", "bcCodeUPC_A", "03600029145", True),
    ("bcUpcE", "bcCodeUPC_E0", "0123456", True),
    ("bcItf", "bcCode_2_5_interleaved", "34191790010104351004", True),
    ("bcIndustrial", "bcCode_2_5_industrial", "445566", True),
    ("bcMatrix", "bcCode_2_5_matrix", "778899", True),
    ("bcCodabar", "bcCodeCodabar", "A40156B", True),
    ("bcMsi", "bcCodeMSI", "80523", True),
    ("bcPostNet", "bcCodePostNet", "80010", False),
]
BARCODES_2D = [
    ("bcQr", "bcCodeQR", "https://example.com/nota/2024/17"),
    ("bcPdf417", "bcCodePDF417", "NOTA 17 SERIE 1"),
    ("bcDataMatrix", "bcCodeDataMatrix", "LOTE 42"),
    ("bcAztec", "bcCodeAztec", "VOLUME 3 DE 5"),
]


@fixture("barcodes.fr3")
def _():
    views = []
    for i, (name, bar_type, value, show) in enumerate(BARCODES):
        left = 0 if i % 2 == 0 else 370
        top = (i // 2) * 80
        views.append(memo(f"lbl{name[2:]}", left, top, 340, 14, bar_type, size=-11))
        views.append(f'<TfrxBarCodeView Name="{name}" Left="{num(left)}" Top="{num(top + 16)}" Width="300" Height="56" '
                     f'BarType="{bar_type}" Text="{attr(value)}" ShowText="{show}" Font.Name="Arial" Font.Height="-11"/>')
    top = (len(BARCODES) + 1) // 2 * 80
    for i, (name, bar_type, value) in enumerate(BARCODES_2D):
        left = i * 180
        views.append(memo(f"lbl{name[2:]}", left, top, 170, 14, bar_type, size=-11))
        views.append(f'<TfrxBarcode2DView Name="{name}" Left="{num(left)}" Top="{num(top + 16)}" Width="100" Height="100" '
                     f'BarType="{bar_type}" Text="{attr(value)}" BarProperties.PixelSize="3"/>')
    bands = [
        band("ReportTitle", "Codigos", top + 130, views),
        band("MasterData", "Produtos", 60, [
            memo("memProduto", 0, 2, 300, 18, "[Produtos.\"DESCRICAO\"]"),
            '<TfrxBarCodeView Name="bcProduto" Left="370" Top="2" Width="200" Height="50" BarType="bcCodeEAN13" '
            'DataSet="dbProdutos" DataSetName="Produtos" DataField="EAN" Text="0000000000000" Font.Name="Arial" Font.Height="-11"/>',
        ], top=top + 160, extra=' DataSet="dbProdutos" DataSetName="Produtos"'),
    ]
    return report("6.9.14", "Códigos de barras", page("Pagina1", bands), datasets=[("dbProdutos", "Produtos")])


def rtf_paragraphs():
    return ("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fswiss\\fcharset204 Arial;}}"
            "{\\colortbl ;\\red0\\green96\\blue160;\\red200\\green0\\blue0;}"
            "\\pard\\f0\\fs22 Prezado cliente \\b [Clientes.\"NOME\"]\\b0 ,\\par "
            "\\pard\\fs20 seu saldo em aberto \\'e9 de \\cf2\\b [Clientes.\"SALDO\"]\\cf0\\b0  reais.\\par "
            "\\pard\\cf1\\i Obrigado pela prefer\\'eancia.\\cf0\\i0\\par "
            "\\pard\\f1 \\'c4\\'ff\\'ea\\'f3\\'ba\\'ec\\'ee\\par }")


@fixture("rich-text.fr3")
def _():
    bands = [
        band("MasterData", "Clientes", 110, [
            '<TfrxRichView Name="rtCarta" Left="0" Top="0" Width="600" Height="100" StretchMode="smActualHeight" '
            f'GapX="2" GapY="1" PropData="{rich_block(rtf_paragraphs())}"/>',
        ], extra=' DataSet="dbClientes" DataSetName="Clientes" Stretched="True"'),
    ]
    return report("4.15", "Texto formatado", page("Pagina1", bands), datasets=[("dbClientes", "Clientes")])


@fixture("band-columns-labels.fr3")
def _():
    label_width = 230
    bands = [
        band("ReportTitle", "Titulo", 30, [memo("memTitulo", 0, 2, 500, 22, "Etiquetas de prateleira", size=-16, bold=True)]),
        band("MasterData", "Etiquetas", 110, [
            memo("memNome", 4, 4, label_width - 8, 18, "[Etiquetas.\"PRODUTO\"]", bold=True),
            memo("memPreco", 4, 24, label_width - 8, 18, "R$ [FormatFloat('#,##0.00', <Etiquetas.\"PRECO\">)]"),
            '<TfrxBarCodeView Name="bcEtiqueta" Left="4" Top="46" Width="180" Height="56" BarType="bcCodeEAN13" '
            'DataSet="dbEtiquetas" DataSetName="Etiquetas" DataField="EAN" Font.Name="Arial" Font.Height="-9"/>',
            f'<TfrxShapeView Name="shpBorda" Left="0" Top="0" Width="{label_width}" Height="108" Frame.Color="8421504"/>',
        ], width=label_width, top=60,
            extra=f' DataSet="dbEtiquetas" DataSetName="Etiquetas" Columns="3" ColumnWidth="{num(label_width + 14)}" ColumnGap="14"'),
    ]
    return report("4.13.2", "Colunas de banda", page("Pagina1", bands), datasets=[("dbEtiquetas", "Etiquetas")])


@fixture("page-columns.fr3")
def _():
    column_mm = 95
    column_px = column_mm * MM
    bands = [
        band("ReportTitle", "Titulo", 30, [memo("memTitulo", 0, 2, 500, 22, "Lista em duas colunas", size=-16, bold=True)]),
        band("ColumnHeader", "CabecalhoColuna", 20, [memo("memCab", 0, 1, 200, 18, "Inscritos", bold=True)], width=column_px, top=60),
        band("MasterData", "Inscritos", 150, [
            memo("memNome", 0, 2, column_px - 10, 18, "[Inscritos.\"INSCRITO\"]"),
            memo("memCurso", 0, 22, column_px - 10, 18, "[Inscritos.\"CURSO\"]", size=-11),
        ], width=column_px, top=100, extra=' DataSet="dbInscritos" DataSetName="Inscritos"'),
        band("ColumnFooter", "RodapeColuna", 16, [memo("memFimColuna", 0, 0, 200, 14, "fim da coluna", size=-9)],
             width=column_px, top=300),
    ]
    positions = attr(f"0\r\n{column_mm}")
    return report("5.4.6", "Colunas de página",
                  page("Pagina1", bands, height=150,
                       extra=f' Columns="2" ColumnWidth="{column_mm}" ColumnPositions.Text="{positions}"'),
                  datasets=[("dbInscritos", "Inscritos")])


@fixture("child-bands.fr3")
def _():
    text = script(
        "procedure PedidosOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  ObservacaoPedido.Visible := <Pedidos.\"NUMERO\"> mod 2 = 0;",
        "end;",
        "",
        "begin",
        "end.")
    bands = [
        band("PageHeader", "Cabecalho", 26, [memo("memTitulo", 0, 2, 500, 22, "Pedidos do dia", size=-16, bold=True)],
             extra=' Child="FiltrosAplicados"'),
        band("Child", "FiltrosAplicados", 18, [memo("memFiltros", 0, 1, 600, 16, "Filtros: somente pedidos abertos", size=-11)],
             top=40, extra=' Child="AvisoPrazo"'),
        band("Child", "AvisoPrazo", 18, [memo("memAviso", 0, 1, 600, 16, "Prazo de entrega em dias úteis", size=-11)], top=70),
        band("MasterData", "Pedidos", 20, [memo("memPedido", 0, 1, 400, 18, "Pedido [Pedidos.\"NUMERO\"]")], top=110,
             extra=' DataSet="dbPedidos" DataSetName="Pedidos" Child="ObservacaoPedido" OnBeforePrint="PedidosOnBeforePrint"'),
        band("Child", "ObservacaoPedido", 18, [memo("memObs", 30, 1, 500, 16, "Observação do pedido [Pedidos.\"NUMERO\"]",
                                                    size=-11, extra=' Font.Style="2"')], top=140),
    ]
    return report("5.1.1", "Bandas filhas", page("Pagina1", bands), text, datasets=[("dbPedidos", "Pedidos")])


@fixture("vertical-bands.fr3")
def _():
    bands = [
        band("PageHeader", "Cabecalho", 24, [
            memo("hdSetor", 0, 2, 160, 20, "Setor", bold=True),
            memo("hdMes", 160, 2, 90, 20, "[Meses.\"MES\"]", bold=True, extra=' HAlign="haRight"'),
            memo("hdTotal", 250, 2, 90, 20, "Soma", bold=True, extra=' HAlign="haRight"'),
        ]),
        band("MasterData", "Setores", 20, [
            memo("memSetor", 0, 1, 160, 18, "[Setores.\"SETOR\"]"),
            memo("memHoras", 160, 1, 90, 18, "[<Setores.\"HORAS\"> * <Meses.\"PESO\">]", extra=' HAlign="haRight"'),
            memo("memSoma", 250, 1, 90, 18, "[SUM(<Setores.\"HORAS\"> * <Meses.\"PESO\">, Meses)]", extra=' HAlign="haRight"'),
        ], top=60, extra=' DataSet="dbSetores" DataSetName="Setores"'),
        '    <TfrxMasterData Name="Meses" Vertical="True" Left="160" Top="0" Width="90" Height="400" DataSet="dbMeses" DataSetName="Meses"/>',
        '    <TfrxFooter Name="ColunaSoma" Vertical="True" Left="250" Top="0" Width="90" Height="400"/>',
    ]
    return report("3.15", "Bandas verticais", page("Pagina1", bands, extra=' Orientation="poLandscape"', width=297, height=210),
                  datasets=[("dbSetores", "Setores"), ("dbMeses", "Meses")])


@fixture("subreport-on-parent.fr3")
def _():
    main = page("Nota", [
        band("ReportTitle", "Titulo", 30, [memo("memTitulo", 0, 2, 500, 22, "Nota de serviço", size=-16, bold=True)]),
        band("MasterData", "Servicos", 60, [
            memo("memServico", 0, 2, 400, 18, "[Servicos.\"SERVICO\"]", bold=True),
            '<TfrxSubreport Name="subMateriais" Left="30" Top="24" Width="500" Height="30" Page="Relatorio.Materiais" PrintOnParent="True"/>',
        ], top=60, extra=' DataSet="dbServicos" DataSetName="Servicos" RowCount="1" Stretched="True"'),
        band("PageFooter", "Rodape", 20, [memo("memRodape", 0, 2, 500, 16, "Materiais listados no serviço acima", size=-11)], top=300),
    ])
    materials = page("Materiais", [
        band("Header", "CabecalhoMateriais", 16, [memo("memCab", 0, 0, 300, 16, "Materiais usados", size=-11, bold=True)], width=500),
        band("MasterData", "Materiais", 16, [memo("memMaterial", 0, 0, 300, 16, "[Materiais.\"MATERIAL\"]", size=-11)],
             width=500, top=30, extra=' DataSet="dbMateriais" DataSetName="Materiais"'),
    ])
    return report("5.1.1", "Sub-relatório na banda", main + "\n" + materials,
                  datasets=[("dbServicos", "Servicos"), ("dbMateriais", "Materiais")])


@fixture("gradients.fr3")
def _():
    views = [
        '<TfrxGradientView Name="grdFaixa" Left="0" Top="0" Width="718" Height="40" BeginColor="16744448" EndColor="16777215" Style="gsHorizontal"/>',
        memo("memTitulo", 10, 8, 500, 24, "Ficha do cliente", size=-19, bold=True, extra=' Font.Color="16777215"'),
        '<TfrxGradientView Name="grdLateral" Left="0" Top="60" Width="40" Height="200" BeginColor="32768" EndColor="16777215" Style="gsVertical"/>',
        memo("memSecao", 4, 70, 30, 180, "Dados pessoais", size=-12, bold=True, extra=' Rotation="90"'),
        memo("memNome", 60, 70, 400, 20, "Nome: [Clientes.\"NOME\"]",
             extra=' FillType="ftGradient" Fill.StartColor="15790320" Fill.EndColor="16777215" Fill.GradientStyle="gsVertCenter"'),
        '<TfrxShapeView Name="shpSelo" Left="500" Top="70" Width="120" Height="120" Shape="skEllipse" Frame.Color="536870911" '
        'FillType="ftGradient" Fill.StartColor="255" Fill.EndColor="65535" Fill.GradientStyle="gsElliptic"/>',
    ]
    bands = [band("MasterData", "Clientes", 280, views, extra=' DataSet="dbClientes" DataSetName="Clientes" RowCount="1"')]
    return report("4.7.37", "Gradientes", page("Pagina1", bands), datasets=[("dbClientes", "Clientes")])


@fixture("cross-tab.fr3")
def _():
    numeric = ' DisplayFormat.Kind=&#34;fkNumeric&#34; DisplayFormat.FormatStr=&#34;%2.2n&#34; HAlign=&#34;haRight&#34;'
    memos = ("&#60;cross&#62;&#60;cellmemos&#62;&#60;TfrxMemoView" + numeric + "/&#62;&#60;/cellmemos&#62;"
             "&#60;rowtotalmemos&#62;&#60;TfrxMemoView Text=&#34;Total do mês&#34;" + numeric + "/&#62;&#60;/rowtotalmemos&#62;"
             "&#60;columntotalmemos&#62;&#60;TfrxMemoView Text=&#34;Total do vendedor&#34;" + numeric + "/&#62;&#60;/columntotalmemos&#62;"
             "&#60;cellfunctions&#62;&#60;item 0=&#34;1&#34;/&#62;&#60;/cellfunctions&#62;&#60;/cross&#62;")
    cross = ('<TfrxDBCrossView Name="crsVendas" Left="0" Top="30" Width="400" Height="60" DataSet="dbVendas" DataSetName="Vendas" '
             'RowFields.Text="VENDEDOR&#13;&#10;" ColumnFields.Text="MES&#13;&#10;" CellFields.Text="VALOR&#13;&#10;" '
             f'ShowRowTotal="True" ShowColumnTotal="True" Font.Name="Arial" Font.Height="-11" Memos="{memos}"/>')
    bands = [band("ReportTitle", "Titulo", 100, [memo("memTitulo", 0, 2, 500, 22, "Vendas por vendedor e mês", size=-16, bold=True), cross])]
    return report("6.9.14", "Tabela cruzada", page("Pagina1", bands), datasets=[("dbVendas", "Vendas")])


@fixture("check-boxes.fr3")
def _():
    bands = [
        band("ColumnHeader", "Cabecalho", 20, [
            memo("hdCliente", 0, 1, 250, 18, "Cliente", bold=True),
            memo("hdAcima", 260, 1, 120, 18, "Acima de 300", bold=True),
            memo("hdFixo", 390, 1, 120, 18, "Conferido", bold=True),
            memo("hdVazio", 520, 1, 120, 18, "Pendente", bold=True),
        ]),
        band("MasterData", "Clientes", 24, [
            memo("memCliente", 0, 3, 250, 18, "[Clientes.\"NOME\"]"),
            '<TfrxCheckBoxView Name="chkAcima" Left="300" Top="2" Width="20" Height="20" '
            'Expression="&#60;Clientes.&#34;SALDO&#34;&#62; &#62; 300" CheckStyle="csCheck" CheckColor="32768" Frame.Typ="15"/>',
            '<TfrxCheckBoxView Name="chkConferido" Left="430" Top="2" Width="20" Height="20" Checked="True" '
            'CheckStyle="csCross" CheckColor="255" Frame.Typ="15"/>',
            '<TfrxCheckBoxView Name="chkPendente" Left="560" Top="2" Width="20" Height="20" Checked="False" '
            'UncheckStyle="usMinus" CheckColor="8388608" Frame.Typ="15"/>',
        ], top=40, extra=' DataSet="dbClientes" DataSetName="Clientes"'),
    ]
    return report("6.9.14", "Caixas de marcação", page("Pagina1", bands), datasets=[("dbClientes", "Clientes")])


@fixture("objects-outside-bands.fr3")
def _():
    under = memo("memMarcaDagua", 60, 420, 600, 100, "RASCUNHO", size=-96, bold=True,
                 extra=' Font.Color="14737632" HAlign="haCenter"')
    over = ('<TfrxShapeView Name="shpMoldura" Left="-4" Top="-4" Width="726" Height="1060" Frame.Color="8421504" '
            'Frame.Width="2"/>')
    stamp = memo("memCarimbo", 520, 1000, 190, 20, "Uso interno", size=-11, bold=True, extra=' HAlign="haRight"')
    bands = [
        "    " + under,
        band("MasterData", "Linhas", 24, [memo("memLinha", 0, 2, 400, 18, "Lançamento [Line#]")], top=60,
             extra=' RowCount="60"'),
        "    " + over,
        "    " + stamp,
    ]
    return report("6.9.14", "Objetos fora das bandas", page("Pagina1", bands))


@fixture("property-block-variables-datasets.fr3")
def _():
    block = root_block(
        datasets=[short_string(b' DataSet="dbCaixa" DataSetName="Caixa"')],
        variables=[short_string(b' Name=" Caixa do dia"'),
                   short_string(b' Name="Titulo" Value="\'Fechamento de caixa\'"'),
                   long_string(b' Name="Operador" Value="\'Turno da manh\xe3\'"'),
                   short_string(b' Name="Limite" Value="250"')])
    bands = [
        band("ReportTitle", "Titulo", 50, [
            memo("memTitulo", 0, 2, 500, 22, "[Titulo]", size=-16, bold=True),
            memo("memOperador", 0, 26, 500, 18, "Operador: [Operador]"),
        ]),
        band("MasterData", "Movimentos", 20, [
            memo("memHistorico", 0, 1, 300, 18, "[Caixa.\"HISTORICO\"]"),
            memo("memAcima", 320, 1, 300, 18, "[IIF(<Caixa.\"VALOR\"> > <Limite>, 'acima do limite', 'dentro do limite')]"),
        ], top=80, extra=' DataSet="dbCaixa" DataSetName="Caixa"'),
    ]
    return report("4.12.2", "Bloco de propriedades", page("Pagina1", bands), extra=f' PropData="{block}"')


@fixture("events-missing-from-script.fr3")
def _():
    text = script(
        "procedure LinhasOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  memLinha.Text := 'Linha ' + IntToStr(<Line#>);",
        "end;",
        "",
        "begin",
        "end.")
    bands = [
        band("ReportTitle", "Titulo", 30, [memo("memTitulo", 0, 2, 500, 22, "Eventos sem procedimento", size=-16, bold=True,
                                               extra=' OnAfterData="memTituloOnAfterData"')],
             extra=' OnBeforePrint="TituloOnBeforePrint"'),
        band("MasterData", "Linhas", 20, [memo("memLinha", 0, 1, 300, 18, "")], top=60,
             extra=' RowCount="3" OnBeforePrint="LinhasOnBeforePrint" OnAfterPrint="LinhasOnAfterPrint"'),
    ]
    return report("5.3.14", "Eventos ausentes", page("Pagina1", bands), text)


@fixture("cyrillic-windows-1251.fr3")
def _():
    block = root_block(
        datasets=[long_string(b' DataSet="dbVidpustky" DataSetName="Vidpustky"')],
        variables=[long_string(b' Name=" ' + cp1251("Звіт") + b'"'),
                   long_string(b' Name="Zaholovok" Value="\'' + cp1251("ГРАФІК ВІДПУСТОК НА РІК") + b'\'"'),
                   long_string(b' Name="Pidpys" Value="\'' + cp1251("Начальник відділу кадрів") + b'\'"')])
    bands = [
        band("ReportTitle", "Titulo", 50, [
            '<TfrxMemoView Name="memZaholovok" Left="0" Top="2" Width="600" Height="22" Font.Charset="204" Font.Name="Arial" '
            'Font.Height="-16" Font.Style="1" Memo.Text="[Zaholovok]"/>',
            '<TfrxMemoView Name="memPidrozdil" Left="0" Top="26" Width="600" Height="18" Font.Charset="204" Font.Name="Arial" '
            f'Font.Height="-13" Memo.Text="{attr("Підрозділ: бухгалтерія")}"/>',
        ]),
        band("MasterData", "Rjadky", 20, [
            '<TfrxMemoView Name="memPib" Left="0" Top="1" Width="300" Height="18" Font.Charset="204" Font.Name="Arial" '
            'Font.Height="-13" Memo.Text="' + attr('[Vidpustky."PRACIVNYK"]') + '"/>',
            '<TfrxMemoView Name="memDni" Left="320" Top="1" Width="200" Height="18" Font.Charset="204" Font.Name="Arial" '
            'Font.Height="-13" Memo.Text="' + attr('днів: [Vidpustky."DNI"]') + '"/>',
        ], top=80, extra=' DataSet="dbVidpustky" DataSetName="Vidpustky"'),
        band("ReportSummary", "Pidsumok", 30, [
            '<TfrxMemoView Name="memPidpys" Left="0" Top="8" Width="600" Height="18" Font.Charset="204" Font.Name="Arial" '
            'Font.Height="-13" Memo.Text="[Pidpys] ____________"/>',
        ], top=120),
    ]
    return report("3.15", "Windows-1251", page("Page1", bands), extra=f' PropData="{block}"')


@fixture("encoding-misdeclared.fr3")
def _():
    # The declaration names a single-byte code page, yet the bytes are UTF-8;
    # in the property block a text marked single-byte holds UTF-8, another
    # marked UTF-8 holds Windows-1251 bytes.
    block = root_block(
        variables=[short_string(b' Name="MarcadoSimples" Value="\'' + "Сводка по складу".encode("utf-8") + b'\'"'),
                   utf8_string(b' Name="MarcadoUtf8" Value="\'' + cp1251("Склад") + b' 2\'"'),
                   long_string(b' Name="Ocidental" Value="\'Relat\xf3rio de estoque\'"')])
    bands = [
        band("ReportTitle", "Titulo", 90, [
            memo("memDeclarado", 0, 2, 600, 20, "Остатки на складе"),
            memo("memSimples", 0, 24, 600, 20, "[MarcadoSimples]"),
            memo("memUtf8", 0, 46, 600, 20, "[MarcadoUtf8]"),
            memo("memOcidental", 0, 68, 600, 20, "[Ocidental]"),
        ]),
    ]
    return report("4.13.2", "Codificações trocadas", page("Page1", bands), extra=f' PropData="{block}"',
                  declaration='<?xml version="1.0" encoding="windows-1251"?>')


@fixture("version-3x-memo-text.fr3")
def _():
    bands = [
        '    <TfrxReportTitle Name="Titulo" Left="0" Top="18,89765" Width="718,1107" Height="30,23624">',
        '      <TfrxMemoView Name="Memo1" Left="0" Top="3,77953" Width="400" Height="22,67718" Color="15790320" '
        'Font.Charset="1" Font.Color="0" Font.Height="-16" Font.Name="Arial" Font.Style="1" '
        'Memo.Text="Inventário anual"/>',
        '    </TfrxReportTitle>',
        '    <TfrxMasterData Name="MasterData1" Left="0" Top="94,48825" Width="718,1107" Height="18,89765" '
        'DataSet="dbBens" DataSetName="Bens">',
        '      <TfrxMemoView Name="Memo2" Left="0" Top="0" Width="60" Height="18,89765" Font.Charset="1" Font.Height="-13" '
        'Font.Name="Arial" Memo.Text="[Line#]."/>',
        '      <TfrxMemoView Name="Memo3" Left="60" Top="0" Width="400" Height="18,89765" Font.Charset="1" Font.Height="-13" '
        'Font.Name="Arial" Memo.Text="' + attr('[Bens."PATRIMONIO"]') + '"/>',
        '      <TfrxMemoView Name="Memo4" Left="480" Top="0" Width="200" Height="18,89765" Font.Charset="1" Font.Height="-13" '
        'Font.Name="Arial" Memo.UTF8="' + attr('Seção [Bens."SECAO"]') + '"/>',
        '    </TfrxMasterData>',
    ]
    return report("3.15", "Memo.Text", page("Page1", bands))


@fixture("version-4x-decimal-points.fr3")
def _():
    bands = [
        '    <TfrxReportTitle Name="Titulo" Left="0" Top="18.89765" Width="718.1107" Height="30.23624">',
        '      <TfrxMemoView Name="memTitulo" Left="0" Top="3.77953" Width="400" Height="22.67718" Font.Height="-16" '
        'Font.Name="Arial" Font.Style="1" Text="Medições da obra"/>',
        '    </TfrxReportTitle>',
        '    <TfrxMasterData Name="Medicoes" Left="0" Top="94.48825" Width="718.1107" Height="18.89765" '
        'DataSet="dbMedicoes" DataSetName="Medicoes">',
        '      <TfrxMemoView Name="memEtapa" Left="0" Top="0" Width="300" Height="18.89765" Font.Height="-13" Font.Name="Arial" '
        'Text="' + attr('[Medicoes."ETAPA"]') + '"/>',
        '      <TfrxMemoView Name="memMedido" Left="320.5" Top="0" Width="150.25" Height="18.89765" Font.Height="-13" Font.Name="Arial" '
        'HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" '
        'Text="' + attr('[Medicoes."QUANTIDADE"]') + '"/>',
        '    </TfrxMasterData>',
        '    <TfrxReportSummary Name="Resumo" Left="0" Top="151.1812" Width="718.1107" Height="22.67718">',
        '      <TfrxMemoView Name="memTotal" Left="320.5" Top="2.5" Width="150.25" Height="18.89765" Font.Height="-13" '
        'Font.Name="Arial" Font.Style="1" HAlign="haRight" '
        'Text="' + attr('[FormatFloat(\'0.000\', SUM(<Medicoes."QUANTIDADE">, Medicoes))]') + '"/>',
        '    </TfrxReportSummary>',
    ]
    return report("4.13.2", "Pontos decimais", page("Page1", bands), datasets=[("dbMedicoes", "Medicoes")])


@fixture("version-2022-attributes.fr3")
def _():
    newer = ' AllowVectorExport="True" ContentScaleOptions.Constraints.MaxIterationValue="0" ContentScaleOptions.Constraints.MinIterationValue="0"'
    bands = [
        band("PageHeader", "Cabecalho", 30, [
            memo("memTitulo", 0, 2, 500, 22, "Cadastro de fornecedores", size=-16, bold=True,
                 extra=newer + ' IndexTag="1" Frame.Typ="8" Frame.BottomLine.Style="fsDouble" Frame.TopLine.Style="fsSolid"'),
        ], extra=' Align="baWidth"'),
        band("ColumnHeader", "Colunas", 20, [
            memo("hdFornecedor", 0, 1, 300, 18, "Fornecedor", bold=True,
                 extra=newer + ' Fill.BackColor="15790320" Frame.Typ="15" Frame.Style="fsDot"'),
            memo("hdCidade", 300, 1, 200, 18, "Cidade", bold=True,
                 extra=newer + ' Fill.BackColor="15790320" Frame.Typ="15" Frame.Style="fsDot"'),
        ], top=40),
        band("MasterData", "Fornecedores", 20, [
            memo("memFornecedor", 0, 1, 300, 18, "[Fornecedores.\"RAZAO\"]", extra=newer),
            memo("memCidade", 300, 1, 200, 18, "[Fornecedores.\"CIDADE\"]", extra=newer),
        ], top=70, extra=' DataSet="dbFornecedores" DataSetName="Fornecedores"'),
        band("PageFooter", "Rodape", 20, [memo("memPagina", 500, 2, 218, 16, "Folha [Page]", size=-11,
                                               extra=newer + ' HAlign="haRight"')], top=300),
    ]
    return report("2022.2.10", "Atributos novos",
                  page("Page1", bands, extra=' Frame.Typ="15" Frame.Width="1.5" MirrorMode="0"'),
                  datasets=[("dbFornecedores", "Fornecedores")])


@fixture("receipt-endless-80mm.fr3")
def _():
    width = (80 - 8) * MM
    text = script(
        "procedure ItensOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  Desconto.Visible := <Itens.\"VALOR\"> > 300;",
        "end;",
        "",
        "begin",
        "end.")
    bands = [
        band("PageHeader", "Cabecalho", 22, [memo("memLoja", 0, 2, width, 18, "Mercearia do Bairro", bold=True, extra=' HAlign="haCenter"')],
             width=width, extra=' Child="Documento"'),
        band("Child", "Documento", 16, [memo("memDocumento", 0, 0, width, 14, "Cupom sem valor fiscal", size=-11, extra=' HAlign="haCenter"')],
             width=width, top=30),
        band("MasterData", "Itens", 18, [
            memo("memItem", 0, 1, width - 90, 16, "[Itens.\"PRODUTO\"]", size=-11),
            memo("memValor", width - 90, 1, 90, 16, "[Itens.\"VALOR\"]", size=-11,
                 extra=' HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n"'),
        ], width=width, top=60, extra=' DataSet="dbItens" DataSetName="Itens" Child="Desconto" OnBeforePrint="ItensOnBeforePrint"'),
        band("Child", "Desconto", 14, [memo("memDesconto", 10, 0, width - 10, 14, "desconto de atacado aplicado", size=-9)],
             width=width, top=90),
        band("ReportSummary", "Total", 90, [
            memo("memTotal", 0, 2, width, 18, "Total R$ [FormatFloat('0.00', SUM(<Itens.\"VALOR\">, Itens))]", bold=True,
                 extra=' HAlign="haRight"'),
            '<TfrxBarCodeView Name="bcChave" Left="10" Top="26" Width="240" Height="56" BarType="bcCode128C" '
            'Text="35240612345678000190650010000001231000001234" Font.Name="Arial" Font.Height="-8"/>',
        ], width=width, top=120),
        band("PageFooter", "Agradecimento", 18, [memo("memObrigado", 0, 2, width, 14, "Volte sempre", size=-11, extra=' HAlign="haCenter"')],
             width=width, top=240),
    ]
    return report("5.4.6", "Cupom em bobina de 80 mm",
                  page("Cupom", bands, width=80, height=400, margins=4, extra=' EndlessHeight="True"'), text,
                  datasets=[("dbItens", "Itens")])


@fixture("label-endless-72mm.fr3")
def _():
    width = (72 - 4) * MM
    bands = [
        band("MasterData", "Volume", 250, [
            memo("memDestinatario", 0, 2, width, 20, "[Volumes.\"DESTINATARIO\"]", size=-15, bold=True),
            memo("memEndereco", 0, 24, width, 60, "[Volumes.\"ENDERECO\"]", extra=' StretchMode="smActualHeight"'),
            memo("memPeso", 0, 90, width, 18, "Peso: [Volumes.\"PESO\"] kg"),
            '<TfrxBarCodeView Name="bcVolume" Left="0" Top="115" Width="240" Height="70" BarType="bcCodeEAN128" '
            'Expression="&#60;CodigoVolume&#62;" Zoom="1" Font.Name="Arial" Font.Height="-9"/>',
            memo("memFragil", 0, 220, width, 24, "FRÁGIL", size=-19, bold=True, extra=' HAlign="haCenter" Frame.Typ="15"'),
        ], width=width, extra=' DataSet="dbVolumes" DataSetName="Volumes" RowCount="1" Stretched="True"'),
    ]
    return report("4.13.2", "Etiqueta de volume de 72 mm",
                  page("Etiqueta", bands, width=72, height=50, margins=2, extra=' EndlessHeight="True"'),
                  datasets=[("dbVolumes", "Volumes")], variables=[" Etiqueta", "CodigoVolume="])


def inherited(name, attributes="", children=(), indent="    "):
    """A change to the parent's object `name`: its attributes replace the
    parent's, its elements change or add objects inside it."""
    if not children:
        return f'{indent}<inherited Name="{name}"{attributes}/>'
    inner = "\n".join(children)
    return f'{indent}<inherited Name="{name}"{attributes}>\n{inner}\n{indent}</inherited>'


@fixture("inherited-parent.fr3")
def _():
    # The document the inherited ones start from: a header, a list, a footer.
    bands = [
        band("PageHeader", "Cabecalho", 30, [
            memo("memEntidade", 0, 0, 400, 14, "Secretaria de Administração", size=-11),
            memo("memTituloRelatorio", 0, 14, 500, 16, "Relatório base", size=-13),
        ]),
        band("MasterData", "Linhas", 20, [
            memo("memItem", 0, 2, 300, 16, '[Compras."ITEM"]'),
            memo("memValor", 500, 2, 200, 16, '[Compras."VALOR"]', extra=' HAlign="haRight"'),
        ], top=60, extra=' DataSet="dbCompras" DataSetName="Compras"'),
        band("PageFooter", "Rodape", 20, [memo("memPagina", 400, 2, 318, 16, "Página [Page#]", size=-11)], top=120),
    ]
    return report("2023.3.1", "Compras", page("Page1", bands), datasets=[("dbCompras", "Compras")])


@fixture("inherited-child.fr3")
def _():
    # Holds only what it changes from inherited-parent.fr3: the title's text
    # and style replaced, a summary band added.
    body = "\n".join([
        inherited("Page1", children=[
            inherited("Cabecalho", children=[
                inherited("memTituloRelatorio", f' Text="{attr("Compras do mês")}" Font.Style="1"', indent="      "),
            ], indent="    "),
            band("ReportSummary", "Resumo", 24, [memo("memTotal", 0, 4, 400, 16, "Itens comprados: [COUNT(Linhas)]")],
                 top=100),
        ], indent="  "),
    ])
    return report("2023.3.1", "Compras do mês", body, root="inherited",
                  extra=' ParentReport="inherited-parent.fr3"', datasets=[("dbCompras", "Compras")])


@fixture("inherited-grandchild.fr3")
def _():
    # Inherits inherited-child.fr3 (which inherits inherited-parent.fr3),
    # naming it by the folder it was saved from on another machine: the item's
    # text replaced, a supplier added to the row, a variable and its line
    # added to the header.
    body = "\n".join([
        inherited("Page1", children=[
            inherited("Cabecalho", children=[
                "      " + memo("memSetor", 520, 0, 198, 14, "Setor: [Setor]", size=-11),
            ], indent="    "),
            inherited("Linhas", children=[
                inherited("memItem", ' Text="' + attr('Item: [Compras."ITEM"]') + '"', indent="      "),
                "      " + memo("memFornecedor", 300, 2, 200, 16, '[Compras."FORNECEDOR"]'),
            ], indent="    "),
        ], indent="  "),
    ])
    return report("2023.3.1", "Compras do mês por setor", body, root="inherited",
                  extra=' ParentReport="C:\\Relatorios\\inherited-child.fr3"', datasets=[("dbCompras", "Compras")],
                  variables=[" Compras", "Setor='Almoxarifado'"])


@fixture("inherited-cycle-a.fr3")
def _():
    # Each of the two names the other as its parent.
    body = inherited("Page1", ' PaperWidth="200"', indent="  ")
    return report("2023.3.1", "Ciclo A", body, root="inherited", extra=' ParentReport="inherited-cycle-b.fr3"')


@fixture("inherited-cycle-b.fr3")
def _():
    body = inherited("Page1", ' PaperWidth="190"', indent="  ")
    return report("2023.3.1", "Ciclo B", body, root="inherited", extra=' ParentReport="inherited-cycle-a.fr3"')


@fixture("script-reads-fields.fr3")
def _():
    # Fields only the script reads, each its own way: through the dataset's
    # user name, through its component's name, and in angle brackets
    # compared with a number.
    text = script(
        "procedure PedidosOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  memCliente.Text := 'Cliente: ' + Pedidos.FieldByName('CLIENTE').AsString;",
        "  if dbPedidos.FieldValues['ENTREGUE'] = 'S' then",
        "    memSituacao.Text := 'Entregue'",
        "  else",
        "    memSituacao.Text := 'A entregar';",
        "  if <Pedidos.\"VOLUMES\"> > 300 then memFrete.Text := 'Frete por volume' else memFrete.Text := 'Frete fixo';",
        "end;",
        "",
        "begin",
        "end.")
    bands = [
        band("ReportTitle", "Titulo", 30, [memo("memTitulo", 0, 4, 500, 22, "Pedidos a entregar", size=-16, bold=True)]),
        band("MasterData", "Pedidos", 22, [
            memo("memNumero", 0, 2, 100, 18, '[Pedidos."NUMERO"]'),
            memo("memCliente", 110, 2, 250, 18, ""),
            memo("memSituacao", 370, 2, 150, 18, ""),
            memo("memFrete", 530, 2, 180, 18, ""),
        ], top=60, extra=' DataSet="dbPedidos" DataSetName="Pedidos" OnBeforePrint="PedidosOnBeforePrint"'),
    ]
    return report("6.9.3", "Pedidos a entregar", page("Page1", bands), text, datasets=[("dbPedidos", "Pedidos")])


@fixture("script-aggregates.fr3")
def _():
    # Memos whose own OnBeforePrint sets their text from SUM, COUNT, AVG,
    # MIN and MAX of the band they total: a group footer's (started again
    # for each group) and the summary's, beside a text of the same call.
    text = script(
        "procedure memSubtotalOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  memSubtotal.Text := 'Subtotal: ' + FormatFloat('0.00', SUM(<Itens.\"VALOR\">, Linhas));",
        "end;",
        "",
        "procedure memResumoOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  memResumo.Text := 'Itens: ' + IntToStr(COUNT(Linhas)) + ', total ' +",
        "    FormatFloat('0.00', SUM(<Itens.\"VALOR\">, Linhas)) + ', média ' + FormatFloat('0.00', AVG(<Itens.\"VALOR\">, Linhas)) +",
        "    ', de ' + FormatFloat('0.00', MIN(<Itens.\"VALOR\">, Linhas)) + ' a ' + FormatFloat('0.00', MAX(<Itens.\"VALOR\">, Linhas));",
        "end;",
        "",
        "begin",
        "end.")
    bands = [
        band("GroupHeader", "Grupo", 22, [memo("memGrupo", 0, 2, 400, 18, 'Grupo [Itens."CATEGORIA"]', bold=True)],
             top=40, extra=' Condition="Itens.&#34;CATEGORIA&#34;"'),
        band("MasterData", "Linhas", 20, [
            memo("memItem", 0, 2, 300, 16, '[Itens."ITEM"]'),
            memo("memValor", 400, 2, 200, 16, '[Itens."VALOR"]', extra=' HAlign="haRight"'),
        ], top=70, extra=' DataSet="dbItens" DataSetName="Itens"'),
        band("GroupFooter", "RodapeGrupo", 22, [
            memo("memSubtotal", 0, 2, 300, 18, "", extra=' OnBeforePrint="memSubtotalOnBeforePrint"'),
            memo("memSubtotalTexto", 400, 2, 300, 18, "Na faixa: [FormatFloat('0.00', SUM(<Itens.\"VALOR\">, Linhas))]"),
        ], top=100),
        band("ReportSummary", "Resumo", 24, [
            memo("memResumo", 0, 4, 600, 18, "", extra=' OnBeforePrint="memResumoOnBeforePrint"'),
        ], top=140),
    ]
    return report("6.9.3", "Itens por categoria", page("Page1", bands), text, datasets=[("dbItens", "Itens")])


@fixture("unknown-functions.fr3")
def _():
    # Functions and a procedure the application that stored the layout
    # registered itself (a company-name lookup, an access log): each prints
    # as empty, or is skipped, with a warning; the rest of the report prints.
    text = script(
        "procedure ItensOnBeforePrint(Sender: TfrxComponent);",
        "begin",
        "  RegistrarAcesso('itens');",
        "  memSituacao.Text := 'Situação: ' + SituacaoDoItem(<Itens.\"CODIGO\">) + '.';",
        "end;",
        "",
        "begin",
        "end.")
    bands = [
        band("ReportTitle", "Titulo", 30, [memo("memEmpresa", 0, 4, 500, 22, "Empresa: [NomeEmpresa(1)].", size=-16, bold=True)]),
        band("MasterData", "Itens", 22, [
            memo("memCodigo", 0, 2, 150, 18, '[Itens."CODIGO"]'),
            memo("memDescricao", 160, 2, 300, 18, '[Itens."DESCRICAO"]'),
            memo("memSituacao", 470, 2, 240, 18, ""),
        ], top=60, extra=' DataSet="dbItens" DataSetName="Itens" OnBeforePrint="ItensOnBeforePrint"'),
        band("ReportSummary", "Resumo", 24, [memo("memFim", 0, 4, 400, 18, "Fim do relatório")], top=100),
    ]
    return report("6.9.3", "Funções da aplicação", page("Page1", bands), text, datasets=[("dbItens", "Itens")])


@fixture("form-rotated-texts-masks.fr3")
def _():
    bands = [
        band("MasterData", "Titulo", 330, [
            '<TfrxShapeView Name="shpFaixa" Left="0" Top="0" Width="40" Height="320" Shape="skRoundRectangle" Curve="4" '
            'Fill.BackColor="15790320" Frame.Color="8421504"/>',
            memo("memVertical", 4, 10, 32, 300, "Recibo do sacado", size=-15, bold=True, extra=' Rotation="90" HAlign="haCenter"'),
            '<TfrxShapeView Name="shpQuadro" Left="50" Top="0" Width="668" Height="320" Shape="skRoundRectangle" Curve="6" '
            'Frame.Color="0"/>',
            memo("memNumero", 60, 10, 300, 20, "Título nº [Titulo.\"NUMERO\"]", size=-15, bold=True),
            memo("memVencimento", 400, 10, 300, 20, "Vencimento: [Titulo.\"VENCIMENTO\"]",
                 extra=' DisplayFormat.Kind="fkDateTime" DisplayFormat.FormatStr="dd/mm/yyyy"'),
            memo("memValor", 60, 40, 300, 20, "Valor: [FormatFloat('#,##0.00', <Titulo.\"VALOR\">)]"),
            memo("memSacado", 60, 80, 600, 20, "Sacado: [Titulo.\"SACADO\"]"),
            memo("memCep", 60, 104, 600, 20, "CEP: [FormatMaskText('00000-000;0;_', <Titulo.\"CEP\">)]"),
            memo("memAssinatura", 400, 280, 300, 20, "Assinatura do sacado", size=-11, extra=' Frame.Typ="4" HAlign="haCenter"'),
        ], extra=' DataSet="dbTitulos" DataSetName="Titulo"'),
    ]
    return report("5.4.6", "Formulário com textos girados", page("Pagina1", bands), datasets=[("dbTitulos", "Titulo")])


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for name, build in FIXTURES.items():
        (OUT / name).write_bytes(build().encode("utf-8"))
    print(f"{len(FIXTURES)} layouts written to {OUT}")


if __name__ == "__main__":
    main()

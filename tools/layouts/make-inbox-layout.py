#!/usr/bin/env python3
"""Writes the built-in layout of the inbox list (src/reports/layouts/Inbox.fr3).

The four status icons (in progress, archived, overdue, due) are drawn here as
small PNG pictures and stored in the layout, as the format keeps pictures.
Run it again after changing the layout: python3 tools/layouts/make-inbox-layout.py
"""
import math
import pathlib
import struct
import zlib

SIZE = 16


def png(pixels):
    """RGBA rows -> PNG bytes."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icon(colour, mark):
    """A filled circle of `colour` with a white mark drawn by `mark(x, y)`."""
    rows = []
    c = (SIZE - 1) / 2
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            d = math.hypot(x - c, y - c)
            if d > c + 0.5:
                row.append((255, 255, 255, 0))
            elif mark(x, y):
                row.append((255, 255, 255, 255))
            else:
                alpha = 255 if d <= c - 0.5 else int(255 * (c + 0.5 - d))
                row.append(colour + (alpha,))
        rows.append(row)
    return png(rows)


def clock(x, y):   # hands at twelve and three
    return (x == 7 or x == 8) and 3 <= y <= 8 or (y == 7 or y == 8) and 7 <= x <= 11


def box(x, y):     # an archive box: lid and body outline
    return 4 <= x <= 11 and (y in (4, 5) or (6 <= y <= 11 and x in (4, 11)) or y == 11)


def bang(x, y):    # exclamation mark
    return (x == 7 or x == 8) and (3 <= y <= 8 or 10 <= y <= 11)


def tick(x, y):    # check mark
    return (y == x + 3 and 4 <= x <= 6) or (y == 15 - x - 0 and 6 <= x <= 11) or (y == x + 4 and 4 <= x <= 6) \
        or (y == 16 - x and 6 <= x <= 11)


ICONS = {
    "imgAndamento": icon((33, 150, 243), clock),   # in progress: blue clock
    "imgArquivado": icon((120, 120, 120), box),    # archived: grey box
    "imgAtrasado": icon((220, 53, 69), bang),      # overdue: red exclamation mark
    "imgNoPrazo": icon((40, 167, 69), tick),       # due: green check mark
}


def picture_data(png_bytes):
    cls = b"TPngImage"
    return (bytes([len(cls)]) + cls + png_bytes).hex().upper()


def attr(text):
    return (text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;").replace(">", "&gt;")
            .replace("\r\n", "&#13;&#10;"))


SCRIPT = "\r\n".join([
    "procedure ChildNomeRelatorioOnAfterCalcHeight(Sender: TfrxComponent);",
    "begin",
    "  ChildNomeRelatorio.Visible := <page#> = 1;",
    "end;",
    "",
    "procedure MasterData1OnBeforePrint(Sender: TfrxComponent);",
    "begin",
    "  imgArquivado.Visible := <Principal.\"ARQUIVADO_CVX\"> = 'S';",
    "  imgAndamento.Visible := <Principal.\"ARQUIVADO_CVX\"> <> 'S';",
    "  imgAtrasado.Visible := (<Principal.\"PRAZO_TRAMITE\"> > 0) and (<Principal.\"PRAZO_TRAMITE\"> <= Trunc(Date));",
    "  imgNoPrazo.Visible := (<Principal.\"PRAZO_TRAMITE\"> > 0) and (<Principal.\"PRAZO_TRAMITE\"> >= Trunc(Date));",
    "end;",
    "",
    "begin",
    "",
    "end.",
])

# One paragraph a line; the last one in bold 8-point grey on a white highlight.
PROCESS_TEXT = "\r\n".join([
    '<b>[Principal."NUMERO_CVX"] / [Principal."ANO_CVX"] </b>- [Principal."NOME_TFX"] - [Principal."DESCRICAO_ASS"]',
    '[Principal."TITULO_CVX"]',
    'Remetente: [Principal."REMETENTE"]     |     Destinatário atual: [Principal."DESTINATARIO"]',
    '<font size="8" color="#808080" back="#FFFFFF"><b>Data de abertura: '
    '[FormatDateTime(\'dd/mm/yyyy hh:mm\', Principal."DTA_INC_CVX")]</b></font>',
])
REQUIREMENT_TEXT = "\r\n".join([
    '<b>[Requisitos."DESCRICAO_TRE"]</b>',
    '[Requisitos."RESPOSTA_RER"]',
    '<font size="9"> </font>',
])

FONT = 'Font.Charset="1" Font.Color="0" Font.Name="Arial"'


def picture(name, left, top):
    return (f'      <TfrxPictureView Name="{name}" Left="{left}" Top="{top}" Width="16" Height="16" Center="True" '
            f'KeepAspectRatio="True" Stretched="False" Transparent="True" HightQuality="True" '
            f'Picture.Data="{picture_data(ICONS[name])}"/>')


def layout():
    q = "&#34;"
    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        f'<TfrxReport Version="6.9.3" ReportOptions.Author="Norvale S/C Software" ScriptLanguage="PascalScript" '
        f'ScriptText.Text="{attr(SCRIPT)}">',
        '  <Datasets>',
        '    <item DataSet="dbEntidade" DataSetName="Entidade"/>',
        '    <item DataSet="dbPrincipal" DataSetName="Principal"/>',
        '    <item DataSet="dbRequisitos" DataSetName="Requisitos"/>',
        '  </Datasets>',
        '  <Variables>',
        '    <item Name=" Norvale"/>',
        '    <item Name="Usuario" Value=""/>',
        '    <item Name="Filtros" Value=""/>',
        '  </Variables>',
        '  <Styles/>',
        '  <TfrxReportPage Name="PageBase" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" '
        'RightMargin="10" TopMargin="10" BottomMargin="10">',
        '    <TfrxPageHeader Name="PageHeaderBase" Top="18.9" Width="718.11" Height="86.93" Child="ChildNomeRelatorio">',
        '      <TfrxPictureView Name="imgLogo" Left="3.02" Top="1.89" Width="75.59" Height="75.59" DataSet="dbEntidade" '
        'DataSetName="Entidade" DataField="logo_emp" HightQuality="False" Transparent="False"/>',
        f'      <TfrxMemoView Name="lblNomeEntidadeBase" Left="82.77" Top="0" Width="634.96" Height="18.9" {FONT} '
        f'Font.Height="-15" Font.Style="1" Text="[Entidade.{q}NOME_PES{q}]"/>',
        f'      <TfrxMemoView Name="lblCnpjBase" Left="82.77" Top="20.41" Width="634.96" Height="13.98" {FONT} '
        f'Font.Height="-11" Font.Style="0" Text="CNPJ: [Entidade.{q}DOCUMENTO_PES{q}]"/>',
        f'      <TfrxMemoView Name="Memo1" Left="82.77" Top="34.39" Width="634.96" Height="13.98" {FONT} '
        f'Font.Height="-11" Font.Style="0" Text="Telefone: [Entidade.{q}TELEFONE{q}]"/>',
        f'      <TfrxMemoView Name="lblEnderecoBase" Left="82.77" Top="48.38" Width="634.96" Height="13.98" {FONT} '
        f'Font.Height="-11" Font.Style="0" Text="[Entidade.{q}NOME_TLO{q}] [Entidade.{q}NOME_LOG{q}], '
        f'[Entidade.{q}NUMERO_ENR{q}] - [Entidade.{q}NOME_BAI{q}]"/>',
        f'      <TfrxMemoView Name="lblTituloRelatorioBase" Left="82.77" Top="63.87" Width="634.96" Height="16.06" '
        f'{FONT} Font.Height="-13" Font.Style="1" Text="Relação de processos"/>',
        '    </TfrxPageHeader>',
        '    <TfrxChild Name="ChildNomeRelatorio" Top="128.5" Width="718.11" Height="15.12" Stretched="True" '
        'OnAfterCalcHeight="ChildNomeRelatorioOnAfterCalcHeight">',
        f'      <TfrxMemoView Name="lblFiltroBase" Left="0" Top="0" Width="714.33" Height="15.12" {FONT} '
        f'Font.Height="-8" Font.Style="0" StretchMode="smActualHeight" Text="Filtros aplicados ao relatório: [Filtros]"/>',
        '    </TfrxChild>',
        f'    <TfrxGroupHeader Name="GroupHeader1" Top="165" Width="718.11" Height="0" Condition="Entidade.{q}ID_EMP{q}"/>',
        '    <TfrxMasterData Name="MasterData1" Top="190" Width="718.11" Height="68" Stretched="True" '
        'DataSet="dbPrincipal" DataSetName="Principal" PrintIfDetailEmpty="True" RowCount="0" '
        'OnBeforePrint="MasterData1OnBeforePrint">',
        picture("imgAndamento", 4, 4),
        picture("imgArquivado", 4, 4),
        picture("imgAtrasado", 4, 24),
        picture("imgNoPrazo", 4, 44),
        f'      <TfrxRichView Name="RichProcesso" Left="26" Top="2" Width="690" Height="62" Font.Charset="1" '
        f'Font.Color="0" Font.Height="-12" Font.Name="Roboto" Font.Style="0" StretchMode="smActualHeight" '
        f'Corvexa.RichText="{attr(PROCESS_TEXT)}"/>',
        '    </TfrxMasterData>',
        '    <TfrxHeader Name="HeaderRequisitos" Top="280" Width="718.11" Height="18">',
        f'      <TfrxMemoView Name="lblRequisitos" Left="26" Top="2" Width="690" Height="15" {FONT} Font.Height="-12" '
        f'Font.Style="1" Text="Requisitos"/>',
        '    </TfrxHeader>',
        '    <TfrxDetailData Name="DetailData1" Top="320" Width="718.11" Height="46" Stretched="True" '
        'DataSet="dbRequisitos" DataSetName="Requisitos" RowCount="0">',
        f'      <TfrxRichView Name="RichRequisito" Left="40" Top="0" Width="676" Height="44" Font.Charset="1" '
        f'Font.Color="0" Font.Height="-11" Font.Name="Roboto" Font.Style="0" StretchMode="smActualHeight" '
        f'Corvexa.RichText="{attr(REQUIREMENT_TEXT)}"/>',
        '    </TfrxDetailData>',
        '    <TfrxGroupFooter Name="GroupFooter1" Top="390" Width="718.11" Height="24">',
        '      <TfrxLineView Name="LineTotal" Left="0" Top="2" Width="718.11" Frame.Width="0.5"/>',
        f'      <TfrxMemoView Name="lblTotal" Left="0" Top="5" Width="718.11" Height="18" {FONT} Font.Height="-12" '
        f'Font.Style="1" Text="Total de processos: [COUNT(MasterData1)]"/>',
        '    </TfrxGroupFooter>',
        '    <TfrxPageFooter Name="PageFooterBase" Top="440" Width="718.11" Height="13.98">',
        '      <TfrxLineView Name="LineBase" Width="718.11" Frame.Width="0.5"/>',
        f'      <TfrxMemoView Name="lblDataEmissaoBase" Left="359.06" Top="0" Width="359.06" Height="13.98" {FONT} '
        f'Font.Height="-9" Font.Style="0" HAlign="haRight" Text="Usuário: [Usuario] - Emissão: [Date] [Time] - '
        f'Página [PAGE#] de [TOTALPAGES#]"/>',
        '    </TfrxPageFooter>',
        '  </TfrxReportPage>',
        '</TfrxReport>',
    ]
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    target = pathlib.Path(__file__).resolve().parents[2] / "src" / "reports" / "layouts" / "Inbox.fr3"
    target.write_text(layout(), encoding="utf-8")
    print(target)

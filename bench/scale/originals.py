#!/usr/bin/env python3
"""The statements the changed reports used to run, as they ran them, by isql-fb
on one database: each master statement once, then every detail statement once
per master row with the master's values written in (or, for the detailed
subject report, the one statement with a correlated count per row). Prints one
line per report: name, statement runs, wall seconds (or "stopped" after the
time limit).

    originals.py DATABASE [TIMEOUT_SECONDS]
"""
import subprocess
import sys
import time

DATABASE = sys.argv[1]
TIMEOUT = float(sys.argv[2]) if len(sys.argv) > 2 else 600.0


def isql(script, timeout=None):
    done = subprocess.run(["isql-fb", "-q", "-user", "SYSDBA", DATABASE], input=script, capture_output=True,
                          text=True, timeout=timeout)
    if done.returncode != 0 or "Statement failed" in done.stderr:
        raise RuntimeError(done.stderr)
    return done.stdout


def column(select, name):
    """The values of one column of a statement's rows (None for null)."""
    values = []
    for line in isql("set list on;\n" + select + ";\n").splitlines():
        parts = line.split(None, 1)
        if parts and parts[0].upper() == name.upper():
            value = parts[1].strip() if len(parts) > 1 else ""
            values.append(None if value == "<null>" else value)
    return values


def literal(value, text=True):
    if value is None:
        return "null"
    return "'" + value.replace("'", "''") + "'" if text else value


def timed(statements):
    """Runs the statements in one isql-fb session; wall seconds, or None when stopped."""
    start = time.monotonic()
    try:
        isql("set count off;\n" + "".join(s.rstrip() + ";\n" for s in statements), TIMEOUT)
    except subprocess.TimeoutExpired:
        return None
    return time.monotonic() - start


SUBJECT = ("case when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - ' else '' end || ASS.DESCRICAO_ASS "
           "AS DESCRICAO_ASS")
SUMS = "sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO, sum(CVX.ABERTO) as ABERTO"
EXISTS_MOVED = ("exists(select 1 from DOC_CORVEXA_TRAMITACAO A inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = "
                "B.ID_FTR where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and B.ID_CVX_FTR = CVX.ID_CVX)")


def detailed_subjects():
    counts = []
    for situation in ("CVX.ARQUIVADO_CVX <> 'S' and B.ID_ASS = ASS.ID_ASS and not " + EXISTS_MOVED,
                      "CVX.ARQUIVADO_CVX <> 'S' and B.ID_ASS = ASS.ID_ASS and " + EXISTS_MOVED,
                      "CVX.ARQUIVADO_CVX = 'S' and B.ID_ASS = ASS.ID_ASS"):
        counts.append("(select count(ID_CVX) from DOC_CORVEXA CVX inner join DOC_ASSUNTO ASS on ASS.ID_ASS = "
                      "CVX.ID_ASS_CVX where " + situation + ")")
    return [("select distinct case when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - ' else '' end || "
             "B.DESCRICAO_ASS AS DESCRICAO_ASS, " + ", ".join(counts) +
             " from DOC_CORVEXA CVX inner join DOC_ASSUNTO B on CVX.ID_ASS_CVX = B.ID_ASS inner join DOC_ASSUNTO "
             "ASS on ASS.ID_ASS = B.ID_ASS left join DOC_ASSUNTO SUP on B.IDSUP_ASS = SUP.ID_ASS where "
             "B.GRUPO_ASS = 'N'")]


def per_name(procedure, name, detail_select, detail_joins):
    master = ("select CVX.%s from %s CVX inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX group by 1"
              % (name, procedure))
    statements = [master]
    for value in column(master, name):
        where = "where CVX.%s = %s" % (name, literal(value))
        statements.append("select count(CVX.ID_CVX) as TOTAL, %s, CVX.%s from %s CVX inner join DOC_ASSUNTO ASS on "
                          "ASS.ID_ASS = CVX.ID_ASS_CVX %s group by CVX.%s" % (SUMS, name, procedure, where, name))
        statements.append("select %s, CVX.%s, %s from %s CVX inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX "
                          "%s %s group by 1, 2" % (detail_select, name, SUMS, procedure, detail_joins, where))
    return statements


SUP_JOIN = "left join DOC_ASSUNTO SUP on ASS.IDSUP_ASS = SUP.ID_ASS"
PROCESSES = (" from doc_corvexa cvx inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx "
             "inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass ")
TIPO = ("case when (a.id_usr = 0) or (a.id_usr is null) then 'Anônimo' when a.tipo_usr = 0 then 'Servidor' "
        "when a.tipo_usr = 1 then case when a.tipo_pes = 0 then 'Municipe' when a.tipo_pes = 1 then 'Empresa' "
        "when a.tipo_pes = 2 then 'Turista' end else 'Anônimo' end as tipo, count(cvx.id_cvx) as total")
FIRST_STEP = ("inner join doc_corvexa_tramite ftr on ftr.id_cvx_ftr = cvx.id_cvx and ftr.num_ftr = 1 left join("
              "select distinct usr.id_usr, fto.id_ftr_fto, case when coalesce(utr.id_org_utr, 0) > 0 then 0 else "
              "usr.tipo_usr end as tipo_usr, pes.tipo_pes from doc_corvexa_tramitacao fto inner join "
              "doc_unidade_tramitacao utr on fto.id_utrde_fto = utr.id_utr left join aut_usuario usr on usr.id_usr "
              "= utr.id_usr_utr left join doc_pessoa pes on pes.id_pes = usr.id_pes_usr) a on a.id_ftr_fto = "
              "ftr.id_ftr ")
ORIGIN = "inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx "
MONTH = ("case extract(month from cvx.dta_inc_cvx) when 1 then 'Jan' when 2 then 'Fev' when 3 then 'Mar' when 4 "
         "then 'Abr' when 5 then 'Mai' when 6 then 'Jun' when 7 then 'Jul' when 8 then 'Ago' when 9 then 'Set' when "
         "10 then 'Out' when 11 then 'Nov' when 12 then 'Dez' end || '/' || cast(extract(year from cvx.dta_inc_cvx) "
         "as varchar(4)) as mes_ano")


def complete():
    channels = "select orc.id_orc, orc.descricao_orc, count(cvx.id_cvx) as total" + PROCESSES + ORIGIN + "group by 1, 2"
    departments = ("select coalesce(org.id_org, 0) as id_org, coalesce(org.nome_org, 'Não configurado') as nome_org, "
                   "count(cvx.id_cvx) as total" + PROCESSES +
                   "left join doc_organograma org on org.id_org = ass.id_org_ass group by 1, 2 order by 2")
    statements = [channels, departments]
    for orc in column(channels, "ID_ORC"):
        statements.append("select orc.id_orc, " + TIPO + PROCESSES + ORIGIN + FIRST_STEP + "where orc.id_orc = " +
                          orc + " group by 1, 2 order by 3 desc")
    for org in column(departments, "ID_ORG"):
        where = "where ass.id_org_ass = " + org + " "
        statements += [
            "select ass.id_org_ass, extract(month from cvx.dta_inc_cvx) as mes, " + MONTH +
            ", count(cvx.id_cvx) as total" + PROCESSES + where + "group by 1, 2, 3 order by 2",
            "select ass.id_org_ass, orc.descricao_orc, count(cvx.id_cvx) as total" + PROCESSES + ORIGIN + where +
            "group by 1, 2 order by 3 desc",
            "select ass.id_org_ass, " + TIPO + PROCESSES + ORIGIN + FIRST_STEP + where + "group by 1, 2 order by 3 desc",
            "select ass.id_org_ass, asssup.descricao_ass, count(cvx.id_cvx) as total from doc_corvexa cvx inner join "
            "doc_assunto ass on ass.id_ass = cvx.id_ass_cvx inner join doc_assunto asssup on asssup.id_ass = "
            "ass.idsup_ass inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass " + where +
            "group by 1, 2 order by 3 desc",
            "select ass.id_org_ass, coalesce(coalesce(bai.nome_bai, enr.nome_bai_enr), 'NÃO INFORMADO') as bairro, "
            "count(cvx.id_cvx) as total" + PROCESSES + "left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx "
            "left join doc_bairro bai on bai.id_bai = enr.id_bai_enr " + where + "group by 1, 2 order by 3 desc",
            "select ass.id_org_ass, ass.descricao_ass, count(cvx.id_cvx) as total" + PROCESSES + where +
            "group by 1, 2 order by 3 desc"]
    return statements


def charter():
    services = ("select CAR.ID_CAR, CAR.NOME_CAR from DOC_CARTASERVICO CAR inner join DOC_CARTASERVICO_NOTA CAN on "
                "CAR.ID_CAR = CAN.ID_CAR_CAN where exists(select 1 from DOC_CARTASERVICO_RESPOSTA A where "
                "A.ID_CAR_CRQ = CAR.ID_CAR) group by 1, 2 order by 2")
    answers = ("from DOC_CARTASERVICO_RESPOSTA CRQ inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ "
               "inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN where CRQ.TIPO_CRQ = %s and "
               "coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and ")
    statements = [services]
    for car in column(services, "ID_CAR"):
        for kind in ("0", "1"):
            questions = ("select CRQ.QUESTAO_CRQ, CAR.ID_CAR " + answers % kind + "CRQ.ID_CAR_CRQ = " + car +
                         " group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, "
                         "CAR.ID_CAR")
            statements.append(questions)
            for question in column(questions, "QUESTAO_CRQ"):
                where = "CRQ.QUESTAO_CRQ = %s and CRQ.ID_CAR_CRQ = %s " % (literal(question), car)
                if kind == "0":
                    statements.append(
                        "select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, count(CRQ.ID_CRQ) as QUANTIDADE " +
                        answers % kind + where + "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, "
                        "CAR.ID_CAR order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR")
                else:
                    statements.append(
                        "select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ " + answers % kind +
                        where + "group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, "
                        "CRQ.DTA_INC_CRQ order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, "
                        "CRQ.DTA_INC_CRQ")
    return statements


def pending_signatures():
    master = ("select cvx.id_cvx from doc_corvexa cvx inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx "
              "inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass where exists(select 1 from "
              "doc_corvexa_tramite ftr inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr inner "
              "join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto where ftr.tipo_ftr = 7 and "
              "ftr.disponivelass_ftr = 1 and ftr.id_cvx_ftr = cvx.id_cvx)")
    statements = [master]
    for cvx in column(master, "ID_CVX"):
        statements.append(
            "select ftr.id_ftr, ftr.id_cvx_ftr, ftr.texto_ftr, utr.id_usr_utr, utrde.nome_utr, fta.arquivo_fta, "
            "ftr.num_ftr from doc_corvexa_tramite ftr inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = "
            "ftr.id_ftr inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto inner join "
            "prc_unidade_tramitacao(fto.id_utrde_fto) utrde on 1 = 1 inner join doc_corvexa_tramite_arquivo fta on "
            "fta.id_arq_fta = ftr.id_arq_ftr where ftr.id_cvx_ftr = " + cvx + " and ftr.tipo_ftr = 7 and "
            "ftr.disponivelass_ftr = 1")
    return statements


REPORTS = [
    ("/analises/assuntos?detalhado=S", detailed_subjects),
    ("/analises/assuntos/bairros", lambda: per_name("PRC_CORVEXA_BAIRRO", "NOME_BAIRRO", SUBJECT, SUP_JOIN)),
    ("/analises/departamentos?modelo=1", lambda: per_name("PRC_CORVEXA_ORGANOGRAMA", "NOME_ORG", SUBJECT, SUP_JOIN)),
    ("/analises/departamentos?modelo=2", lambda: per_name(
        "PRC_CORVEXA_ORGANOGRAMA", "NOME_ORG",
        "case when ASS.IDSUP_ASS is null then 'Não Informado' else ASS_SUP.DESCRICAO_ASS end as DESCRICAO_ASS",
        "left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS")),
    ("/analises/departamentos?modelo=3", lambda: per_name("PRC_CORVEXA_ORGANOGRAMA", "NOME_ORG", "CVX.DESCRICAO_ORC", "")),
    ("/analises/completa", complete),
    ("/cartas/servicos/avaliacoes", charter),
    ("/processos/pendencias/assinaturas", pending_signatures),
]

only = sys.argv[3].split(",") if len(sys.argv) > 3 and sys.argv[3] else None
for route, statements in REPORTS:
    if only and route not in only:
        continue
    runs = statements()
    seconds = timed(runs)
    print("%s\t%d\t%s" % (route, len(runs), "stopped after %.0f s" % TIMEOUT if seconds is None else "%.2f" % seconds),
          flush=True)

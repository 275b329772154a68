-- The service's SQL statements, one per block, for the schema check of the
-- test database. A block starts with "-- statement:"; "-- macro NAME: VALUE"
-- lines set macros (all others stay empty). Condition fragments run inside
-- the inbox statement's !filters macro.

-- statement: 001
select fat.sql_fat from doc_filtro_atributo fat where id_fat = :id_fat

-- statement: 002
select ATR.NOME_ATR
from DOC_FILTRO_ATRIBUTO FAT
inner join DOC_DICIONARIO_ATRIBUTO ATR on FAT.ID_ATR_FAT = ATR.ID_ATR
where FAT.ID_FAT = :ID_FAT

-- statement: 003
select fat.descricao_fat
  from doc_filtro_atributo fat
 where fat.id_fat = :id_fat

-- statement: 004
select atr.descricao_atr
  from doc_dicionario_atributo atr
 inner join doc_dicionario_tabela tbl on tbl.id_tbl = atr.id_tbl_atr
 where atr.nome_atr = :nome_atr

-- statement: 005
select distinct
case
when RF.RDB$FIELD_SOURCE = 'INTER' then 'ftInteger'
when RF.RDB$FIELD_SOURCE = 'NRO' then 'ftCurrency'
when substring(RF.RDB$FIELD_SOURCE from 1 for 2) in ('VC', 'CH') then 'ftString'
when substring(RF.RDB$FIELD_SOURCE from 1 for 4) in ('MEMO') then 'ftWideMemo'
when RF.RDB$FIELD_SOURCE = 'SINT' then 'ftSmallInt'
when RF.RDB$FIELD_SOURCE = 'BINT' then 'ftLargeInt'
when (RF.RDB$FIELD_SOURCE = 'DATAHORA') or (RF.RDB$FIELD_SOURCE = 'DATAHORAINCLUSAO') or (RF.RDB$FIELD_SOURCE = 'DTA_INC') then 'ftDateTime'
when RF.RDB$FIELD_SOURCE = 'DATA' then 'ftDate'
when RF.RDB$FIELD_SOURCE = 'HORA' then 'ftTime'
else case F.RDB$FIELD_TYPE
when 7 then case F.RDB$FIELD_SUB_TYPE
when 0 then 'ftSmallInt'
when 1 then 'ftCurrency'
when 2 then 'ftCurrency'
end
when 8 then case F.RDB$FIELD_SUB_TYPE
when 0 then 'ftInteger'
when 1 then 'ftCurrency'
when 2 then 'ftCurrency'
end
when 9 then 'ftString'
when 10 then 'ftCurrency'
when 12 then 'ftDate'
when 13 then 'ftTime'
when 14 then 'ftString'
when 16 then case F.RDB$FIELD_SUB_TYPE
when 0 then 'ftLargeInt'
when 1 then 'ftCurrency'
when 2 then 'ftCurrency'
end
when 27 then 'ftCurrency'
when 35 then 'ftDateTime'
when 37 then 'ftString'
when 40 then 'ftString'
when 45 then 'ftString'
when 261 then 'ftString'
else 'ftString'
end
end as DATA_TYPE from RDB$RELATION_FIELDS RF inner join RDB$FIELDS F on (F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE) where upper(RF.RDB$FIELD_NAME) = :nome_coluna and RDB$VIEW_CONTEXT is null order by RDB$FIELD_POSITION

-- statement: 006
select emp.id_emp, pes.nome_pes, pes.documento_pes, tlo.nome_tlo, log.nome_log,
       enr.numero_enr, bai.nome_bai, enr.complemento_enr, mun.nome_mun, est.sigla_est, enr.cep_enr,
       (select list(pco.contato_pco)
        from doc_pessoa_contato pco
        inner join doc_tipo_contato tco on tco.id_tco = pco.id_tco_pco
        where pco.id_pes_pco = emp.id_pes_emp
          and tco.tipo_tco in(0,3)) as telefone,
       (select list(pco.contato_pco)
        from doc_pessoa_contato pco
        inner join doc_tipo_contato tco on tco.id_tco = pco.id_tco_pco
        where pco.id_pes_pco = emp.id_pes_emp
          and tco.tipo_tco = 1) as email
  from doc_empresa emp
 inner join doc_pessoa pes on pes.id_pes = emp.id_pes_emp
  left join doc_pessoa_endereco pen on pen.id_pes_pen = pes.id_pes and pen.tipo_pen = 2
  left join doc_endereco enr  on enr.id_enr = pen.id_enr_pen
  left join doc_municipio mun on mun.id_mun = enr.id_mun_enr
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join doc_estado est on est.id_est = mun.id_est_mun
  left join doc_tipologradouro tlo on tlo.id_tlo = log.id_tlo_log

-- statement: 007
select ENR.ID_MUN_ENR
from DOC_EMPRESA EMP
inner join DOC_PESSOA PES on PES.ID_PES = EMP.ID_PES_EMP
left join DOC_PESSOA_ENDERECO PEN on PEN.ID_PES_PEN = PES.ID_PES
left join DOC_ENDERECO ENR on ENR.ID_ENR = PEN.ID_ENR_PEN and PEN.TIPO_PEN = 2

-- statement: 008
select count(ID_CVX) as TOTAL,
       case
         when ASS.IDSUP_ASS is null then ASS.DESCRICAO_ASS
         else ASS_SUP.DESCRICAO_ASS
       end as DESCRICAO_ASS
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS
!filters
group by 2

-- statement: 009
select count(ID_CVX) as TOTAL
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS
!filters

-- statement: 010
select count(ID_CVX) TOTAL, 'Abertos' DESCRICAO
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.ARQUIVADO_CVX <> 'S' and
      not exists(select 1
                 from DOC_CORVEXA_TRAMITACAO A
                 inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
                 where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                       B.ID_CVX_FTR = CVX.ID_CVX)
!filters
union all
select count(ID_CVX) TOTAL, 'Em movimentação' DESCRICAO
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.ARQUIVADO_CVX <> 'S' and
      exists(select 1
             from DOC_CORVEXA_TRAMITACAO A
             inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
             where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                   B.ID_CVX_FTR = CVX.ID_CVX)
!filters
union all
select count(ID_CVX) TOTAL, 'Encerrados' DESCRICAO
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.ARQUIVADO_CVX = 'S'
!filters

-- statement: 011
select count(ID_CVX) TOTAL
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters

-- statement: 012
select count(ID_CVX) as TOTAL, lpad(extract(hour from CVX.DTA_INC_CVX), 2, '0') || ':00' as DESCRICAO
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters
group by 2
order by 2

-- statement: 013
select count(ID_CVX) as TOTAL
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters

-- statement: 014
select count(ID_CVX) as TOTAL, ORC.DESCRICAO_ORC
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_ORIGEM_CONTATO ORC on ORC.ID_ORC = CVX.ID_ORC_CVX
!filters
group by 2
order by 2

-- statement: 015
select count(ID_CVX) as TOTAL,
       case extract(weekday from CVX.DTA_INC_CVX)
         when 0 then 'Domingo'
         when 1 then 'Segunda-Feira'
         when 2 then 'Terça-Feira'
         when 3 then 'Quarta-Feira'
         when 4 then 'Quinta-Feira'
         when 5 then 'Sexta-Feira'
         when 6 then 'Sabádo'
       end as DESCRICAO, extract(weekday from CVX.DTA_INC_CVX) as DIA
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters
group by 2, 3
order by 3

-- statement: 016
select count(ID_CVX) as TOTAL,
       case
         when FTR.ID_MOT_FTR is null then 'Não informado'
         else MOT.DESCRICAO_MOT
       end as MOTIVO
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX
left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR
where CVX.ARQUIVADO_CVX = 'S' and
      FTR.ID_FTR = (select first 1 A.ID_FTR
                    from DOC_CORVEXA_TRAMITE A
                    where A.TIPO_FTR = 5 and
                          A.ID_CVX_FTR = CVX.ID_CVX
                    order by A.ID_FTR desc)
!filters
group by 2

-- statement: 017
select count(ID_CVX) as TOTAL
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX
left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR
where CVX.ARQUIVADO_CVX = 'S' and
      FTR.ID_FTR = (select first 1 A.ID_FTR
                    from DOC_CORVEXA_TRAMITE A
                    where A.TIPO_FTR = 5 and
                          A.ID_CVX_FTR = CVX.ID_CVX
                    order by A.ID_FTR desc)
!filters

-- statement: 018
select count(ID_CVX) as TOTAL, CVX.NOME_BAIRRO as BAIRRO
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters
group by 2
order by 2

-- statement: 019
select count(ID_CVX) as TOTAL
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters

-- statement: 020
select distinct
                case
                  when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '
                  else ''
                end || B.DESCRICAO_ASS AS DESCRICAO_ASS,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX <> 'S' and
              B.ID_ASS = ASS.ID_ASS and
              not exists(select 1
                         from DOC_CORVEXA_TRAMITACAO A
                         inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
                         where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                               B.ID_CVX_FTR = CVX.ID_CVX)
              !filters
       ) as ABERTO,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX <> 'S' and
              B.ID_ASS = ASS.ID_ASS and
              exists(select 1
                     from DOC_CORVEXA_TRAMITACAO A
                     inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
                     where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                           B.ID_CVX_FTR = CVX.ID_CVX)
              !filters
       ) as EM_MOVIMENTACAO,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX = 'S' and
              B.ID_ASS = ASS.ID_ASS
              !filters
       ) as ENCERRADAS
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO B on CVX.ID_ASS_CVX = B.ID_ASS
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = B.ID_ASS
left join DOC_ASSUNTO SUP on B.IDSUP_ASS = SUP.ID_ASS
where B.GRUPO_ASS = 'N'
!filters

-- statement: 021
select count(CVX.ID_CVX) as TOTAL, (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX <> 'S' and
              ASS.GRUPO_ASS = 'N' and
              not exists(select 1
                         from DOC_CORVEXA_TRAMITACAO A
                         inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
                         where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                               B.ID_CVX_FTR = CVX.ID_CVX)
              !filters
       ) as ABERTO,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX <> 'S' and
              ASS.GRUPO_ASS = 'N' and
              exists(select 1
                     from DOC_CORVEXA_TRAMITACAO A
                     inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
                     where A.ID_UTRDE_FTO <> CVX.ID_UTRDE_CVX and
                           B.ID_CVX_FTR = CVX.ID_CVX)
              !filters
       ) as EM_MOVIMENTACAO,
       (select count(ID_CVX)
        from DOC_CORVEXA CVX
        inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
        where CVX.ARQUIVADO_CVX = 'S' and
              ASS.GRUPO_ASS = 'N'
              !filters
       ) as ENCERRADAS
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where ASS.GRUPO_ASS = 'N'
!filters

-- statement: 022
select CVX.NOME_BAIRRO, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters
group by 1

-- statement: 023
select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters

-- statement: 024
select CVX.NOME_BAIRRO
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters
group by 1

-- statement: 025
select case
         when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '
         else ''
       end || ASS.DESCRICAO_ASS AS DESCRICAO_ASS, CVX.NOME_BAIRRO, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
left join DOC_ASSUNTO SUP on ASS.IDSUP_ASS = SUP.ID_ASS
where CVX.NOME_BAIRRO = :NOME_BAIRRO
!filters
group by 1, 2

-- statement: 026
select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO, CVX.NOME_BAIRRO
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.NOME_BAIRRO = :NOME_BAIRRO
!filters
group by CVX.NOME_BAIRRO

-- statement: 027
select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_BAIRRO CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters

-- statement: 028
select CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters
group by 1

-- statement: 029
select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters

-- statement: 030
select CVX.NOME_ORG
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters
group by 1

-- statement: 031
select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO, CVX.NOME_ORG
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.NOME_ORG = :NOME_ORG
!filters
group by CVX.NOME_ORG

-- statement: 032
select count(CVX.ID_CVX) as TOTAL, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
!filters

-- statement: 033
select case
         when SUP.DESCRICAO_ASS <> '' then SUP.DESCRICAO_ASS || ' - '
         else ''
       end || ASS.DESCRICAO_ASS AS DESCRICAO_ASS, CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
left join DOC_ASSUNTO SUP on ASS.IDSUP_ASS = SUP.ID_ASS
where CVX.NOME_ORG = :NOME_ORG
!filters
group by 1, 2

-- statement: 034
select
       case
         when ASS.IDSUP_ASS is null then 'Não Informado'
         else ASS_SUP.DESCRICAO_ASS
       end as DESCRICAO_ASS,
       CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
left join DOC_ASSUNTO ASS_SUP on ASS_SUP.ID_ASS = ASS.IDSUP_ASS
where CVX.NOME_ORG = :NOME_ORG
!filters
group by 1, 2

-- statement: 035
select CVX.DESCRICAO_ORC, CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS, sum(CVX.EM_MOVIMENTO) as EM_MOVIMENTACAO,
       sum(CVX.ABERTO) as ABERTO
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.NOME_ORG = :NOME_ORG
!filters
group by 1, 2

-- statement: 036
select CVX.NOME_ORG
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
where CVX.ARQUIVADO_CVX = 'S'
!filters
group by 1

-- statement: 037
select count(CVX.ID_CVX) as TOTAL, CVX.NOME_ORG
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX
left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR
where CVX.ARQUIVADO_CVX = 'S' and
      FTR.ID_FTR = (select first 1 A.ID_FTR
                    from DOC_CORVEXA_TRAMITE A
                    where A.TIPO_FTR = 5 and
                          A.ID_CVX_FTR = CVX.ID_CVX
                    order by A.ID_FTR desc)
!filters
group by CVX.NOME_ORG

-- statement: 038
select
       case
         when FTR.ID_MOT_FTR is null then 'Não informado'
         else MOT.DESCRICAO_MOT
       end as MOTIVO,
       CVX.NOME_ORG, sum(CVX.ENCERRADO) as ENCERRADAS
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX
left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR
where CVX.ARQUIVADO_CVX = 'S' and
      FTR.ID_FTR = (select first 1 A.ID_FTR
                    from DOC_CORVEXA_TRAMITE A
                    where A.TIPO_FTR = 5 and
                          A.ID_CVX_FTR = CVX.ID_CVX
                    order by A.ID_FTR desc)
!filters
group by 1, 2

-- statement: 039
select count(CVX.ID_CVX) as TOTAL
from PRC_CORVEXA_ORGANOGRAMA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX
left join DOC_MOTIVO MOT on MOT.ID_MOT = FTR.ID_MOT_FTR
where CVX.ARQUIVADO_CVX = 'S' and
      FTR.ID_FTR = (select first 1 A.ID_FTR
                    from DOC_CORVEXA_TRAMITE A
                    where A.TIPO_FTR = 5 and
                          A.ID_CVX_FTR = CVX.ID_CVX
                    order by A.ID_FTR desc)
!filters

-- statement: 040
select extract(month from cvx.dta_inc_cvx) as mes,
       case extract(month from cvx.dta_inc_cvx)
         when 1 then 'Jan'
         when 2 then 'Fev'
         when 3 then 'Mar'
         when 4 then 'Abr'
         when 5 then 'Mai'
         when 6 then 'Jun'
         when 7 then 'Jul'
         when 8 then 'Ago'
         when 9 then 'Set'
         when 10 then 'Out'
         when 11 then 'Nov'
         when 12 then 'Dez'
       end || '/' || cast(extract(year from cvx.dta_inc_cvx) as varchar(4)) as mes_ano,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 !filters
 group by 1, 2
 order by 1

-- statement: 041
select org.nomeabrev_org, count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_organograma org on org.id_org = ass.id_org_ass
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 !filters
 group by 1
 order by 2 desc

-- statement: 042
select asssup.descricao_ass, count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_assunto asssup on asssup.id_ass = ass.idsup_ass
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 !filters
 group by 1
 order by 2 desc

-- statement: 043
select
       case
         when (a.id_usr = 0) or (a.id_usr is null) then 'Anônimo'
         when a.tipo_usr = 0 then 'Servidor'
         when a.tipo_usr = 1 then case
                                    when a.tipo_pes = 0 then 'Municipe'
                                    when a.tipo_pes = 1 then 'Empresa'
                                    when a.tipo_pes = 2 then 'Turista'
                                  end
         else 'Anônimo'
       end as tipo,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_corvexa_tramite ftr on ftr.id_cvx_ftr = cvx.id_cvx and ftr.num_ftr = 1
 left join(select distinct usr.id_usr, fto.id_ftr_fto,
                           case
                             when coalesce(utr.id_org_utr, 0) > 0 then 0
                             else usr.tipo_usr
                           end as tipo_usr,
                           pes.tipo_pes
             from doc_corvexa_tramitacao fto
            inner join doc_unidade_tramitacao utr on fto.id_utrde_fto = utr.id_utr
            left join aut_usuario usr on usr.id_usr = utr.id_usr_utr
            left join doc_pessoa pes on pes.id_pes = usr.id_pes_usr) a on a.id_ftr_fto = ftr.id_ftr
 !filters
 group by 1
 order by 2 desc

-- statement: 044
select orc.id_orc, orc.descricao_orc, count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
 !filters
 group by 1, 2
 order by 3 desc

-- statement: 045
select orc.id_orc,
       case
         when (a.id_usr = 0) or (a.id_usr is null) then 'Anônimo'
         when a.tipo_usr = 0 then 'Servidor'
         when a.tipo_usr = 1 then case
                                    when a.tipo_pes = 0 then 'Municipe'
                                    when a.tipo_pes = 1 then 'Empresa'
                                    when a.tipo_pes = 2 then 'Turista'
                                  end
       else 'Anônimo'
       end as tipo,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
 inner join doc_corvexa_tramite ftr on ftr.id_cvx_ftr = cvx.id_cvx and ftr.num_ftr = 1
 left join(select distinct usr.id_usr, fto.id_ftr_fto,
                           case
                             when coalesce(utr.id_org_utr, 0) > 0 then 0
                             else usr.tipo_usr
                           end as tipo_usr,
                           pes.tipo_pes
             from doc_corvexa_tramitacao fto
            inner join doc_unidade_tramitacao utr on fto.id_utrde_fto = utr.id_utr
            left join aut_usuario usr on usr.id_usr = utr.id_usr_utr
            left join doc_pessoa pes on pes.id_pes = usr.id_pes_usr) a on a.id_ftr_fto = ftr.id_ftr
 where orc.id_orc = :id_orc
 !filters
 group by 1, 2
 order by 3 desc

-- statement: 046
select first 10 ass.descricao_ass, count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 !filters
 group by 1
 order by 2 desc

-- statement: 047
select first 10
                case
                  when enr.id_mun_enr <> :id_local then 'Outros Municípios'
                  else case
                         when coalesce(trim(enr.nome_bai_enr), '') = '' then coalesce(bai.nome_bai, 'NÃO INFORMADO')
                         else enr.nome_bai_enr
                       end
                end as bairro,
                count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
 left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
 !filters
 group by 1
 order by 2 desc

-- statement: 048
select
       case
         when enr.id_mun_enr <> :id_local then 'Outros Municípios'
         else case
                when coalesce(trim(enr.nome_bai_enr), '') = '' then coalesce(bai.nome_bai, 'NÃO INFORMADO')
                else enr.nome_bai_enr
              end
       end as bairro,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
 left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
 !filters
 group by 1
 order by 2 desc

-- statement: 049
select coalesce(org.id_org, 0) as id_org, coalesce(org.nome_org, 'Não configurado') as nome_org,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 left join doc_organograma org on org.id_org = ass.id_org_ass
 !filters
 group by 1, 2
 order by 2

-- statement: 050
select ass.id_org_ass, extract(month from cvx.dta_inc_cvx) as mes,
       case extract(month from cvx.dta_inc_cvx)
         when 1 then 'Jan'
         when 2 then 'Fev'
         when 3 then 'Mar'
         when 4 then 'Abr'
         when 5 then 'Mai'
         when 6 then 'Jun'
         when 7 then 'Jul'
         when 8 then 'Ago'
         when 9 then 'Set'
         when 10 then 'Out'
         when 11 then 'Nov'
         when 12 then 'Dez'
       end || '/' || cast(extract(year from cvx.dta_inc_cvx) as varchar(4)) as mes_ano,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 where ass.id_org_ass = :id_org
 !filters
 group by 1, 2, 3
 order by 2

-- statement: 051
select ass.id_org_ass, orc.descricao_orc, count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
 where ass.id_org_ass = :id_org
 !filters
 group by 1, 2
 order by 3 desc

-- statement: 052
select ass.id_org_ass,
       case
         when (a.id_usr = 0) or (a.id_usr is null) then 'Anônimo'
         when a.tipo_usr = 0 then 'Servidor'
         when a.tipo_usr = 1 then case
                                    when a.tipo_pes = 0 then 'Municipe'
                                    when a.tipo_pes = 1 then 'Empresa'
                                    when a.tipo_pes = 2 then 'Turista'
                                  end
         else 'Anônimo'
       end as tipo,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
 inner join doc_corvexa_tramite ftr on ftr.id_cvx_ftr = cvx.id_cvx and ftr.num_ftr = 1
 left join(select distinct usr.id_usr, fto.id_ftr_fto,
                           case
                             when coalesce(utr.id_org_utr, 0) > 0 then 0
                             else usr.tipo_usr
                           end as tipo_usr,
                           pes.tipo_pes
             from doc_corvexa_tramitacao fto
            inner join doc_unidade_tramitacao utr on fto.id_utrde_fto = utr.id_utr
            left join aut_usuario usr on usr.id_usr = utr.id_usr_utr
            left join doc_pessoa pes on pes.id_pes = usr.id_pes_usr) a on a.id_ftr_fto = ftr.id_ftr
 where ass.id_org_ass = :id_org
 !filters
 group by 1, 2
 order by 3 desc

-- statement: 053
select ass.id_org_ass, asssup.descricao_ass, count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_assunto asssup on asssup.id_ass = ass.idsup_ass
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 where ass.id_org_ass = :id_org
 !filters
 group by 1, 2
 order by 3 desc

-- statement: 054
select ass.id_org_ass, coalesce(coalesce(bai.nome_bai, enr.nome_bai_enr), 'NÃO INFORMADO') as bairro,
       count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
 left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
 where ass.id_org_ass = :id_org
 !filters
 group by 1, 2
 order by 3 desc

-- statement: 055
select ass.id_org_ass, ass.descricao_ass, count(cvx.id_cvx) as total
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 where ass.id_org_ass = :id_org
 !filters
 group by 1, 2
 order by 3 desc

-- statement: 056
select bai.id_bai, bai.nome_bai
  from doc_bairro bai

-- statement: 057
select CVX.ID_CVX, CVX.NUMERO_CVX, CVX.ANO_CVX, CVX.SIGILOSO_CVX, ASS.DESCRICAO_ASS, TFX.NOME_TFX, CVX.TITULO_CVX,
       FRL.DATAPRAZO_FRU as PRAZO_TRAMITE, CVX.DTA_INC_CVX,
       (select list(C.NOME_UTR, ',')
        from DOC_CORVEXA_TRAMITACAO A
        inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
        left join PRC_UNIDADE_TRAMITACAO(A.ID_UTRPARA_FTO) C on 1 = 1
        where A.ID_FTR_FTO = (select first 1 D.ID_FTR
                              from DOC_CORVEXA_TRAMITE D
                              where D.ID_CVX_FTR = CVX.ID_CVX
                              order by D.ID_FTR desc)) as DESTINATARIO,
       datediff(day, FRL.DATAPRAZO_FRU, current_date) as DIAS_ATRASO
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_TIPOCORVEXA TFX on TFX.ID_TFX = ASS.ID_TFX_ASS
inner join DOC_ORIGEM_CONTATO ORC on ORC.ID_ORC = CVX.ID_ORC_CVX
left join DOC_MOTIVO MOT on MOT.ID_MOT = CVX.ID_MOT_CVX
left join(select distinct FRO.ID_CVX_FRO, FRU.DATAPRAZO_FRU
          from DOC_CORVEXA_ROTEIROLOG FRL
          inner join DOC_CORVEXA_ROTEIROUNIDADE FRU on FRU.ID_FRU = FRL.ID_FRU_FRL
          inner join DOC_CORVEXA_ROTEIRO FRO on FRO.ID_FRO = FRU.ID_FRO_FRU
          where FRO.STATUS_FRO = 1 and
                FRL.DATADESPACHO_FRL is null) FRL on ID_CVX_FRO = CVX.ID_CVX
where exists(select 1
             from DOC_CORVEXA_TRAMITE FTR
             where FTR.ID_CVX_FTR = CVX.ID_CVX and
                   FTR.ID_DST_FTR <> 3) and
      FRL.DATAPRAZO_FRU < current_date and
      CVX.ARQUIVADO_CVX = 'N'
!filters
order by FRL.DATAPRAZO_FRU

-- statement: 058
select CVX.ID_CVX, CVX.NUMERO_CVX, CVX.ANO_CVX, CVX.SIGILOSO_CVX, ASS.DESCRICAO_ASS, TFX.NOME_TFX, CVX.TITULO_CVX,
       CVX.DTA_INC_CVX,
       (select list(C.NOME_UTR, ',')
        from DOC_CORVEXA_TRAMITACAO A
        inner join DOC_CORVEXA_TRAMITE B on A.ID_FTR_FTO = B.ID_FTR
        left join PRC_UNIDADE_TRAMITACAO(A.ID_UTRPARA_FTO) C on 1 = 1
        where A.ID_FTR_FTO = (select first 1 D.ID_FTR
                              from DOC_CORVEXA_TRAMITE D
                              where D.ID_CVX_FTR = CVX.ID_CVX and D.TIPO_FTR not in (7, 8, 18)
                              order by D.ID_FTR desc)) as DESTINATARIO,
        DATATRAMITE_CVX, datediff(day, DATATRAMITE_CVX, current_date) DIAS_PARADO
from DOC_CORVEXA CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_TIPOCORVEXA TFX on TFX.ID_TFX = ASS.ID_TFX_ASS
inner join DOC_ORIGEM_CONTATO ORC on ORC.ID_ORC = CVX.ID_ORC_CVX
where exists(select 1
             from DOC_CORVEXA_TRAMITE FTR
             where FTR.ID_CVX_FTR = CVX.ID_CVX and
                   FTR.ID_DST_FTR <> 3) and
      CVX.ARQUIVADO_CVX = 'N'
!filters
order by DATATRAMITE_CVX

-- statement: 059
-- macro filters: and datediff(day, DATATRAMITE_CVX, current_date) >= :dias
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 060
-- macro filters: and exists(select 1 from DOC_CORVEXA_TRAMITACAO A left join PRC_UNIDADE_TRAMITACAO(A.ID_UTRPARA_FTO) C on 1 = 1 where A.ID_FTR_FTO = (select first 1 D.ID_FTR from DOC_CORVEXA_TRAMITE D where D.ID_CVX_FTR = CVX.ID_CVX order by D.ID_FTR desc) and C.TIPO_UTR = :TIPO_UTR and C.CODIGO_UTR = :CODIGO_UTR)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 061
select coalesce(PES.NOME_SOCIAL_PES, PES.NOME_PES) as NOME_PES, CTR.QTD_CTR, CTR.DTA_INC_CTR
from DOC_CIENTIFICOU_TRAMITE CTR
inner join DOC_CORVEXA_TRAMITE FTR on CTR.ID_FTR_CTR = FTR.ID_FTR
left join AUT_USUARIO USR on USR.ID_USR = CTR.ID_USR_CTR
left join DOC_PESSOA PES on PES.ID_PES = USR.ID_PES_USR

-- statement: 062
select CVX.NUMERO_CVX, CVX.ANO_CVX, ASS.DESCRICAO_ASS, TFX.DESCRICAO_TFX, CVX.TITULO_CVX, FTR.NUM_FTR, DTA_INC_CVX
from DOC_CORVEXA CVX
inner join DOC_CORVEXA_TRAMITE FTR on FTR.ID_CVX_FTR = CVX.ID_CVX
inner join DOC_ASSUNTO ASS on ASS.ID_ASS = CVX.ID_ASS_CVX
inner join DOC_TIPOCORVEXA TFX on TFX.ID_TFX = ASS.ID_TFX_ASS

-- statement: 063
select ous.id_ous, ous.id_usr_ous, ous.id_org_ous, ous.id_cgo_ous, org.nome_org, ous.data_expiracao_ous,
       coalesce(pes.nome_social_pes, pes.nome_pes) as nome_pes, cgo.descricao_cgo, usr.ativo_usr
  from doc_organograma_usuario ous
 inner join aut_usuario usr on usr.id_usr = ous.id_usr_ous
 inner join doc_pessoa pes on pes.id_pes = usr.id_pes_usr
 inner join doc_cargo cgo on cgo.id_cgo = ous.id_cgo_ous
 inner join doc_organograma org on org.id_org = ous.id_org_ous
!filters

-- statement: 064
select log.id_log, log.data_log, log.hora_log, log.usuario_log, log.acao_log, log.tabela_log
  from doc_log log
!filters

-- statement: 065
select cvx.id_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.titulo_cvx, ass.descricao_ass, tfx.nome_tfx, cvx.dta_inc_cvx,
       (select list(c.nome_utr, ',')
          from doc_corvexa_tramitacao a
         inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
         left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
         where a.id_ftr_fto = (select first 1 d.id_ftr
                                 from doc_corvexa_tramite d
                                where d.id_cvx_ftr = cvx.id_cvx
                                order by d.id_ftr desc)) as destinatario
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 where exists(select 1
                from doc_corvexa_tramite ftr
               inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr
               inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto
               where ftr.tipo_ftr = 7
                 and ftr.disponivelass_ftr = 1
                 and ftr.id_cvx_ftr = cvx.id_cvx
                 !filtro_usuario
                 !filtro_organograma)

-- statement: 066
select ftr.id_ftr, ftr.id_cvx_ftr, ftr.texto_ftr, utr.id_usr_utr, utrde.nome_utr, fta.arquivo_fta, ftr.num_ftr
  from doc_corvexa_tramite ftr
 inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr
 inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto
 inner join prc_unidade_tramitacao(fto.id_utrde_fto) utrde on 1 = 1
 inner join doc_corvexa_tramite_arquivo fta on fta.id_arq_fta = ftr.id_arq_ftr
 where ftr.id_cvx_ftr = :id_cvx
   and ftr.tipo_ftr = 7
   and ftr.disponivelass_ftr = 1
   !filtro_usuario

-- statement: 067
insert into aut_notificacoes (id_usr_ntu, descricao_ntu, statusprocessamento_ntu, statusnotificacao_ntu, tipo_ntu) values (:id_usr_ntu, :descricao_ntu, 0, 0, 0)

-- statement: 068
select count(cvx.id_cvx) as quantidade,
       case
         when coalesce(ass.idsup_ass, 0) > 0 then a.descricao_ass || ' - ' || ass.descricao_ass
         else ass.descricao_ass
       end as descricao_ass
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 left join doc_assunto a on a.id_ass = ass.idsup_ass
 where cvx.avaliado_cvx = 2
 !filters
 group by 2
 order by 1 desc

-- statement: 069
select avg(cvx.avaliacao_cvx) as media,
       case
         when coalesce(ass.idsup_ass, 0) > 0 then a.descricao_ass || ' - ' || ass.descricao_ass
         else ass.descricao_ass
       end as descricao_ass
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 left join doc_assunto a on a.id_ass = ass.idsup_ass
 where cvx.avaliado_cvx = 2
 !filters
 group by 2
 order by 1 desc

-- statement: 070
select ass.id_ass,
       case
         when coalesce(ass.idsup_ass, 0) > 0 then a.descricao_ass || ' - ' || ass.descricao_ass
         else ass.descricao_ass
       end as descricao_ass
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 left join doc_assunto a on a.id_ass = ass.idsup_ass
 where cvx.avaliado_cvx = 2
 !filters
 group by 1, 2
 order by 2

-- statement: 071
select frq.questao_frq, ass.id_ass
  from doc_corvexa_resposta_questao frq
 inner join doc_corvexa cvx on cvx.id_cvx = frq.id_cvx_frq
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 where cvx.avaliado_cvx = 2
   and frq.tipo_frq = 0
   and coalesce(frq.resposta_frq, '') <> ''
   and ass.id_ass = :id_ass
 !filters
 group by ass.descricao_ass, frq.questao_frq, ass.id_ass
 order by ass.descricao_ass, frq.questao_frq, ass.id_ass

-- statement: 072
select frq.questao_frq, frq.resposta_frq, ass.id_ass, count(frq.id_frq) as quantidade
  from doc_corvexa_resposta_questao frq
 inner join doc_corvexa cvx on cvx.id_cvx = frq.id_cvx_frq
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 where cvx.avaliado_cvx = 2
   and frq.tipo_frq = 0
   and coalesce(frq.resposta_frq, '') <> ''
   and frq.questao_frq = :questao_frq
   and ass.id_ass = :id_ass
 !filters
 group by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass
 order by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass

-- statement: 073
select frq.questao_frq, ass.id_ass
  from doc_corvexa_resposta_questao frq
 inner join doc_corvexa cvx on cvx.id_cvx = frq.id_cvx_frq
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 where cvx.avaliado_cvx = 2
   and frq.tipo_frq = 1
   and coalesce(frq.resposta_frq, '') <> ''
   and ass.id_ass = :id_ass
 !filters
 group by ass.descricao_ass, frq.questao_frq, ass.id_ass
 order by ass.descricao_ass, frq.questao_frq, ass.id_ass

-- statement: 074
select frq.questao_frq, frq.resposta_frq, ass.id_ass, frq.dta_inc_frq
  from doc_corvexa_resposta_questao frq
 inner join doc_corvexa cvx on cvx.id_cvx = frq.id_cvx_frq
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 where cvx.avaliado_cvx = 2
   and frq.tipo_frq = 1
   and coalesce(frq.resposta_frq, '') <> ''
   and frq.questao_frq = :questao_frq
   and ass.id_ass = :id_ass
 !filters
 group by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass, frq.dta_inc_frq
 order by ass.descricao_ass, frq.questao_frq, frq.resposta_frq, ass.id_ass, frq.dta_inc_frq

-- statement: 075
select count(CAN.ID_CAN) as QUANTIDADE, CAR.NOME_CAR
from DOC_CARTASERVICO_NOTA CAN
inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CAN.ID_CAR_CAN
!filters
group by 2
order by 1 desc

-- statement: 076
select avg(CAN.NOTA_CAN) as MEDIA, CAR.NOME_CAR
from DOC_CARTASERVICO_NOTA CAN
inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CAN.ID_CAR_CAN
!filters
group by 2
order by 1 desc

-- statement: 077
select CAR.ID_CAR, CAR.NOME_CAR
from DOC_CARTASERVICO CAR
inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN
where exists(select 1
             from DOC_CARTASERVICO_RESPOSTA A
             where A.ID_CAR_CRQ = CAR.ID_CAR)
!filters
group by 1, 2
order by 2

-- statement: 078
select CRQ.QUESTAO_CRQ, CAR.ID_CAR
from DOC_CARTASERVICO_RESPOSTA CRQ
inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ
inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN
where CRQ.TIPO_CRQ = 0 and
      coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and
      CRQ.ID_CAR_CRQ = :ID_CAR
!filters
group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR
order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR

-- statement: 079
select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, count(CRQ.ID_CRQ) as QUANTIDADE
from DOC_CARTASERVICO_RESPOSTA CRQ
inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ
inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN
where CRQ.TIPO_CRQ = 0 and
      coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and
      CRQ.QUESTAO_CRQ = :QUESTAO_CRQ and
      CRQ.ID_CAR_CRQ = :ID_CAR
!filters
group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR
order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR

-- statement: 080
select CRQ.QUESTAO_CRQ, CAR.ID_CAR
from DOC_CARTASERVICO_RESPOSTA CRQ
inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ
inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN
where CRQ.TIPO_CRQ = 1 and
      coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and
      CRQ.ID_CAR_CRQ = :ID_CAR
!filters
group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR
order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CAR.ID_CAR

-- statement: 081
select CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ
from DOC_CARTASERVICO_RESPOSTA CRQ
inner join DOC_CARTASERVICO CAR on CAR.ID_CAR = CRQ.ID_CAR_CRQ
inner join DOC_CARTASERVICO_NOTA CAN on CAR.ID_CAR = CAN.ID_CAR_CAN
where CRQ.TIPO_CRQ = 1 and
      coalesce(CRQ.RESPOSTA_CRQ, '') <> '' and
      CRQ.QUESTAO_CRQ = :QUESTAO_CRQ and
      CRQ.ID_CAR_CRQ = :ID_CAR
!filters
group by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ
order by CAR.NOME_CAR, CRQ.QUESTAO_CRQ, CRQ.RESPOSTA_CRQ, CAR.ID_CAR, CRQ.DTA_INC_CRQ

-- statement: 082
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 083
-- macro filters: and exists (select 1 from doc_corvexa_tramite t where t.id_cvx_ftr = cvx.id_cvx and t.id_arq_ftr in ( 1))
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 084
-- macro filters: and not exists(select 1 from doc_corvexa_tramite a inner join doc_cientificou_tramite b on b.id_ftr_ctr = a.id_ftr where b.id_usr_ctr = :usuario and b.qtd_ctr > 0 and a.id_cvx_ftr = cvx.id_cvx)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 085
-- macro filters: and exists(select 1 from doc_corvexa_tramite a inner join doc_cientificou_tramite b on b.id_ftr_ctr = a.id_ftr where b.id_usr_ctr = :usuario and b.qtd_ctr > 0 and a.id_cvx_ftr = cvx.id_cvx)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 086
-- macro filters: and exists(select 1 from doc_corvexa_favorito f where f.id_cvx_fif = cvx.id_cvx and f.id_usr_fif = :usuario)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 087
-- macro filters: and exists(select 1 from doc_corvexa_roteiro where id_cvx_fro = id_cvx and cast(dataprazo_fro as date) = :deadline)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 088
-- macro filters: and lower(coalesce(bai.nome_bai, enr.nome_bai_enr)) like lower(:nome_bai)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 089
-- macro filters: and lower(coalesce(log.nome_log, enr.nome_log_enr)) like lower(:nome_log)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 090
-- macro filters: and datediff(day from coalesce(frl.dataprazo_fru, current_timestamp) to current_timestamp) >= :days_busy
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 091
-- macro filters: and exists(select 1 from doc_corvexa_tramite ft inner join doc_corvexa_tramitacao fo on fo.id_ftr_fto = ft.id_ftr inner join doc_unidade_tramitacao utde on utde.id_utr = fo.id_utrde_fto inner join doc_unidade_tramitacao utpara on utpara.id_utr = fo.id_utrpara_fto left join aut_usuario usde on usde.id_usr = utde.id_usr_utr left join aut_usuario uspara on uspara.id_usr = utpara.id_usr_utr left join doc_pessoa pede on pede.id_pes = usde.id_pes_usr left join doc_pessoa pepara on pepara.id_pes = uspara.id_pes_usr left join doc_organograma orde on orde.id_org = utde.id_org_utr left join doc_organograma orpara on orpara.id_org = utpara.id_org_utr where ft.id_cvx_ftr = cvx.id_cvx and (pede.nome_pes like :from or orde.nome_org like :from) and (pepara.nome_pes like :to or orpara.nome_org like :to) and ft.tipo_ftr not in (7, 8) )
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 092
-- macro filters: and exists(select 1 from doc_corvexa_remetentes fr inner join doc_unidade_tramitacao ut on ut.id_utr = fr.id_utr_fre left join aut_usuario us on us.id_usr = ut.id_usr_utr left join doc_pessoa pe on pe.id_pes = us.id_pes_usr left join doc_organograma o on o.id_org = ut.id_org_utr where fr.id_cvx_fre = cvx.id_cvx and (pe.nome_pes like :from or o.nome_org like :from) )
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 093
-- macro filters: and exists(select 1 from doc_corvexa_destinatarios fd inner join doc_unidade_tramitacao ut on ut.id_utr = fd.id_utr_fde left join aut_usuario us on us.id_usr = ut.id_usr_utr left join doc_pessoa pe on pe.id_pes = us.id_pes_usr left join doc_organograma o on o.id_org = ut.id_org_utr where fd.id_cvx_fde = cvx.id_cvx and (pe.nome_pes like :to or o.nome_org like :to))
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 094
-- macro filters: and exists(select 1 from doc_corvexa_tramite t where t.id_cvx_ftr = cvx.id_cvx and t.texto_ftr like :content)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 095
-- macro filters: and exists(select 1 from doc_corvexa_marcador m where m.id_cvx_dfm = cvx.id_cvx and m.id_mar_dfm in (1))
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 096
-- macro filters: and exists(select 1 from doc_corvexa_interessado fin inner join doc_corvexa_tramite ftr on ftr.id_ftr = fin.id_ftr_fin inner join aut_usuario a on a.id_usr = fin.id_usr_fin where ftr.id_cvx_ftr = cvx.id_cvx and a.id_pes_usr = :interested)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 097
-- macro filters: and exists(select 1 from doc_pastas pas inner join doc_caixas cai on cai.id_pas_cai = pas.id_pas inner join doc_corvexa_tramite ftr on ftr.id_ftr = cai.id_ftr_cai and ftr.id_cvx_ftr = cvx.id_cvx where pas.id_pas = :pasta)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 098
-- macro filters: and exists(select 1 from doc_corvexa_destinatarios fd inner join doc_unidade_tramitacao ut on ut.id_utr = fd.id_utr_fde inner join aut_usuario us on us.id_usr = ut.id_usr_utr inner join doc_pessoa pe on pe.id_pes = us.id_pes_usr where fd.id_cvx_fde = cvx.id_cvx and pe.documento_pes = :documento_destinatario)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 099
-- macro filters: and exists(select 1 from doc_corvexa_remetentes fr inner join doc_unidade_tramitacao ut on ut.id_utr = fr.id_utr_fre inner join aut_usuario us on us.id_usr = ut.id_usr_utr inner join doc_pessoa pe on pe.id_pes = us.id_pes_usr where fr.id_cvx_fre = cvx.id_cvx and pe.documento_pes = :documento_remetente )
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 100
-- macro filters: and exists(select 1 from doc_corvexa_tramite a where a.id_cvx_ftr = cvx.id_cvx and a.id_dst_ftr = :status_tramite)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 101
-- macro filters: and exists(select 1 from doc_corvexa_tramite a inner join doc_corvexa_tramitacao b on b.id_ftr_fto = a.id_ftr inner join doc_unidade_tramitacao c on c.id_utr = b.id_utrde_fto inner join aut_usuario d on d.id_usr = c.id_usr_utr where a.id_cvx_ftr = cvx.id_cvx and a.num_ftr = 1 and d.id_orgsetor_usr = :id_setor)
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 102
-- macro filters: and exists(select 1 from doc_pastas pas inner join doc_caixas cai on cai.id_pas_cai = pas.id_pas inner join doc_corvexa_tramite ftr on ftr.id_ftr = cai.id_ftr_cai and ftr.id_cvx_ftr = cvx.id_cvx where pas.id_pas in (select pas.id_pas from doc_pastas pas inner join doc_unidade_tramitacao utr on pas.id_utr_pas = utr.id_utr where utr.id_usr_utr = :usuario or (utr.id_org_utr in (select a.id_org from doc_organograma a inner join doc_organograma_usuario b on a.id_org = b.id_org_ous where b.id_usr_ous = :usuario))))
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 103
-- macro assunto: inner join prc_assuntos_listafilho(:id_ass) asf on asf.id_ass = cvx.id_ass_cvx
select cvx.id_cvx, cvx.id_arq_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.id_enr_cvx,
   cvx.datatramite_cvx, cvx.temanexo_cvx, cvx.qtdtramite_cvx, cvx.id_orc_cvx, ass.descricao_ass, cvx.titulo_cvx,
   tfx.nome_tfx, cvx.codigo_acesso_cvx, cvx.arquivado_cvx, cvx.avaliacao_cvx, cvx.id_mot_cvx, mot.descricao_mot,
   orc.descricao_orc, frl.dataprazo_fru as prazo_tramite, cvx.id_ass_cvx, cvx.login_inc_cvx,
   case
     when (cvx.aberto_anonimo_cvx = 'S') then 'ANÔNIMO'
     else rem.nome_utr
   end as remetente,
   cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.bloqueado_cvx, cvx.codigo_acesso_curto_cvx, ass.tipocontrole_ass,
   mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
   (select max(fro.dataprazo_fro)
      from doc_corvexa_roteiro fro
     where fro.id_cvx_fro = cvx.id_cvx) as prazo_corvexa, cvx.dta_inc_cvx,
   (select list(distinct
             case
                when (cvx.aberto_anonimo_cvx = 'S' and c.id_utr = cvx.id_utrde_cvx) then 'ANÔNIMO'
                else c.nome_utr || coalesce(' (' || p.descricao_pas || ')', '')
             end, ', ')
      from doc_corvexa_tramitacao a
     inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
     inner join doc_pastas p on p.id_utr_pas = a.id_utrpara_fto
     inner join doc_caixas x on x.id_ftr_cai = b.id_ftr and x.id_pas_cai = p.id_pas
     left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
     where a.id_ftr_fto = (select first 1 d.id_ftr
                            from doc_corvexa_tramite d
                            where d.id_cvx_ftr = cvx.id_cvx
                              and d.tipo_ftr not in (7, 8, 18)
                            order by d.id_ftr desc)) as destinatario,
   (select first 1 tre.id_tre
      from doc_tramite_requisito tre
     inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
     where id_cvx_ftr = cvx.id_cvx
       and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
  left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
  left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
  left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
  left join doc_endereco enr on enr.id_enr = cvx.id_enr_cvx
  left join doc_bairro bai on bai.id_bai = enr.id_bai_enr
  left join doc_logradouro log on log.id_log = enr.id_log_enr
  left join (select distinct fro.id_cvx_fro, fru.dataprazo_fru
               from doc_corvexa_roteirolog frl
              inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
              inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
              where fro.status_fro = 1
                and frl.datadespacho_frl is null
                and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null
 !ocr
 !filters
 !sort

-- statement: 104
select id_arq_ftr from doc_corvexa_tramite where id_cvx_ftr = :id_cvx_ftr and id_arq_ftr in ( 1)

-- statement: 105
select cvx.id_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.sigiloso_cvx, cvx.status_cvx, cvx.datatramite_cvx, cvx.temanexo_cvx,
       cvx.qtdtramite_cvx, cvx.id_orc_cvx, cvx.id_ass_cvx, cvx.id_arq_cvx, cvx.login_inc_cvx, cvx.dta_inc_cvx,
       cvx.login_alt_cvx, cvx.dta_alt_cvx, cvx.codigo_acesso_cvx, ass.descricao_ass, tfx.nome_tfx, cvx.titulo_cvx,
       cvx.avaliacao_cvx, cvx.arquivado_cvx, cvx.id_mot_cvx, mot.descricao_mot, cvx.id_enr_cvx, ass.tipocontrole_ass,
       cvx.codigo_acesso_curto_cvx, cvx.bloqueado_cvx, frl.dataprazo_fru as prazo_tramite, orc.descricao_orc,
       mot.tipo_mot, dst.tipo_dst, dst.descricao_dst, dst.css_icone_dst, dst.cor_dst, dst.cor_fonte_dst,
       rem.nome_utr as remetente,
       (select list(c.nome_utr, ',')
          from doc_corvexa_tramitacao a
         inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
         left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
         where a.id_ftr_fto = (select first 1 d.id_ftr
                                 from doc_corvexa_tramite d
                                where d.id_cvx_ftr = cvx.id_cvx
                                  and d.tipo_ftr not in (7, 8, 18)
                                order by d.id_ftr desc)) as destinatario,
       (select first 1 tre.id_tre
          from doc_tramite_requisito tre
         inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
         where id_cvx_ftr = cvx.id_cvx
           and tre.tiporequisito_tre = 1) as id_tre
  from doc_corvexa cvx
 !assunto
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 inner join doc_origem_contato orc on orc.id_orc = cvx.id_orc_cvx
 left join doc_motivo mot on mot.id_mot = cvx.id_mot_cvx
 left join doc_status_tramite dst on dst.id_dst = cvx.id_dst_cvx
 left join prc_unidade_tramitacao(cvx.id_utrde_cvx) rem on 1 = 1
 left join(select distinct fro.id_cvx_fro, fru.dataprazo_fru
             from doc_corvexa_roteirolog frl
            inner join doc_corvexa_roteirounidade fru on fru.id_fru = frl.id_fru_frl
            inner join doc_corvexa_roteiro fro on fro.id_fro = fru.id_fro_fru
            where fro.status_fro = 1
              and frl.datadespacho_frl is null
              and fru.dataprazo_fru is not null) frl on id_cvx_fro = cvx.id_cvx
 where cvx.id_cvx is not null   
 !filters
 !sort

-- statement: 106
select rer.id_rer, ftr.id_cvx_ftr, tre.descricao_tre, rer.resposta_rer, rer.justificativa_rer
  from doc_requisito_resposta rer
 inner join doc_tramite_requisito tre on tre.id_tre = rer.id_tre_rer
 inner join doc_corvexa_tramite ftr on ftr.id_ftr = tre.id_ftr_tre
 where ftr.id_cvx_ftr = :id_cvx

-- statement: 107
-- macro filtro_organograma: and exists(select 1 from doc_organograma_usuario ous where ous.id_usr_ous = utr.id_usr_utr and ous.id_org_ous = :id_org_ous)
select cvx.id_cvx, cvx.numero_cvx, cvx.ano_cvx, cvx.titulo_cvx, ass.descricao_ass, tfx.nome_tfx, cvx.dta_inc_cvx,
       (select list(c.nome_utr, ',')
          from doc_corvexa_tramitacao a
         inner join doc_corvexa_tramite b on a.id_ftr_fto = b.id_ftr
         left join prc_unidade_tramitacao(a.id_utrpara_fto) c on 1 = 1
         where a.id_ftr_fto = (select first 1 d.id_ftr
                                 from doc_corvexa_tramite d
                                where d.id_cvx_ftr = cvx.id_cvx
                                order by d.id_ftr desc)) as destinatario
  from doc_corvexa cvx
 inner join doc_assunto ass on ass.id_ass = cvx.id_ass_cvx
 inner join doc_tipocorvexa tfx on tfx.id_tfx = ass.id_tfx_ass
 where exists(select 1
                from doc_corvexa_tramite ftr
               inner join doc_corvexa_tramitacao fto on fto.id_ftr_fto = ftr.id_ftr
               inner join doc_unidade_tramitacao utr on utr.id_utr = fto.id_utrpara_fto
               where ftr.tipo_ftr = 7
                 and ftr.disponivelass_ftr = 1
                 and ftr.id_cvx_ftr = cvx.id_cvx
                 !filtro_usuario
                 !filtro_organograma)


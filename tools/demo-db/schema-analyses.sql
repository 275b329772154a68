-- The department analyses filter the procedure's rows with the same process
-- filters as the other analyses (alias CVX), so the procedure returns the
-- process columns those filters name. A department whose name is empty in
-- the organisation chart comes out without a name; "Não configurado" stands
-- only for a subject without a department.
set term ^ ;

create or alter procedure PRC_CORVEXA_ORGANOGRAMA
returns (ID_CVX bigint, ID_ASS_CVX integer, ARQUIVADO_CVX char(1), DESCRICAO_ORC varchar(100),
         NOME_ORG varchar(100), ABERTO integer, EM_MOVIMENTO integer, ENCERRADO integer,
         NUMERO_CVX integer, ANO_CVX integer, DTA_INC_CVX timestamp, ID_ORC_CVX integer,
         ID_UTRDE_CVX integer, ID_SETOR integer, TITULO_CVX varchar(512),
         DATA_CVX date, STATUS_CVX smallint, SIGILOSO_CVX char(1), ID_MOT_CVX integer,
         ID_DST_CVX integer, ID_ENR_CVX bigint, DATATRAMITE_CVX timestamp, AVALIADO_CVX smallint)
as
declare variable MOVED integer;
begin
  for select cvx.ID_CVX, cvx.ID_ASS_CVX, cvx.ARQUIVADO_CVX, orc.DESCRICAO_ORC,
             iif(org.ID_ORG is null, 'Não configurado', org.NOME_ORG),
             cvx.NUMERO_CVX, cvx.ANO_CVX, cvx.DTA_INC_CVX, cvx.ID_ORC_CVX, cvx.ID_UTRDE_CVX,
             cvx.ID_SETOR, cvx.TITULO_CVX, cvx.DATA_CVX, cvx.STATUS_CVX, cvx.SIGILOSO_CVX,
             cvx.ID_MOT_CVX, cvx.ID_DST_CVX, cvx.ID_ENR_CVX, cvx.DATATRAMITE_CVX, cvx.AVALIADO_CVX,
             iif(exists(select 1
                          from DOC_CORVEXA_TRAMITACAO a
                         inner join DOC_CORVEXA_TRAMITE b on a.ID_FTR_FTO = b.ID_FTR
                         where a.ID_UTRDE_FTO <> cvx.ID_UTRDE_CVX and b.ID_CVX_FTR = cvx.ID_CVX), 1, 0)
        from DOC_CORVEXA cvx
        inner join DOC_ASSUNTO ass on ass.ID_ASS = cvx.ID_ASS_CVX
        left join DOC_ORGANOGRAMA org on org.ID_ORG = ass.ID_ORG_ASS
        left join DOC_ORIGEM_CONTATO orc on orc.ID_ORC = cvx.ID_ORC_CVX
        into :ID_CVX, :ID_ASS_CVX, :ARQUIVADO_CVX, :DESCRICAO_ORC, :NOME_ORG, :NUMERO_CVX, :ANO_CVX,
             :DTA_INC_CVX, :ID_ORC_CVX, :ID_UTRDE_CVX, :ID_SETOR, :TITULO_CVX, :DATA_CVX, :STATUS_CVX,
             :SIGILOSO_CVX, :ID_MOT_CVX, :ID_DST_CVX, :ID_ENR_CVX, :DATATRAMITE_CVX, :AVALIADO_CVX, :MOVED
  do
  begin
    ENCERRADO = iif(ARQUIVADO_CVX = 'S', 1, 0);
    EM_MOVIMENTO = iif(ENCERRADO = 0 and MOVED = 1, 1, 0);
    ABERTO = iif(ENCERRADO = 0 and MOVED = 0, 1, 0);
    suspend;
  end
end^

set term ; ^

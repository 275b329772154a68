-- Skews a generated database for the comparison of the reports' statements
-- (SetBasedStatementsTest.cpp): the cases a grouped pass could get wrong.
-- Each statement commits on its own.
-- Half of the processes under one subject.
update DOC_CORVEXA set ID_ASS_CVX = 2 where mod(ID_CVX, 10) < 5;
-- Subjects without a parent, a parent whose description is empty, and two
-- subjects of one parent with the same description.
update DOC_ASSUNTO set IDSUP_ASS = null where ID_ASS in (15, 16);
update DOC_ASSUNTO set DESCRICAO_ASS = '' where ID_ASS = 19;
update DOC_ASSUNTO set DESCRICAO_ASS = 'Vaga em creche' where ID_ASS = 12;
-- A department without a name, and subjects without a department.
update DOC_ORGANOGRAMA set NOME_ORG = null where ID_ORG = 3;
update DOC_ASSUNTO set ID_ORG_ASS = null where ID_ASS in (24, 25);
-- Processes whose archived flag is null, and processes without any dispatch.
update DOC_CORVEXA set ARQUIVADO_CVX = null where mod(ID_CVX, 53) = 0;
delete from DOC_CORVEXA_TRAMITACAO
 where ID_FTR_FTO in (select ID_FTR from DOC_CORVEXA_TRAMITE where mod(ID_CVX_FTR, 9) = 0);
-- Empty and repeated charter answers.
update DOC_CARTASERVICO_RESPOSTA set RESPOSTA_CRQ = '' where mod(ID_CRQ, 13) = 0;
update DOC_CARTASERVICO_RESPOSTA set DTA_INC_CRQ = timestamp '2024-05-02 10:00:00', RESPOSTA_CRQ = 'Sim'
 where mod(ID_CRQ, 17) = 0;
-- The neighbourhood stays without a name when the address has none (no
-- address, or neither a neighbourhood record nor a text).
set term ^ ;
create or alter procedure PRC_CORVEXA_BAIRRO
returns (ID_CVX bigint, ID_ASS_CVX integer, NOME_BAIRRO varchar(100),
         ABERTO integer, EM_MOVIMENTO integer, ENCERRADO integer,
         NUMERO_CVX integer, ANO_CVX integer, DTA_INC_CVX timestamp, ARQUIVADO_CVX char(1),
         ID_ORC_CVX integer, ID_UTRDE_CVX integer, ID_SETOR integer, TITULO_CVX varchar(512))
as
declare variable MOVED integer;
begin
  for select cvx.ID_CVX, cvx.ID_ASS_CVX, coalesce(bai.NOME_BAI, nullif(trim(enr.NOME_BAI_ENR), '')),
             cvx.NUMERO_CVX, cvx.ANO_CVX, cvx.DTA_INC_CVX, cvx.ARQUIVADO_CVX, cvx.ID_ORC_CVX,
             cvx.ID_UTRDE_CVX, cvx.ID_SETOR, cvx.TITULO_CVX,
             iif(exists(select 1
                          from DOC_CORVEXA_TRAMITACAO a
                         inner join DOC_CORVEXA_TRAMITE b on a.ID_FTR_FTO = b.ID_FTR
                         where a.ID_UTRDE_FTO <> cvx.ID_UTRDE_CVX and b.ID_CVX_FTR = cvx.ID_CVX), 1, 0)
        from DOC_CORVEXA cvx
        left join DOC_ENDERECO enr on enr.ID_ENR = cvx.ID_ENR_CVX
        left join DOC_BAIRRO bai on bai.ID_BAI = enr.ID_BAI_ENR
        into :ID_CVX, :ID_ASS_CVX, :NOME_BAIRRO, :NUMERO_CVX, :ANO_CVX, :DTA_INC_CVX, :ARQUIVADO_CVX,
             :ID_ORC_CVX, :ID_UTRDE_CVX, :ID_SETOR, :TITULO_CVX, :MOVED
  do
  begin
    ENCERRADO = iif(ARQUIVADO_CVX = 'S', 1, 0);
    EM_MOVIMENTO = iif(ENCERRADO = 0 and MOVED = 1, 1, 0);
    ABERTO = iif(ENCERRADO = 0 and MOVED = 0, 1, 0);
    suspend;
  end
end^
set term ; ^

-- Test and demo schema of the product database: the tables, columns and
-- selectable procedures that the reporting service reads and writes, with the
-- product's domains (the filter builder's type look-up reads the domain names).
-- Statements end with ";" except inside SET TERM blocks.

create domain INTER as integer;
create domain SINT as smallint;
create domain BINT as bigint;
create domain NRO as numeric(18,2);
create domain DATA as date;
create domain HORA as time;
create domain DATAHORA as timestamp;
create domain DATAHORAINCLUSAO as timestamp;
create domain DTA_INC as timestamp;
create domain CH1 as char(1);
create domain CH2 as char(2);
create domain VC1 as varchar(1);
create domain VC6 as varchar(6);
create domain VC10 as varchar(10);
create domain VC20 as varchar(20);
create domain VC30 as varchar(30);
create domain VC70 as varchar(70);
create domain VC100 as varchar(100);
create domain VC150 as varchar(150);
create domain VC255 as varchar(255);
create domain VC512 as varchar(512);
create domain VC1000 as varchar(1000);
create domain MEMO as blob sub_type text;
create domain BINARIO as blob sub_type binary;

-- Places and people -----------------------------------------------------------

create table DOC_ESTADO (
  ID_EST INTER not null primary key,
  NOME_EST VC100,
  SIGLA_EST CH2
);

create table DOC_MUNICIPIO (
  ID_MUN INTER not null primary key,
  NOME_MUN VC100,
  ID_EST_MUN INTER references DOC_ESTADO
);

create table DOC_BAIRRO (
  ID_BAI INTER not null primary key,
  NOME_BAI VC100
);

create table DOC_TIPOLOGRADOURO (
  ID_TLO INTER not null primary key,
  NOME_TLO VC70
);

create table DOC_LOGRADOURO (
  ID_LOG INTER not null primary key,
  NOME_LOG VC100,
  ID_TLO_LOG INTER references DOC_TIPOLOGRADOURO
);

create table DOC_ENDERECO (
  ID_ENR BINT not null primary key,
  ID_MUN_ENR INTER references DOC_MUNICIPIO,
  ID_BAI_ENR INTER references DOC_BAIRRO,
  ID_LOG_ENR INTER references DOC_LOGRADOURO,
  NUMERO_ENR VC10,
  COMPLEMENTO_ENR VC100,
  CEP_ENR VC10,
  NOME_BAI_ENR VC100,
  NOME_LOG_ENR VC100
);

create table DOC_PESSOA (
  ID_PES BINT not null primary key,
  NOME_PES VC150,
  NOME_SOCIAL_PES VC150,
  DOCUMENTO_PES VC20,
  TIPO_PES SINT
);

create table DOC_TIPO_CONTATO (
  ID_TCO INTER not null primary key,
  DESCRICAO_TCO VC100,
  TIPO_TCO SINT
);

create table DOC_PESSOA_CONTATO (
  ID_PCO INTER not null primary key,
  ID_PES_PCO BINT references DOC_PESSOA,
  ID_TCO_PCO INTER references DOC_TIPO_CONTATO,
  CONTATO_PCO VC100
);

create table DOC_PESSOA_ENDERECO (
  ID_PEN INTER not null primary key,
  ID_PES_PEN BINT references DOC_PESSOA,
  ID_ENR_PEN BINT references DOC_ENDERECO,
  TIPO_PEN SINT
);

create table DOC_EMPRESA (
  ID_EMP INTER not null primary key,
  ID_PES_EMP BINT references DOC_PESSOA
);

-- Organisation, users and routing units -----------------------------------------

create table DOC_ORGANOGRAMA (
  ID_ORG INTER not null primary key,
  NOME_ORG VC100,
  NOMEABREV_ORG VC30
);

create table DOC_CARGO (
  ID_CGO INTER not null primary key,
  DESCRICAO_CGO VC70
);

create table AUT_USUARIO (
  ID_USR INTER not null primary key,
  ID_PES_USR BINT references DOC_PESSOA,
  TIPO_USR SINT,
  ATIVO_USR CH1,
  ID_ORGSETOR_USR INTER
);

create table DOC_ORGANOGRAMA_USUARIO (
  ID_OUS INTER not null primary key,
  ID_USR_OUS INTER not null references AUT_USUARIO,
  ID_ORG_OUS INTER not null references DOC_ORGANOGRAMA,
  ID_CGO_OUS INTER not null references DOC_CARGO,
  DATA_EXPIRACAO_OUS DATAHORA
);

create table DOC_UNIDADE_TRAMITACAO (
  ID_UTR INTER not null primary key,
  ID_USR_UTR INTER references AUT_USUARIO,
  ID_ORG_UTR INTER references DOC_ORGANOGRAMA,
  NOME_UTR VC255,
  TIPO_UTR SINT,
  CODIGO_UTR INTER
);

create table DOC_PASTAS (
  ID_PAS INTER not null primary key,
  ID_UTR_PAS INTER references DOC_UNIDADE_TRAMITACAO,
  DESCRICAO_PAS VC100
);

-- Catalogues -----------------------------------------------------------------------

create table DOC_TIPOCORVEXA (
  ID_TFX INTER not null primary key,
  NOME_TFX VC100,
  DESCRICAO_TFX VC512
);

create table DOC_ASSUNTO (
  ID_ASS INTER not null primary key,
  DESCRICAO_ASS VC100,
  IDSUP_ASS INTER references DOC_ASSUNTO,
  GRUPO_ASS CH1,
  ID_TFX_ASS INTER references DOC_TIPOCORVEXA,
  ID_ORG_ASS INTER references DOC_ORGANOGRAMA,
  TIPOCONTROLE_ASS SINT
);

create table DOC_ORIGEM_CONTATO (
  ID_ORC INTER not null primary key,
  DESCRICAO_ORC VC100
);

create table DOC_MOTIVO (
  ID_MOT INTER not null primary key,
  DESCRICAO_MOT VC100,
  TIPO_MOT SINT
);

create table DOC_STATUS_TRAMITE (
  ID_DST INTER not null primary key,
  TIPO_DST INTER,
  DESCRICAO_DST VC100,
  CSS_ICONE_DST VC100,
  COR_DST VC10,
  COR_FONTE_DST VC10
);

-- Processes, steps and dispatches ------------------------------------------------

create table DOC_CORVEXA (
  ID_CVX BINT not null primary key,
  ID_ARQ_CVX BINT,
  NUMERO_CVX INTER,
  ANO_CVX INTER,
  SIGILOSO_CVX CH1 not null,
  STATUS_CVX SINT not null,
  DATATRAMITE_CVX DATAHORA,
  TEMANEXO_CVX VC1,
  QTDTRAMITE_CVX INTER,
  ID_ORC_CVX INTER references DOC_ORIGEM_CONTATO,
  ID_ASS_CVX INTER not null references DOC_ASSUNTO,
  TITULO_CVX VC512,
  CODIGO_ACESSO_CVX VC20,
  CODIGO_ACESSO_CURTO_CVX VC6,
  ARQUIVADO_CVX CH1,
  AVALIACAO_CVX SINT,
  AVALIADO_CVX SINT,
  ID_MOT_CVX INTER references DOC_MOTIVO,
  ID_ENR_CVX BINT references DOC_ENDERECO,
  ID_UTRDE_CVX INTER references DOC_UNIDADE_TRAMITACAO,
  ID_DST_CVX INTER references DOC_STATUS_TRAMITE,
  ID_SETOR INTER,
  DATA_CVX DATA,
  ABERTO_ANONIMO_CVX CH1,
  BLOQUEADO_CVX VC1,
  LOGIN_INC_CVX VC30,
  DTA_INC_CVX DTA_INC,
  LOGIN_ALT_CVX VC30,
  DTA_ALT_CVX DATAHORA
);

create table DOC_CORVEXA_TRAMITE (
  ID_FTR BINT not null primary key,
  ID_CVX_FTR BINT not null references DOC_CORVEXA,
  NUM_FTR INTER,
  TIPO_FTR SINT,
  ID_MOT_FTR INTER references DOC_MOTIVO,
  ID_DST_FTR INTER references DOC_STATUS_TRAMITE,
  ID_ORG_FTR INTER,
  TEXTO_FTR MEMO,
  DISPONIVELASS_FTR SINT,
  ID_ARQ_FTR BINT,
  DTA_INC_FTR DTA_INC
);

create table DOC_CORVEXA_TRAMITACAO (
  ID_FTO BINT not null primary key,
  ID_FTR_FTO BINT not null references DOC_CORVEXA_TRAMITE,
  ID_UTRDE_FTO INTER references DOC_UNIDADE_TRAMITACAO,
  ID_UTRPARA_FTO INTER references DOC_UNIDADE_TRAMITACAO
);

create table DOC_CORVEXA_TRAMITE_ARQUIVO (
  ID_FTA BINT not null primary key,
  ID_ARQ_FTA BINT,
  ARQUIVO_FTA VC255
);

create table DOC_CAIXAS (
  ID_CAI BINT not null primary key,
  ID_FTR_CAI BINT references DOC_CORVEXA_TRAMITE,
  ID_PAS_CAI INTER references DOC_PASTAS
);

create table DOC_CORVEXA_ROTEIRO (
  ID_FRO INTER not null primary key,
  ID_CVX_FRO BINT references DOC_CORVEXA,
  STATUS_FRO SINT,
  DATAPRAZO_FRO DATAHORA
);

create table DOC_CORVEXA_ROTEIROUNIDADE (
  ID_FRU INTER not null primary key,
  ID_FRO_FRU INTER references DOC_CORVEXA_ROTEIRO,
  DATAPRAZO_FRU DATAHORA
);

create table DOC_CORVEXA_ROTEIROLOG (
  ID_FRL INTER not null primary key,
  ID_FRU_FRL INTER references DOC_CORVEXA_ROTEIROUNIDADE,
  DATADESPACHO_FRL DATAHORA
);

create table DOC_CIENTIFICOU_TRAMITE (
  ID_CTR BINT not null primary key,
  ID_FTR_CTR BINT references DOC_CORVEXA_TRAMITE,
  ID_USR_CTR INTER references AUT_USUARIO,
  QTD_CTR INTER,
  DTA_INC_CTR DTA_INC
);

create table DOC_TRAMITE_REQUISITO (
  ID_TRE BINT not null primary key,
  ID_FTR_TRE BINT references DOC_CORVEXA_TRAMITE,
  TIPOREQUISITO_TRE SINT,
  DESCRICAO_TRE VC512
);

create table DOC_REQUISITO_RESPOSTA (
  ID_RER INTER not null primary key,
  ID_TRE_RER BINT references DOC_TRAMITE_REQUISITO,
  RESPOSTA_RER MEMO,
  JUSTIFICATIVA_RER MEMO
);

create table DOC_CORVEXA_FAVORITO (
  ID_FIF BINT not null primary key,
  ID_CVX_FIF BINT references DOC_CORVEXA,
  ID_USR_FIF INTER references AUT_USUARIO
);

create table DOC_CORVEXA_REMETENTES (
  ID_FRE BINT not null primary key,
  ID_CVX_FRE BINT references DOC_CORVEXA,
  ID_UTR_FRE INTER references DOC_UNIDADE_TRAMITACAO
);

create table DOC_CORVEXA_DESTINATARIOS (
  ID_FDE BINT not null primary key,
  ID_CVX_FDE BINT references DOC_CORVEXA,
  ID_UTR_FDE INTER references DOC_UNIDADE_TRAMITACAO
);

create table DOC_CORVEXA_MARCADOR (
  ID_DFM BINT not null primary key,
  ID_CVX_DFM BINT references DOC_CORVEXA,
  ID_MAR_DFM INTER
);

create table DOC_CORVEXA_INTERESSADO (
  ID_FIN BINT not null primary key,
  ID_FTR_FIN BINT references DOC_CORVEXA_TRAMITE,
  ID_USR_FIN INTER references AUT_USUARIO
);

-- Evaluations ------------------------------------------------------------------------

create table DOC_CORVEXA_RESPOSTA_QUESTAO (
  ID_FRQ BINT not null primary key,
  ID_CVX_FRQ BINT references DOC_CORVEXA,
  TIPO_FRQ SINT,
  QUESTAO_FRQ VC255,
  RESPOSTA_FRQ VC255,
  DTA_INC_FRQ DTA_INC
);

create table DOC_CARTASERVICO (
  ID_CAR INTER not null primary key,
  NOME_CAR VC150
);

create table DOC_CARTASERVICO_NOTA (
  ID_CAN INTER not null primary key,
  ID_CAR_CAN INTER references DOC_CARTASERVICO,
  NOTA_CAN INTER
);

create table DOC_CARTASERVICO_RESPOSTA (
  ID_CRQ INTER not null primary key,
  ID_CAR_CRQ INTER references DOC_CARTASERVICO,
  TIPO_CRQ SINT,
  QUESTAO_CRQ VC255,
  RESPOSTA_CRQ VC255,
  DTA_INC_CRQ DTA_INC
);

-- Audit log and notifications ---------------------------------------------------------

create table DOC_LOG (
  ID_LOG BINT not null primary key,
  DATA_LOG DATA,
  HORA_LOG HORA,
  USUARIO_LOG VC30,
  ACAO_LOG SINT,
  TABELA_LOG VC30
);

create table AUT_NOTIFICACOES (
  ID_NTU BINT generated by default as identity primary key,
  ID_USR_NTU INTER not null references AUT_USUARIO,
  DESCRICAO_NTU VC1000 not null,
  STATUSPROCESSAMENTO_NTU SINT not null,
  STATUSNOTIFICACAO_NTU SINT not null,
  TIPO_NTU SINT not null,
  DTA_INC_NTU DTA_INC default current_timestamp
);

-- Data dictionary of the filter builder ------------------------------------------------

create table DOC_DICIONARIO_TABELA (
  ID_TBL INTER not null primary key,
  NOME_TBL VC100
);

create table DOC_DICIONARIO_ATRIBUTO (
  ID_ATR INTER not null primary key,
  ID_TBL_ATR INTER references DOC_DICIONARIO_TABELA,
  NOME_ATR VC30 collate UNICODE_CI,   -- the product compares attribute names without regard to case
  DESCRICAO_ATR VC100
);

create table DOC_FILTRO_ATRIBUTO (
  ID_FAT INTER not null primary key,
  ID_ATR_FAT INTER references DOC_DICIONARIO_ATRIBUTO,
  DESCRICAO_FAT VC100,
  SQL_FAT VC1000
);

-- Indexes the reports' joins and sub-selects rely on ------------------------------------

create index IX_CVX_DTA_INC on DOC_CORVEXA (DTA_INC_CVX);
create index IX_FRQ_CVX on DOC_CORVEXA_RESPOSTA_QUESTAO (ID_CVX_FRQ);
-- The pending-signature steps join the file of each step by this column.
create index IX_FTA_ARQ on DOC_CORVEXA_TRAMITE_ARQUIVO (ID_ARQ_FTA);

-- Selectable procedures ----------------------------------------------------------------

set term ^ ;

-- A routing unit: its name (the department's, the user's person's, or its own),
-- kind and code.
create procedure PRC_UNIDADE_TRAMITACAO (ID_UTR_IN integer)
returns (ID_UTR integer, NOME_UTR varchar(255), TIPO_UTR smallint, CODIGO_UTR integer)
as
begin
  for select utr.ID_UTR,
             coalesce(org.NOME_ORG, pes.NOME_PES, utr.NOME_UTR),
             utr.TIPO_UTR, utr.CODIGO_UTR
        from DOC_UNIDADE_TRAMITACAO utr
        left join DOC_ORGANOGRAMA org on org.ID_ORG = utr.ID_ORG_UTR
        left join AUT_USUARIO usr on usr.ID_USR = utr.ID_USR_UTR
        left join DOC_PESSOA pes on pes.ID_PES = usr.ID_PES_USR
       where utr.ID_UTR = :ID_UTR_IN
        into :ID_UTR, :NOME_UTR, :TIPO_UTR, :CODIGO_UTR
  do
    suspend;
end^

-- A subject and the subjects below it (subjects have up to two levels below).
create procedure PRC_ASSUNTOS_LISTAFILHO (ID_ASS_IN integer)
returns (ID_ASS integer)
as
begin
  for select a.ID_ASS
        from DOC_ASSUNTO a
       where a.ID_ASS = :ID_ASS_IN
          or a.IDSUP_ASS = :ID_ASS_IN
          or a.IDSUP_ASS in (select b.ID_ASS from DOC_ASSUNTO b where b.IDSUP_ASS = :ID_ASS_IN)
        into :ID_ASS
  do
    suspend;
end^

-- One row per process with its neighbourhood and situation flags: closed
-- (archived), in motion (not archived, dispatched at least once by a unit other
-- than the opening one) or open. The process columns the request filters use
-- come along under their own names.
create procedure PRC_CORVEXA_BAIRRO
returns (ID_CVX bigint, ID_ASS_CVX integer, NOME_BAIRRO varchar(100),
         ABERTO integer, EM_MOVIMENTO integer, ENCERRADO integer,
         NUMERO_CVX integer, ANO_CVX integer, DTA_INC_CVX timestamp, ARQUIVADO_CVX char(1),
         ID_ORC_CVX integer, ID_UTRDE_CVX integer, ID_SETOR integer, TITULO_CVX varchar(512))
as
declare variable MOVED integer;
begin
  for select cvx.ID_CVX, cvx.ID_ASS_CVX,
             coalesce(bai.NOME_BAI, nullif(trim(enr.NOME_BAI_ENR), ''), 'NÃO INFORMADO'),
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

-- One row per process with the department of its subject ("Não configurado"
-- when the subject has none), its contact origin and situation flags.
create procedure PRC_CORVEXA_ORGANOGRAMA
returns (ID_CVX bigint, ID_ASS_CVX integer, ARQUIVADO_CVX char(1), DESCRICAO_ORC varchar(100),
         NOME_ORG varchar(100), ABERTO integer, EM_MOVIMENTO integer, ENCERRADO integer,
         NUMERO_CVX integer, ANO_CVX integer, DTA_INC_CVX timestamp, ID_ORC_CVX integer,
         ID_UTRDE_CVX integer, ID_SETOR integer, TITULO_CVX varchar(512))
as
declare variable MOVED integer;
begin
  for select cvx.ID_CVX, cvx.ID_ASS_CVX, cvx.ARQUIVADO_CVX, orc.DESCRICAO_ORC,
             coalesce(org.NOME_ORG, 'Não configurado'),
             cvx.NUMERO_CVX, cvx.ANO_CVX, cvx.DTA_INC_CVX, cvx.ID_ORC_CVX, cvx.ID_UTRDE_CVX,
             cvx.ID_SETOR, cvx.TITULO_CVX,
             iif(exists(select 1
                          from DOC_CORVEXA_TRAMITACAO a
                         inner join DOC_CORVEXA_TRAMITE b on a.ID_FTR_FTO = b.ID_FTR
                         where a.ID_UTRDE_FTO <> cvx.ID_UTRDE_CVX and b.ID_CVX_FTR = cvx.ID_CVX), 1, 0)
        from DOC_CORVEXA cvx
        inner join DOC_ASSUNTO ass on ass.ID_ASS = cvx.ID_ASS_CVX
        left join DOC_ORGANOGRAMA org on org.ID_ORG = ass.ID_ORG_ASS
        left join DOC_ORIGEM_CONTATO orc on orc.ID_ORC = cvx.ID_ORC_CVX
        into :ID_CVX, :ID_ASS_CVX, :ARQUIVADO_CVX, :DESCRICAO_ORC, :NOME_ORG, :NUMERO_CVX, :ANO_CVX,
             :DTA_INC_CVX, :ID_ORC_CVX, :ID_UTRDE_CVX, :ID_SETOR, :TITULO_CVX, :MOVED
  do
  begin
    ENCERRADO = iif(ARQUIVADO_CVX = 'S', 1, 0);
    EM_MOVIMENTO = iif(ENCERRADO = 0 and MOVED = 1, 1, 0);
    ABERTO = iif(ENCERRADO = 0 and MOVED = 0, 1, 0);
    suspend;
  end
end^

set term ; ^

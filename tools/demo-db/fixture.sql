-- Small deterministic seed whose report figures are computed by hand in
-- FIXTURE.md. Eight processes, five subjects in two groups, three
-- neighbourhoods, two departments.

insert into DOC_ESTADO values (1, 'São Paulo', 'SP');
insert into DOC_MUNICIPIO values (1, 'Vila Serena', 1);
insert into DOC_MUNICIPIO values (2, 'Campo Alegre', 1);
insert into DOC_BAIRRO values (1, 'Centro');
insert into DOC_BAIRRO values (2, 'Jardim América');
insert into DOC_BAIRRO values (3, 'Vila Nova');
insert into DOC_TIPOLOGRADOURO values (1, 'Rua');
insert into DOC_TIPOLOGRADOURO values (2, 'Avenida');
insert into DOC_LOGRADOURO values (1, 'das Flores', 1);
insert into DOC_LOGRADOURO values (2, 'Brasil', 2);

-- Addresses: 1 the entity's, 2..5 of processes (5 in another municipality).
insert into DOC_ENDERECO values (1, 1, 1, 1, '100', 'Paço Municipal', '13000-000', null, null);
insert into DOC_ENDERECO values (2, 1, 1, 2, '15', null, '13000-001', null, null);
insert into DOC_ENDERECO values (3, 1, 2, 1, '230', 'Casa 2', '13000-002', null, null);
insert into DOC_ENDERECO values (4, 1, 3, 2, '7', null, '13000-003', null, null);
insert into DOC_ENDERECO values (5, 2, null, null, '44', null, '13100-000', 'Bairro Distante', 'Estrada Velha');

insert into DOC_PESSOA values (1, 'Prefeitura Municipal de Vila Serena', null, '12.345.678/0001-90', 1);
insert into DOC_PESSOA values (2, 'Maria Aparecida Souza', null, '123.456.789-00', 0);
insert into DOC_PESSOA values (3, 'João Carlos Lima', 'Joana Lima', '987.654.321-00', 0);
insert into DOC_PESSOA values (4, 'Construtora Horizonte Ltda', null, '98.765.432/0001-10', 1);

insert into DOC_TIPO_CONTATO values (1, 'Telefone', 0);
insert into DOC_TIPO_CONTATO values (2, 'E-mail', 1);
insert into DOC_TIPO_CONTATO values (3, 'Celular', 3);
insert into DOC_PESSOA_CONTATO values (1, 1, 1, '(19) 3333-4444');
insert into DOC_PESSOA_CONTATO values (2, 1, 3, '(19) 98888-7777');
insert into DOC_PESSOA_CONTATO values (3, 1, 2, 'contato@vilaserena.sp.gov.br');
insert into DOC_PESSOA_ENDERECO values (1, 1, 1, 2);
insert into DOC_EMPRESA values (1, 1);

insert into DOC_ORGANOGRAMA values (1, 'Secretaria de Obras', 'SEOB');
insert into DOC_ORGANOGRAMA values (2, 'Secretaria de Saúde', 'SESA');
insert into DOC_CARGO values (1, 'Analista');

-- Users: 1 citizen, 2 staff, 3 company.
insert into AUT_USUARIO values (1, 2, 1, 'S', null);
insert into AUT_USUARIO values (2, 3, 0, 'S', 1);
insert into AUT_USUARIO values (3, 4, 1, 'S', null);
insert into DOC_ORGANOGRAMA_USUARIO values (1, 2, 1, 1, '2030-12-31 23:59:59');

-- Routing units: 1, 2 departments; 3, 4, 5 users.
insert into DOC_UNIDADE_TRAMITACAO values (1, null, 1, 'Secretaria de Obras', 1, 1);
insert into DOC_UNIDADE_TRAMITACAO values (2, null, 2, 'Secretaria de Saúde', 1, 2);
insert into DOC_UNIDADE_TRAMITACAO values (3, 1, null, 'Maria Aparecida Souza', 0, 1);
insert into DOC_UNIDADE_TRAMITACAO values (4, 2, null, 'João Carlos Lima', 0, 2);
insert into DOC_UNIDADE_TRAMITACAO values (5, 3, null, 'Construtora Horizonte Ltda', 0, 3);
insert into DOC_PASTAS values (1, 1, 'Entrada');
insert into DOC_PASTAS values (2, 4, 'Entrada');
insert into DOC_PASTAS values (3, 2, 'Entrada');

insert into DOC_TIPOCORVEXA values (1, 'Solicitação', 'Solicitação de serviço');
insert into DOC_TIPOCORVEXA values (2, 'Reclamação', 'Reclamação sobre serviço prestado');
-- Subjects: 1 and 4 are groups; 2, 3 under 1; 5 under 4.
insert into DOC_ASSUNTO values (1, 'Infraestrutura', null, 'S', 1, 1, 0);
insert into DOC_ASSUNTO values (2, 'Buraco na via', 1, 'N', 1, 1, 0);
insert into DOC_ASSUNTO values (3, 'Iluminação pública', 1, 'N', 2, 1, 0);
insert into DOC_ASSUNTO values (4, 'Saúde', null, 'S', 1, 2, 0);
insert into DOC_ASSUNTO values (5, 'Agendamento de consulta', 4, 'N', 1, 2, 0);
insert into DOC_ORIGEM_CONTATO values (1, 'Internet');
insert into DOC_ORIGEM_CONTATO values (2, 'Telefone');
insert into DOC_ORIGEM_CONTATO values (3, 'Presencial');
insert into DOC_MOTIVO values (1, 'Atendido', 1);
insert into DOC_MOTIVO values (2, 'Improcedente', 2);
insert into DOC_STATUS_TRAMITE values (1, 1, 'Em andamento', 'fa-clock', '#FFC107', '#000000');
insert into DOC_STATUS_TRAMITE values (2, 2, 'Concluído', 'fa-check', '#28A745', '#FFFFFF');
insert into DOC_STATUS_TRAMITE values (3, 3, 'Cancelado', 'fa-ban', '#DC3545', '#FFFFFF');

-- Processes (ID, ARQ, NUMERO, ANO, SIGILOSO, STATUS, DATATRAMITE, TEMANEXO, QTDTRAMITE, ORC, ASS,
-- TITULO, CODIGO, CODIGO_CURTO, ARQUIVADO, AVALIACAO, AVALIADO, MOT, ENR, UTRDE, DST, SETOR,
-- DATA, ANONIMO, BLOQUEADO, LOGIN_INC, DTA_INC, LOGIN_ALT, DTA_ALT)
insert into DOC_CORVEXA values (1, null, 1, 2024, 'N', 1, '2024-01-20 10:00:00', 'N', 2, 1, 2,
  'Buraco na Rua Brasil', 'A1B2C3D4', 'A1B2C3', 'S', 5, 2, 1, 2, 3, 2, 1,
  '2024-01-15', 'N', 'N', 'maria', '2024-01-15 08:30:00', 'joao', '2024-01-20 10:00:00');
insert into DOC_CORVEXA values (2, null, 2, 2024, 'N', 1, '2024-01-16 09:10:00', 'N', 1, 2, 2,
  'Cratera na Rua das Flores', 'B1C2D3E4', 'B1C2D3', 'N', null, 0, null, 3, 3, 1, 1,
  '2024-01-16', 'N', 'N', 'maria', '2024-01-16 09:10:00', null, null);
insert into DOC_CORVEXA values (3, 300, 3, 2024, 'S', 1, '2024-02-22 11:00:00', 'S', 3, 1, 3,
  'Poste apagado na praça', 'C1D2E3F4', 'C1D2E3', 'N', null, 0, null, 2, 4, 1, 1,
  '2024-02-20', 'N', 'N', 'joao', '2024-02-20 14:45:00', 'joao', '2024-02-22 11:00:00');
insert into DOC_CORVEXA values (4, null, 4, 2024, 'N', 1, '2024-03-06 15:00:00', 'N', 2, 3, 3,
  'Lâmpada queimada', 'D1E2F3G4', 'D1E2F3', 'S', null, 0, 2, 4, 4, 2, 1,
  '2024-03-05', 'N', 'N', 'joao', '2024-03-05 10:00:00', 'joao', '2024-03-06 15:00:00');
insert into DOC_CORVEXA values (5, null, 5, 2024, 'N', 1, '2024-03-10 16:20:00', 'N', 1, 2, 5,
  'Consulta com clínico geral', 'E1F2G3H4', 'E1F2G3', 'N', null, 0, null, null, 3, 1, 2,
  '2024-03-10', 'S', 'N', 'maria', '2024-03-10 16:20:00', null, null);
insert into DOC_CORVEXA values (6, null, 6, 2024, 'N', 1, '2024-04-03 09:00:00', 'N', 2, 1, 5,
  'Exame médico admissional', 'F1G2H3I4', 'F1G2H3', 'N', null, 0, null, 3, 5, 1, 2,
  '2024-04-01', 'N', 'N', 'horizonte', '2024-04-01 08:05:00', 'joao', '2024-04-03 09:00:00');
insert into DOC_CORVEXA values (7, null, 7, 2024, 'N', 1, '2024-04-05 08:00:00', 'N', 2, 1, 2,
  'Buraco na estrada velha', 'G1H2I3J4', 'G1H2I3', 'S', null, 0, null, 5, 3, 2, 1,
  '2024-04-02', 'N', 'N', 'maria', '2024-04-02 11:30:00', 'joao', '2024-04-05 08:00:00');
insert into DOC_CORVEXA values (8, null, 8, 2024, 'N', 1, '2024-05-17 17:59:00', 'N', 1, 3, 5,
  'Remarcar consulta', 'H1I2J3K4', 'H1I2J3', 'N', 4, 2, null, 3, 4, 1, 2,
  '2024-05-17', 'N', 'N', 'joao', '2024-05-17 17:59:00', null, null);

-- Steps (ID, CVX, NUM, TIPO, MOT, DST, ORG, TEXTO, DISPONIVELASS, ARQ, DTA_INC) and dispatches.
-- Type 1 opening, 2 dispatch, 5 archiving, 7 signature request.
insert into DOC_CORVEXA_TRAMITE values (11, 1, 1, 1, null, 2, 1, 'Abertura do processo', 0, null, '2024-01-15 08:30:00');
insert into DOC_CORVEXA_TRAMITE values (12, 1, 2, 5, 1, 2, 1, 'Buraco tapado', 0, null, '2024-01-20 10:00:00');
insert into DOC_CORVEXA_TRAMITE values (21, 2, 1, 1, null, 1, 1, 'Abertura do processo', 0, null, '2024-01-16 09:10:00');
insert into DOC_CORVEXA_TRAMITE values (31, 3, 1, 1, null, 2, 1, 'Abertura do processo', 0, null, '2024-02-20 14:45:00');
insert into DOC_CORVEXA_TRAMITE values (32, 3, 2, 2, null, 1, 2, 'Encaminhado para análise', 0, null, '2024-02-21 09:00:00');
insert into DOC_CORVEXA_TRAMITE values (33, 3, 3, 7, null, 1, 1, 'Assinar o contrato de manutenção', 1, 300, '2024-02-22 11:00:00');
insert into DOC_CORVEXA_TRAMITE values (41, 4, 1, 1, null, 2, 1, 'Abertura do processo', 0, null, '2024-03-05 10:00:00');
insert into DOC_CORVEXA_TRAMITE values (42, 4, 2, 5, 2, 2, 1, 'Lâmpada já trocada', 0, null, '2024-03-06 15:00:00');
insert into DOC_CORVEXA_TRAMITE values (51, 5, 1, 1, null, 1, 2, 'Abertura do processo', 0, null, '2024-03-10 16:20:00');
insert into DOC_CORVEXA_TRAMITE values (61, 6, 1, 1, null, 2, 2, 'Abertura do processo', 0, null, '2024-04-01 08:05:00');
insert into DOC_CORVEXA_TRAMITE values (62, 6, 2, 2, null, 1, 1, 'Encaminhado à Obras', 0, null, '2024-04-03 09:00:00');
insert into DOC_CORVEXA_TRAMITE values (71, 7, 1, 1, null, 2, 1, 'Abertura do processo', 0, null, '2024-04-02 11:30:00');
insert into DOC_CORVEXA_TRAMITE values (72, 7, 2, 5, null, 2, 1, 'Fora do município', 0, null, '2024-04-05 08:00:00');
insert into DOC_CORVEXA_TRAMITE values (81, 8, 1, 1, null, 1, 2, 'Abertura do processo', 0, null, '2024-05-17 17:59:00');

-- (ID, STEP, FROM unit, TO unit). Processes 3 and 6 were dispatched by a unit
-- other than the opening one while not archived: in motion. 1, 4, 7 archived.
insert into DOC_CORVEXA_TRAMITACAO values (111, 11, 3, 1);
insert into DOC_CORVEXA_TRAMITACAO values (121, 12, 1, 1);
insert into DOC_CORVEXA_TRAMITACAO values (211, 21, 3, 1);
insert into DOC_CORVEXA_TRAMITACAO values (311, 31, 4, 1);
insert into DOC_CORVEXA_TRAMITACAO values (321, 32, 1, 2);
insert into DOC_CORVEXA_TRAMITACAO values (331, 33, 1, 4);
insert into DOC_CORVEXA_TRAMITACAO values (411, 41, 4, 1);
insert into DOC_CORVEXA_TRAMITACAO values (421, 42, 1, 1);
insert into DOC_CORVEXA_TRAMITACAO values (511, 51, 3, 2);
insert into DOC_CORVEXA_TRAMITACAO values (611, 61, 5, 2);
insert into DOC_CORVEXA_TRAMITACAO values (621, 62, 2, 1);
insert into DOC_CORVEXA_TRAMITACAO values (711, 71, 3, 1);
insert into DOC_CORVEXA_TRAMITACAO values (721, 72, 1, 1);
insert into DOC_CORVEXA_TRAMITACAO values (811, 81, 4, 2);

insert into DOC_CORVEXA_TRAMITE_ARQUIVO values (1, 300, 'contrato-manutencao.pdf');

-- Inbox: the latest step of each open process in its recipient's folder.
insert into DOC_CAIXAS values (1, 21, 1);
insert into DOC_CAIXAS values (2, 33, 2);
insert into DOC_CAIXAS values (3, 51, 3);
insert into DOC_CAIXAS values (4, 62, 1);
insert into DOC_CAIXAS values (5, 81, 3);

-- Deadlines: process 3 has an overdue routing stage, process 6 one in the future.
insert into DOC_CORVEXA_ROTEIRO values (1, 3, 1, '2024-03-01 18:00:00');
insert into DOC_CORVEXA_ROTEIROUNIDADE values (1, 1, '2024-03-01 18:00:00');
insert into DOC_CORVEXA_ROTEIROLOG values (1, 1, null);
insert into DOC_CORVEXA_ROTEIRO values (2, 6, 1, '2099-12-31 18:00:00');
insert into DOC_CORVEXA_ROTEIROUNIDADE values (2, 2, '2099-12-31 18:00:00');
insert into DOC_CORVEXA_ROTEIROLOG values (2, 2, null);

insert into DOC_CIENTIFICOU_TRAMITE values (1, 32, 2, 1, '2024-02-21 10:15:00');
insert into DOC_CIENTIFICOU_TRAMITE values (2, 11, 1, 2, '2024-01-15 09:00:00');
insert into DOC_TRAMITE_REQUISITO values (1, 31, 1, 'Anexar a foto do local');
insert into DOC_REQUISITO_RESPOSTA values (1, 1, 'Foto anexada', 'Registro feito no local');
insert into DOC_CORVEXA_FAVORITO values (1, 2, 1);
insert into DOC_CORVEXA_REMETENTES values (1, 2, 3);
insert into DOC_CORVEXA_DESTINATARIOS values (1, 2, 1);
insert into DOC_CORVEXA_MARCADOR values (1, 2, 1);
insert into DOC_CORVEXA_INTERESSADO values (1, 21, 1);

-- Evaluations of processes 1 (grade 5) and 8 (grade 4).
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (1, 1, 0, 'O atendimento foi rápido?', 'Sim', '2024-01-21 10:00:00');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (2, 8, 0, 'O atendimento foi rápido?', 'Não', '2024-05-18 10:00:00');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (3, 1, 1, 'Comentários', 'Muito bom', '2024-01-21 10:01:00');

insert into DOC_CARTASERVICO values (1, 'Coleta de lixo');
insert into DOC_CARTASERVICO values (2, 'Emissão de alvará');
insert into DOC_CARTASERVICO_NOTA (ID_CAN, ID_CAR_CAN, NOTA_CAN) values (1, 1, 4);
insert into DOC_CARTASERVICO_NOTA (ID_CAN, ID_CAR_CAN, NOTA_CAN) values (2, 1, 5);
insert into DOC_CARTASERVICO_NOTA (ID_CAN, ID_CAR_CAN, NOTA_CAN) values (3, 2, 3);
insert into DOC_CARTASERVICO_RESPOSTA values (1, 1, 0, 'Recomendaria o serviço?', 'Sim', '2024-02-01 08:00:00');
insert into DOC_CARTASERVICO_RESPOSTA values (2, 1, 1, 'Sugestões', 'Passar mais cedo', '2024-02-01 08:01:00');

insert into DOC_LOG values (1, '2024-01-15', '08:30:00', 'maria', 1, 'DOC_CORVEXA');
insert into DOC_LOG values (2, '2024-01-20', '10:00:00', 'joao', 2, 'DOC_CORVEXA');
insert into DOC_LOG values (3, '2024-01-20', '10:00:05', 'joao', 3, 'DOC_CORVEXA_TRAMITE');

-- Data dictionary.
insert into DOC_DICIONARIO_TABELA values (1, 'DOC_CORVEXA');
insert into DOC_DICIONARIO_TABELA values (2, 'DOC_CORVEXA_TRAMITE');
insert into DOC_DICIONARIO_ATRIBUTO values (1, 1, 'ID_SETOR', 'Setor');
insert into DOC_DICIONARIO_ATRIBUTO values (2, 1, 'TITULO_CVX', 'Título');
insert into DOC_DICIONARIO_ATRIBUTO values (3, 1, 'DATA_CVX', 'Data de abertura');
insert into DOC_DICIONARIO_ATRIBUTO values (4, 1, 'ID_ASS_CVX', 'Assunto');
insert into DOC_DICIONARIO_ATRIBUTO values (5, 1, 'DTA_INC_CVX', 'Data de abertura');
insert into DOC_DICIONARIO_ATRIBUTO values (6, 1, 'ARQUIVADO_CVX', 'Arquivado');
insert into DOC_DICIONARIO_ATRIBUTO values (7, 2, 'ID_ORG_FTR', 'Departamento do trâmite');
insert into DOC_FILTRO_ATRIBUTO values (1, 4, 'Assunto do processo', 'cvx.id_ass_cvx ?');
insert into DOC_FILTRO_ATRIBUTO values (2, 6, 'Somente arquivados', 'cvx.arquivado_cvx = ''S''');
insert into DOC_FILTRO_ATRIBUTO values (3, 7, 'Passou pelo departamento',
  'exists(select 1 from doc_corvexa_tramite ftr where ftr.id_cvx_ftr = cvx.id_cvx and ftr.id_org_ftr ?)');

-- Follow-up lists and pending signatures: rows that the overdue, stalled,
-- acknowledgement, organisation-chart, audit-log and pending-signature reports
-- read. No process is added and no process changes situation: the new steps
-- are signature requests on process 6 (in motion), dispatched by unit 2,
-- which had already dispatched it.

-- Two more staff users: 4 with no active flag, 5 inactive.
insert into DOC_PESSOA (ID_PES, NOME_PES, NOME_SOCIAL_PES, DOCUMENTO_PES, TIPO_PES) values (5, 'Carla Mendes Rocha', null, '111.222.333-44', 0);
insert into DOC_PESSOA (ID_PES, NOME_PES, NOME_SOCIAL_PES, DOCUMENTO_PES, TIPO_PES) values (6, 'Pedro Alves Nunes', null, '555.666.777-88', 0);
insert into AUT_USUARIO (ID_USR, ID_PES_USR, TIPO_USR, ATIVO_USR, ID_ORGSETOR_USR) values (4, 5, 0, null, 2);
insert into AUT_USUARIO (ID_USR, ID_PES_USR, TIPO_USR, ATIVO_USR, ID_ORGSETOR_USR) values (5, 6, 0, 'N', 1);
insert into DOC_CARGO (ID_CGO, DESCRICAO_CGO) values (2, 'Coordenador');
-- Placements in the organisation chart (1 is João in Obras, from the base fixture).
insert into DOC_ORGANOGRAMA_USUARIO (ID_OUS, ID_USR_OUS, ID_ORG_OUS, ID_CGO_OUS, DATA_EXPIRACAO_OUS) values (2, 4, 2, 2, null);
insert into DOC_ORGANOGRAMA_USUARIO (ID_OUS, ID_USR_OUS, ID_ORG_OUS, ID_CGO_OUS, DATA_EXPIRACAO_OUS) values (3, 5, 1, 1, '2025-06-30 18:00:00');

-- Signature requests on process 6, sent by Secretaria de Saúde (unit 2): two
-- still available, to Maria (unit 3, user 1) and João (unit 4, user 2), and a
-- third already signed (not available) to Secretaria de Obras. The file names
-- carry characters that HTML gives a meaning to.
insert into DOC_CORVEXA_TRAMITE values (63, 6, 3, 7, null, 1, 2, 'Assinar o laudo médico', 1, 600, '2024-04-04 10:00:00');
insert into DOC_CORVEXA_TRAMITE values (64, 6, 4, 7, null, 1, 2, 'Assinar o parecer técnico', 1, 601, '2024-04-04 10:05:00');
insert into DOC_CORVEXA_TRAMITE values (65, 6, 5, 7, null, 1, 2, 'Assinar o termo de ciência', 0, 602, '2024-04-04 10:10:00');
insert into DOC_CORVEXA_TRAMITACAO values (631, 63, 2, 3);
insert into DOC_CORVEXA_TRAMITACAO values (641, 64, 2, 4);
insert into DOC_CORVEXA_TRAMITACAO values (651, 65, 2, 1);
insert into DOC_CORVEXA_TRAMITE_ARQUIVO values (2, 600, '<img src=x onerror=alert(1)>.pdf');
insert into DOC_CORVEXA_TRAMITE_ARQUIVO values (3, 601, 'parecer "técnico" & anexo''s.pdf');
insert into DOC_CORVEXA_TRAMITE_ARQUIVO values (4, 602, 'termo-de-ciencia.pdf');

-- Step 32 (process 3) also seen by Carla.
insert into DOC_CIENTIFICOU_TRAMITE values (3, 32, 4, 1, '2024-02-23 08:45:00');

-- Audit log: an SQL command (6), a code outside the list (12), a null code
-- (read as 0) and an insertion (0).
insert into DOC_LOG values (4, '2024-02-01', '14:00:00', 'admin', 6, 'DOC_ASSUNTO');
insert into DOC_LOG values (5, '2024-02-02', '09:30:00', 'admin', 12, 'DOC_CARGO');
insert into DOC_LOG values (6, '2024-02-03', '11:15:00', 'joao', null, 'AUT_USUARIO');
insert into DOC_LOG values (7, '2024-02-04', '16:45:00', 'maria', 0, 'DOC_CORVEXA');
insert into DOC_LOG values (8, '2024-02-05', '00:00:00', 'admin', 4, 'AUT_USUARIO');

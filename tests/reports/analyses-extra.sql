-- Three processes more than the shared fixture, for the analyses broken down
-- by situation (see DetailedAnalysesTest.cpp for the figures):
--  901 "Poda de árvore" (no parent subject, Secretaria de Obras), open, no address;
--  902 "Ouvidoria" (no parent, a department whose name is empty), archived
--      with an archiving step of reason "Atendido", no address;
--  903 "Agendamento de consulta" (Secretaria de Saúde), archived without any
--      archiving step, no address.
insert into DOC_ORGANOGRAMA values (90, null, 'SN');
insert into DOC_ASSUNTO values (90, 'Poda de árvore', null, 'N', 1, 1, 0);
insert into DOC_ASSUNTO values (91, 'Ouvidoria', null, 'N', 1, 90, 0);
insert into DOC_CORVEXA values (901, null, 901, 2024, 'N', 1, '2024-06-03 10:00:00', 'N', 1, 2, 90,
  'Galho sobre a rede elétrica', 'X1Y2Z3A4', 'X1Y2Z3', 'N', null, 0, null, null, 3, 1, 1,
  '2024-06-03', 'N', 'N', 'maria', '2024-06-03 10:00:00', null, null);
insert into DOC_CORVEXA values (902, null, 902, 2024, 'N', 1, '2024-06-05 09:00:00', 'N', 2, 1, 91,
  'Reclamação de atendimento', 'X2Y3Z4A5', 'X2Y3Z4', 'S', null, 0, 1, null, 3, 2, 1,
  '2024-06-04', 'N', 'N', 'maria', '2024-06-04 15:00:00', 'joao', '2024-06-05 09:00:00');
insert into DOC_CORVEXA values (903, null, 903, 2024, 'N', 1, '2024-06-06 08:00:00', 'N', 1, 3, 5,
  'Consulta cancelada', 'X3Y4Z5A6', 'X3Y4Z5', 'S', null, 0, null, null, 4, 2, 2,
  '2024-06-06', 'N', 'N', 'joao', '2024-06-06 08:00:00', null, null);
insert into DOC_CORVEXA_TRAMITE values (9011, 901, 1, 1, null, 1, 1, 'Abertura do processo', 0, null, '2024-06-03 10:00:00');
insert into DOC_CORVEXA_TRAMITE values (9021, 902, 1, 1, null, 2, 1, 'Abertura do processo', 0, null, '2024-06-04 15:00:00');
insert into DOC_CORVEXA_TRAMITE values (9022, 902, 2, 5, 1, 2, 1, 'Respondido', 0, null, '2024-06-05 09:00:00');
insert into DOC_CORVEXA_TRAMITE values (9031, 903, 1, 1, null, 2, 2, 'Abertura do processo', 0, null, '2024-06-06 08:00:00');
insert into DOC_CORVEXA_TRAMITACAO values (90111, 9011, 3, 1);
insert into DOC_CORVEXA_TRAMITACAO values (90211, 9021, 3, 1);
insert into DOC_CORVEXA_TRAMITACAO values (90221, 9022, 1, 1);
insert into DOC_CORVEXA_TRAMITACAO values (90311, 9031, 4, 2);
commit;

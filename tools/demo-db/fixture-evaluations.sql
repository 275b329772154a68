-- Evaluation answers beyond the base fixture, and the time of each
-- service-charter rating. No process row changes.
update DOC_CARTASERVICO_NOTA set DTA_INC_CAN = '2024-02-01 08:00:00' where ID_CAN = 1;
update DOC_CARTASERVICO_NOTA set DTA_INC_CAN = '2024-04-10 09:00:00' where ID_CAN = 2;
update DOC_CARTASERVICO_NOTA set DTA_INC_CAN = '2024-05-20 14:00:00' where ID_CAN = 3;

-- Process 1 answers four closed questions and leaves a fifth empty; process 2
-- was not evaluated, so its answer counts nowhere.
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (4, 1, 0, 'O problema foi resolvido?', 'Sim', '2024-01-21 10:00:10');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (5, 1, 0, 'Foi bem atendido?', 'Sim', '2024-01-21 10:00:20');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (6, 1, 0, 'Voltaria a usar o serviço?', 'Não', '2024-01-21 10:00:30');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (7, 1, 0, 'Indicaria a um vizinho?', '', '2024-01-21 10:00:40');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (8, 2, 0, 'O atendimento foi rápido?', 'Sim', '2024-01-17 10:00:00');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9, 8, 1, 'Comentários', 'Demorou um pouco', '2024-05-18 10:05:00');

-- Coleta de lixo: two more answers to its closed question.
insert into DOC_CARTASERVICO_RESPOSTA values (3, 1, 0, 'Recomendaria o serviço?', 'Sim', '2024-04-10 09:05:00');
insert into DOC_CARTASERVICO_RESPOSTA values (4, 1, 0, 'Recomendaria o serviço?', 'Não', '2024-05-02 10:00:00');

-- Rows beyond the shared fixture for the chart reports (see ChartReportsTest.cpp
-- for the figures). The fixture's eight processes of 2024 stay as they are.
--  2022: subjects "Serviço 01" .. "Serviço 11" (Secretaria de Obras, channel
--        E-mail) with 1 .. 11 processes in June; every process of "Serviço nn"
--        lives in "Bairro nn" of the entity's municipality. One process of
--        subject "Sem departamento" (no department, no address).
--  2023: process 9601 (Buraco na via, Internet) in November and 9602
--        (Agendamento de consulta, Telefone) in December, both opened by
--        Maria (Municipe).
--  2021, evaluations: 9611 and 9612 (Buraco na via, grades 3 and 4), 9613
--        (Agendamento de consulta, grade 2), 9614 ("Sem departamento", no
--        parent subject, grade 1); 9615 (Buraco na via, not evaluated, with
--        an answer that counts nowhere).
insert into DOC_ORIGEM_CONTATO values (4, 'E-mail');
insert into DOC_ASSUNTO values (960, 'Sem departamento', null, 'N', 1, null, 0);

set term ^ ;
execute block as
declare variable s integer = 1;
declare variable p integer;
declare variable id integer = 9000;
begin
  while (s <= 11) do
  begin
    insert into DOC_ASSUNTO values (:s + 940, 'Serviço ' || lpad(:s, 2, '0'), null, 'N', 1, 1, 0);
    insert into DOC_ENDERECO values (:s + 9500, 1, null, null, '1', null, '13000-000', 'Bairro ' || lpad(:s, 2, '0'), 'Rua A');
    p = 1;
    while (p <= s) do
    begin
      id = id + 1;
      insert into DOC_CORVEXA values (:id, null, :id, 2022, 'N', 1, '2022-06-10 10:00:00', 'N', 0, 4, :s + 940,
        'Pedido', 'Z' || :id, 'Z' || :id, 'N', null, 0, null, :s + 9500, 3, 1, 1,
        '2022-06-10', 'N', 'N', 'maria', '2022-06-10 10:00:00', null, null);
      p = p + 1;
    end
    s = s + 1;
  end
end^
set term ; ^

insert into DOC_CORVEXA values (9100, null, 9100, 2022, 'N', 1, '2022-06-20 10:00:00', 'N', 0, 4, 960,
  'Pedido sem departamento', 'Z9100', 'Z9100', 'N', null, 0, null, null, 3, 1, 1,
  '2022-06-20', 'N', 'N', 'maria', '2022-06-20 10:00:00', null, null);

insert into DOC_CORVEXA values (9601, null, 9601, 2023, 'N', 1, '2023-11-10 09:00:00', 'N', 1, 1, 2,
  'Buraco antigo', 'Z9601', 'Z9601', 'N', null, 0, null, 2, 3, 1, 1,
  '2023-11-10', 'N', 'N', 'maria', '2023-11-10 09:00:00', null, null);
insert into DOC_CORVEXA values (9602, null, 9602, 2023, 'N', 1, '2023-12-05 09:00:00', 'N', 1, 2, 5,
  'Consulta de fim de ano', 'Z9602', 'Z9602', 'N', null, 0, null, 3, 3, 1, 2,
  '2023-12-05', 'N', 'N', 'maria', '2023-12-05 09:00:00', null, null);
insert into DOC_CORVEXA_TRAMITE values (96011, 9601, 1, 1, null, 1, 1, 'Abertura do processo', 0, null, '2023-11-10 09:00:00');
insert into DOC_CORVEXA_TRAMITE values (96021, 9602, 1, 1, null, 1, 2, 'Abertura do processo', 0, null, '2023-12-05 09:00:00');
insert into DOC_CORVEXA_TRAMITACAO values (960111, 96011, 3, 1);
insert into DOC_CORVEXA_TRAMITACAO values (960211, 96021, 3, 2);

insert into DOC_CORVEXA values (9611, null, 9611, 2021, 'N', 1, '2021-03-10 09:00:00', 'N', 0, 1, 2,
  'Avaliado', 'Z9611', 'Z9611', 'S', 3, 2, null, 2, 3, 1, 1, '2021-03-10', 'N', 'N', 'maria', '2021-03-10 09:00:00', null, null);
insert into DOC_CORVEXA values (9612, null, 9612, 2021, 'N', 1, '2021-04-10 09:00:00', 'N', 0, 1, 2,
  'Avaliado', 'Z9612', 'Z9612', 'S', 4, 2, null, 2, 3, 1, 1, '2021-04-10', 'N', 'N', 'maria', '2021-04-10 09:00:00', null, null);
insert into DOC_CORVEXA values (9613, null, 9613, 2021, 'N', 1, '2021-05-10 09:00:00', 'N', 0, 1, 5,
  'Avaliado', 'Z9613', 'Z9613', 'S', 2, 2, null, 2, 3, 1, 1, '2021-05-10', 'N', 'N', 'maria', '2021-05-10 09:00:00', null, null);
insert into DOC_CORVEXA values (9614, null, 9614, 2021, 'N', 1, '2021-06-10 09:00:00', 'N', 0, 1, 960,
  'Avaliado', 'Z9614', 'Z9614', 'S', 1, 2, null, 2, 3, 1, 1, '2021-06-10', 'N', 'N', 'maria', '2021-06-10 09:00:00', null, null);
insert into DOC_CORVEXA values (9615, null, 9615, 2021, 'N', 1, '2021-07-10 09:00:00', 'N', 0, 1, 2,
  'Sem avaliação', 'Z9615', 'Z9615', 'S', null, 0, null, 2, 3, 1, 1, '2021-07-10', 'N', 'N', 'maria', '2021-07-10 09:00:00', null, null);
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9611, 9611, 0, 'O atendimento foi rápido?', 'Sim', '2021-03-11 10:00:00');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9612, 9611, 0, 'O problema foi resolvido?', 'Não', '2021-03-11 10:00:10');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9613, 9611, 1, 'Comentários', 'Rua ainda esburacada', '2021-03-11 10:00:20');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9614, 9612, 0, 'O atendimento foi rápido?', 'Sim', '2021-04-11 10:00:00');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9615, 9612, 0, 'O problema foi resolvido?', 'Sim', '2021-04-11 10:00:10');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9616, 9614, 0, 'O atendimento foi rápido?', 'Não', '2021-06-11 10:00:00');
insert into DOC_CORVEXA_RESPOSTA_QUESTAO values (9617, 9615, 0, 'O atendimento foi rápido?', 'Não', '2021-07-11 10:00:00');
commit;

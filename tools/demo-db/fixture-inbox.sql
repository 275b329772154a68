-- Inbox rows beside the base fixture (see FIXTURE.md, "Inbox additions"):
-- a favourite of user 2, a folder for user 1's unit, a recipient with a
-- person and a sender of the same process, and a second answered requirement.
insert into DOC_CORVEXA_FAVORITO values (2, 6, 2);
insert into DOC_PASTAS values (4, 3, 'Entrada');
insert into DOC_CAIXAS values (6, 72, 4);
insert into DOC_CORVEXA_DESTINATARIOS values (2, 8, 4);
insert into DOC_CORVEXA_REMETENTES values (2, 8, 3);
insert into DOC_TRAMITE_REQUISITO values (2, 61, 1, 'Apresentar documento de identidade');
insert into DOC_REQUISITO_RESPOSTA values (2, 2, 'Documento apresentado', 'Conferido no atendimento');

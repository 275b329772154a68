-- A deliberately slow selectable procedure for the tests of the query time
-- limit: it keeps the engine busy for SEGUNDOS seconds (a loop that reads the
-- clock, so a cancel reaches it at once), then returns one row with the
-- number of turns it made. Not part of the product.

set term ^ ;

create or alter procedure TST_CONSULTA_LENTA (SEGUNDOS integer)
returns (VOLTAS bigint)
as
declare variable FIM timestamp;
begin
  FIM = dateadd(SEGUNDOS second to cast('NOW' as timestamp));
  VOLTAS = 0;
  while (cast('NOW' as timestamp) < FIM) do
    VOLTAS = VOLTAS + 1;
  suspend;
end^

set term ; ^

# Every route of the service, as the scale benchmarks ask for them (sourced).
ROUTES=(
  /analises/assuntos/-1 "/analises/assuntos/-1?detalhado=S" /analises/bairro/-1 "/analises/bairro/-1?detalhado=S"
  /analises/assuntos/bairros/-1 /analises/situacoes/-1 /analises/origem/contato/-1 /analises/dias/semana/-1
  /analises/horarios/-1 /analises/conclusao/-1 /analises/departamentos/-1 "/analises/departamentos/-1?modelo=1"
  "/analises/departamentos/-1?modelo=2" "/analises/departamentos/-1?modelo=3" "/analises/departamentos/-1?modelo=4"
  /analises/completa/-1 /bairros/-1 /cientificacoes/-1 /consulta/logs/-1 /processos/atrasos/-1
  /processos/avaliacoes/-1 /processos/parados/-1 /processos/pendencias/assinaturas/-1 /usuarios/organograma/-1
  /cartas/servicos/avaliacoes/-1 "/inbox/-1?limit=50" /inbox/-1 /log /processos/pendencias/assinaturas/notificar
)

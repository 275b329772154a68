-- wrk script: the summary reports of the mixed drill load without /ping (the
-- run counts its pings apart), each narrowed to a slice of the processes.
local routes = {
  "/analises/assuntos/-1", "/analises/situacoes/-1", "/analises/horarios/-1",
  "/analises/origem/contato/-1", "/analises/dias/semana/-1", "/analises/conclusao/-1",
  "/analises/bairro/-1",
}
local counter = 0
local threads = {}

function setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end

function init(args)
  statuses = {}
  token = os.getenv("DRILL_TOKEN")
end

function request()
  counter = counter + 1
  local path = routes[(counter + id) % #routes + 1] .. "?fields=cvx.id_cvx,le," .. (100 + (counter % 7) * 50)
  return wrk.format("GET", path, { ["Authorization"] = "Bearer " .. token })
end

function response(status, headers, body)
  statuses[status] = (statuses[status] or 0) + 1
end

function done(summary, latency, requests)
  local merged = {}
  for _, thread in ipairs(threads) do
    for code, n in pairs(thread:get("statuses")) do merged[code] = (merged[code] or 0) + n end
  end
  local parts = {}
  for code, n in pairs(merged) do table.insert(parts, code .. ":" .. n) end
  table.sort(parts)
  io.write(string.format("statuses %s  socket-errors %d\n", table.concat(parts, " "),
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
end

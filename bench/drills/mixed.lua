-- wrk script: a mixed report load over the summary analyses, each narrowed
-- to a slice of the processes so a request costs tens of milliseconds. Counts
-- answers by status; any non-200 whose body is not the error document is
-- counted apart (a truncated or foreign answer).
local routes = {
  "/analises/assuntos/-1", "/analises/situacoes/-1", "/analises/horarios/-1",
  "/analises/origem/contato/-1", "/analises/dias/semana/-1", "/analises/conclusao/-1",
  "/analises/bairro/-1", "/ping",
}
-- MIXED_WITHOUT_PING=1: the reports only (bench/metrics counts its pings apart).
if os.getenv("MIXED_WITHOUT_PING") == "1" then table.remove(routes) end
local counter = 0
local threads = {}

function setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end

function init(args)
  statuses = {}
  foreign = 0
  started = os.time()
  firstFailure = -1
  lastFailure = -1
  token = os.getenv("DRILL_TOKEN")
end

function request()
  counter = counter + 1
  local path = routes[(counter + id) % #routes + 1]
  if path ~= "/ping" then
    path = path .. "?fields=cvx.id_cvx,le," .. (100 + (counter % 7) * 50)
  end
  return wrk.format("GET", path, { ["Authorization"] = "Bearer " .. token })
end

function response(status, headers, body)
  statuses[status] = (statuses[status] or 0) + 1
  if status ~= 200 and status ~= 204 then
    local at = os.time() - started
    if firstFailure < 0 then firstFailure = at end
    lastFailure = at
  end
  if status ~= 200 and status ~= 204 and not (body and body:find('"error"', 1, true)) then
    foreign = foreign + 1
  end
end

function done(summary, latency, requests)
  local merged, foreignAll, first, last = {}, 0, -1, -1
  for _, thread in ipairs(threads) do
    local s = thread:get("statuses")
    for code, n in pairs(s) do merged[code] = (merged[code] or 0) + n end
    foreignAll = foreignAll + thread:get("foreign")
    local f, l = thread:get("firstFailure"), thread:get("lastFailure")
    if f >= 0 and (first < 0 or f < first) then first = f end
    if l > last then last = l end
  end
  local parts = {}
  for code, n in pairs(merged) do table.insert(parts, code .. ":" .. n) end
  table.sort(parts)
  local window = first >= 0 and string.format("  failures from %ds to %ds of the run", first, last) or ""
  io.write(string.format("statuses %s  not-an-error-document %d  socket-errors %d%s\n", table.concat(parts, " "),
    foreignAll, summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout, window))
end

#pragma once
// How much one report may take, from the setup file, read afresh for each
// request:
//   memoriaMaximaRelatorioMB  memory a report may hold (rows read from the
//                             database, pages kept for an XLS export), in MB;
//                             256 when absent or empty.
//   paginasMaximasRelatorio   pages a report may have; 50000 when absent or
//                             empty. Pages are exported as they are prepared
//                             (or wait in a temporary file), so their number
//                             does not weigh on memory: the default admits a
//                             year of processes of a large municipality
//                             (500 000 rows of the list are about 29 000 pages).
//   valoresMaximosFiltros     values the filter entries of one request may
//                             hold together ("fields" and "commands"); 2000
//                             when absent or empty. A request past it is
//                             refused before any SQL runs.
//   relatoriosSimultaneos     reports that may run at once in the process;
//                             the caller's default (the worker threads less
//                             four) when absent or empty.
//   relatoriosPorCliente      reports one client (a user, or the anonymous
//                             identity from one address) may run at once;
//                             4 when absent or empty.
// Any other value than a whole number above 0 fails the request with
// ESetupError naming the key.
#include <cstddef>
#include <cstdint>

class TReportLimits {
public:
    static constexpr std::int64_t DefaultMemoryMB = 256;
    static constexpr std::int64_t DefaultMaxPages = 50000;
    static constexpr const char* MemoryKey = "memoriaMaximaRelatorioMB";
    static constexpr const char* PagesKey = "paginasMaximasRelatorio";
    static constexpr std::int64_t DefaultMaxFilterValues = 2000;
    static constexpr const char* FilterValuesKey = "valoresMaximosFiltros";

    static constexpr int DefaultPerClient = 4;
    static constexpr const char* AtOnceKey = "relatoriosSimultaneos";
    static constexpr const char* PerClientKey = "relatoriosPorCliente";

    static std::int64_t MemoryMB();
    static int MaxPages();
    static std::size_t MaxFilterValues();
    static int MaxAtOnce(int byDefault);
    static int MaxPerClient();
};

#pragma once
// What the department variants share: the departments as the master, the
// totals of one department and of the whole report, and the definition
// around a variant's detail query.
#include "reports/Reports.Services.Analise.Mestre.Detalhe.h"

namespace TAnaliseDepartamentoDetalhe {

// A variant over the common department queries (subjects, subject groups,
// contact types), with the situation breakdown on every line.
TMestreDetalheDefinition Definition(const char* ALayout, const char* ADetailQuery, const char* ADetailDataSet,
                                    const char* ADetailUserName, const char* ADetailSQL,
                                    std::vector<std::string> ADetailFields);

}  // namespace TAnaliseDepartamentoDetalhe

#pragma once
// The department reports the query-string key "modelo" chooses.
#include <cstdint>

enum class TTipoRelatorioDepartamento : std::uint8_t {
    Resumo = 0,          // departments by situation
    Assunto = 1,         // departments and subjects
    GrupoAssunto = 2,    // departments and subject groups
    OrigemContato = 3,   // departments and contact types
    Conclusao = 4,       // departments and archiving reasons
};

#!/usr/bin/python3
"""Writes the list benchmark's data: N processes as ";"-separated UTF-8 CSV.

Usage: make_data.py ROWS OUT.csv   (the same seed gives the same rows)
"""
import random
import sys

TIPOS = ["Requerimento", "Ofício", "Memorando", "Solicitação", "Denúncia", "Reclamação", "Protocolo", "Petição"]
ASSUNTOS = ["Iluminação pública", "Poda de árvore", "Alvará de funcionamento", "Coleta de lixo", "Pavimentação",
            "Saúde", "Educação", "Transporte escolar", "Tributos municipais", "Obras particulares", "Meio ambiente",
            "Limpeza urbana", "Habite-se", "Certidão negativa", "Licença ambiental", "Ouvidoria", "Vigilância sanitária",
            "Cemitério municipal", "Esgoto e drenagem", "Cadastro imobiliário"]
PALAVRAS = ("solicitação de manutenção da iluminação pública na rua principal do bairro centro próximo à escola "
            "municipal e ao posto de saúde pedido informação sobre andamento processo administrativo referente "
            "cobrança imposto predial territorial urbano exercício anterior revisão lançamento valor venal imóvel "
            "situado avenida travessa loteamento jardim vila nova esperança requerente solicita autorização para "
            "realização evento público praça matriz domingo manhã fechamento trânsito liberação área reclamação "
            "barulho excessivo estabelecimento comercial horário noturno vizinhança moradores abaixo assinado "
            "construção calçada acessível rampa cadeirantes desobstrução bueiro entupido alagamento chuvas "
            "fortes semana passada remoção entulho terreno baldio abandonado mato alto foco mosquito dengue "
            "vistoria técnica engenheiro responsável laudo parecer jurídico encaminhamento secretaria obras "
            "urbanismo planejamento finanças prazo resposta urgente prioridade idoso gestante").split()
NOMES = ["Maria", "José", "Ana", "João", "Antônio", "Francisca", "Carlos", "Paulo", "Lúcia", "Luiz", "Márcia",
         "Pedro", "Sebastião", "Fernanda", "Raimundo", "Juliana", "Marcos", "Patrícia", "Rafael", "Aline"]
SOBRENOMES = ["Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira", "Lima", "Gomes",
              "Costa", "Ribeiro", "Martins", "Carvalho", "Araújo", "Melo", "Barbosa", "Cardoso", "Conceição", "Nunes"]


def main():
    rows, path = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(20241215)
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("NUMERO;ANO;TIPO;ASSUNTO;TITULO;REMETENTE;DATA_ABERTURA\n")
        for i in range(rows):
            words = [rng.choice(PALAVRAS) for _ in range(rng.randint(5, 40))]
            title = " ".join(words).capitalize()
            sender = "%s %s %s" % (rng.choice(NOMES), rng.choice(SOBRENOMES), rng.choice(SOBRENOMES))
            opened = "%02d/%02d/%04d %02d:%02d" % (rng.randint(1, 28), rng.randint(1, 12), rng.randint(2019, 2024),
                                                   rng.randint(7, 18), rng.randint(0, 59))
            out.write("%d;%d;%s;%s;%s;%s;%s\n" % (i + 1, 2019 + i % 6, rng.choice(TIPOS), rng.choice(ASSUNTOS), title,
                                                   sender, opened))


if __name__ == "__main__":
    main()
